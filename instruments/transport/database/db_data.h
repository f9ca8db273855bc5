#pragma once
// A typed database member: a scalar or a value container, written as its
// name, its state (text form only) and its value.
#include <type_traits>
#include <utility>

#include "instruments/transport/database/data_container.h"
#include "instruments/transport/database/db_data_base.h"
#include "instruments/transport/database/db_stream.h"
#include "instruments/transport/runtime/key_texts.h"

template <class T>
class ListContainer;

namespace db_data_detail {
template <class T>
struct IsList : std::false_type {};
template <class T>
struct IsList<ListContainer<T>> : std::true_type {};

// Containers go through the stream's container overload, scalars through
// their own.
template <class T>
decltype(auto) AsStreamed(T& value) {
    if constexpr (std::is_base_of_v<DataContainer, std::remove_const_t<T>>) {
        return static_cast<std::conditional_t<std::is_const_v<T>, const DataContainer&, DataContainer&>>(value);
    } else {
        return (value);
    }
}
}  // namespace db_data_detail

template <class T>
class DbData : public DbDataBase {
public:
    explicit DbData(DbDataIdentifier identifier) : DbDataBase(std::move(identifier)), value_{} {}
    DbData(DbDataIdentifier identifier, const T& initial) : DbDataBase(std::move(identifier)), value_(initial) {}
    DbData(const DbData&) = default;
    DbData& operator=(const DbData&) = default;
    ~DbData() override = default;

    DbStream& Serialize(DbStream& stream) const override { return SerializeUnder(stream, GetIdentifier()); }
    DbStream& Deserialize(DbStream& stream) override { return ReadRecord(stream, value_); }
    DbStream& DeserializeAndDiscard(DbStream& stream) override {
        T discarded{};
        return ReadRecord(stream, discarded);
    }

    // Stores the value when it differs; checks nothing (see Validate). A NaN
    // differs from everything, itself included.
    virtual DbChangeFlags SetValue(const T& value) {
        if (value_ == value) return {};
        value_ = value;
        return DbChangeFlags::VALUE_CHANGED;
    }
    // Refuses any change unless the member is EDITABLE.
    virtual void Validate(const T&) const { ValidateEditable(); }
    // In-place access that bypasses validation and change flags.
    virtual T& GetModifiableValue() { return value_; }

    // The member's own SetValue, whatever a subclass made of the virtual one.
    DbChangeFlags Set(T value)
        requires std::is_arithmetic_v<T>
    {
        return DbData::SetValue(value);
    }
    const T& GetValue() const { return value_; }

    // The member's record under another element name.
    DbStream& SerializeAs(DbStream& stream, const std::string& name) const
        requires db_data_detail::IsList<T>::value
    {
        return SerializeUnder(stream, name);
    }

protected:
    T& Value() { return value_; }

private:
    template <class Name>
    DbStream& SerializeUnder(DbStream& stream, const Name& name) const {
        // Names, brackets and states make no bytes in the byte form: only
        // the value is written there, a scalar directly.
        if (stream.IsByteForm()) {
            if constexpr (std::is_arithmetic_v<T>) stream.PutBigEndian(value_);
            else stream.Serialize(KeyText::DbData::Value, db_data_detail::AsStreamed(value_));
            return stream;
        }
        stream.BeginTag(name);
        stream.SerializeInfo(KeyText::DbData::State, static_cast<std::uint8_t>(GetState()));
        stream.Serialize(KeyText::DbData::Value, db_data_detail::AsStreamed(value_));
        stream.EndTag(name);
        return stream;
    }
    DbStream& ReadRecord(DbStream& stream, T& into) {
        stream.ReadBeginTag(GetIdentifier());
        stream.SkipInfo(KeyText::DbData::State);
        stream.Deserialize(KeyText::DbData::Value, db_data_detail::AsStreamed(into));
        stream.ReadEndTag(GetIdentifier());
        return stream;
    }

    T value_;
};
