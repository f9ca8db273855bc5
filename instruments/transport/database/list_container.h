#pragma once
// A list of values in insertion order, duplicates allowed, written as its
// size and one Item per element.
#include <algorithm>
#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

#include "instruments/transport/database/data_container.h"
#include "instruments/transport/database/db_identifier.h"
#include "instruments/transport/database/db_stream.h"
#include "instruments/transport/runtime/key_texts.h"

namespace list_container_detail {
// The fewest bytes an element takes in the binary form: what a list's count
// is checked against. A container element may say so itself.
template <class T>
constexpr std::uint32_t MinimumRecordBytes() {
    if constexpr (std::is_arithmetic_v<T>) return sizeof(T);
    else if constexpr (requires { T::kMinimumRecordBytes; }) return T::kMinimumRecordBytes;
    else return 1;  // a string's NUL, or any container's least
}
}  // namespace list_container_detail

template <class T>
class ListContainer : public DataContainer {
public:
    using List = std::vector<T>;

    ListContainer() = default;
    ListContainer(std::initializer_list<T> elements) : elements_(elements) {}

    // Order matters.
    bool operator==(const ListContainer& other) const { return elements_ == other.elements_; }

    // A list reserves nothing before it is written.
    std::uint32_t GetBinarySize() const override { return 0; }

    DbStream& Serialize(DbStream& stream) const override {
        namespace Key = KeyText::ListContainer;
        stream.BeginTag(Key::List);
        stream.Serialize(Key::Size, static_cast<std::uint32_t>(elements_.size()));
        // The items' identifiers, texts built at each attribute, are made
        // only for a form that writes them.
        const bool named = stream.KeepsNames();
        int index = 0;
        for (const T& element : elements_) {
            if (!named) {
                stream.Serialize(Key::Value, Streamed(element));
                continue;
            }
            DbIdentifier item(Key::Item);
            item.AddAttribute(Key::Index, std::to_string(++index));
            stream.BeginObject(item);
            stream.Serialize(Key::Value, Streamed(element));
            stream.EndObject(item);
        }
        stream.EndTag(Key::List);
        return stream;
    }

    // Elements are overwritten in place, then appended or dropped at the end;
    // a count the rest of the stream cannot hold is refused before any of it.
    DbStream& Deserialize(DbStream& stream) override {
        namespace Key = KeyText::ListContainer;
        stream.ReadBeginTag(Key::List);
        std::uint32_t count = 0;
        if (stream.ReadRecordCount(Key::Size, Key::Item, list_container_detail::MinimumRecordBytes<T>(), count)) {
            elements_.resize(count);
            const DbIdentifier item(Key::Item);
            for (T& element : elements_) {
                stream.ReadBeginObject(item);
                stream.Deserialize(Key::Value, Streamed(element));
                stream.ReadEndObject(item);
            }
        }
        stream.ReadEndTag(Key::List);
        return stream;
    }

    List& GetList() { return elements_; }
    const List& GetList() const { return elements_; }

    // Removes the first element equal to value; false when there is none.
    bool RemoveFirst(const T& value)
        requires std::is_integral_v<T>
    {
        const auto found = std::find(elements_.begin(), elements_.end(), value);
        if (found == elements_.end()) return false;
        elements_.erase(found);
        return true;
    }

private:
    template <class E>
    static decltype(auto) Streamed(E& element) {
        if constexpr (std::is_base_of_v<DataContainer, std::remove_const_t<E>>)
            return static_cast<std::conditional_t<std::is_const_v<E>, const DataContainer&, DataContainer&>>(element);
        else
            return (element);
    }

    List elements_;
};
