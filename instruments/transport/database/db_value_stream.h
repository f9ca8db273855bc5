#pragma once
// What the stream forms that carry values alone share: names, attributes,
// brackets and information values produce no bytes, and a read of them
// finds what it asks for. A form gives its object begin, its key read, and
// how it writes and reads containers, strings and scalars.
#include <string>
#include <string_view>
#include <type_traits>

#include "instruments/transport/database/db_stream.h"

template <class Form>
class DbValueStream : public DbStreamForm<Form> {
public:
    using DbStreamForm<Form>::DbStreamForm;

    std::uint32_t GetSize() const override { return this->GetPosition(); }
    bool KeepsNames() const override { return false; }
    void WriteAttribute(std::string_view, std::string_view) override {}
    void BeginTag(std::string_view) override {}
    void EndTag(std::string_view) override {}
    void BeginTag(const DbDataIdentifier&) override {}
    void EndTag(const DbDataIdentifier&) override {}
    void EndObject(const DbIdentifier&) override {}
    bool ReadBeginTag(std::string_view) override { return true; }
    bool ReadEndTag(std::string_view) override { return true; }
    bool ReadBeginTag(const DbDataIdentifier&) override { return true; }
    bool ReadBeginObject(const DbIdentifier&) override { return true; }
    bool ReadEndTag(const DbDataIdentifier&) override { return true; }
    bool ReadEndObject(const DbIdentifier&) override { return true; }
    void SkipInfo(std::string_view) override {}

private:
    friend class DbStreamForm<Form>;

    template <class T>
    void Write(std::string_view tag, DbStreamIn<T> value) {
        if constexpr (std::is_same_v<T, DataContainer>) form().WriteContainer(tag, value);
        else if constexpr (std::is_same_v<T, std::string>) form().WriteString(value);
        else form().WriteScalar(value);
    }
    template <class T>
    void WriteInfo(std::string_view, DbStreamIn<T>) {}

    template <class T>
    bool Read(std::string_view, T& value) {
        if constexpr (std::is_same_v<T, DataContainer>) value.Deserialize(*this);
        else if constexpr (std::is_same_v<T, std::string>) form().ReadString(value);
        else form().ReadScalar(value);
        return true;
    }
    template <class T>
    bool ReadInfo(std::string_view, T&) {
        return true;
    }

    Form& form() { return static_cast<Form&>(*this); }
};
