#pragma once
// A copy of records in memory, to be read back by the same build: values
// only, in writing order, in the host's byte order. Unlike the module's
// byte form it keeps every string whole (its length, then its bytes, NULs
// included) and writes no object keys, so that a reader of records reads
// exactly what their writer wrote. Information values are left out as in
// that form: every reader of a record discards the states they carry.
#include <cstdint>
#include <string>
#include <string_view>

#include "instruments/transport/database/db_value_stream.h"

class DbCopyStream : public DbValueStream<DbCopyStream> {
public:
    DbCopyStream(void* buffer, std::uint32_t capacity) : DbValueStream(buffer, capacity) {}

    void BeginObject(const DbIdentifier&) override {}
    // The copy holds no keys.
    bool ReadObjectIdentifier(DbIdentifier&) override { return false; }

private:
    friend class DbValueStream<DbCopyStream>;

    void WriteContainer(std::string_view, const DataContainer& container) { container.Serialize(*this); }
    void WriteString(const std::string& value) {
        const auto length = static_cast<std::uint32_t>(value.size());
        WriteBytes(&length, sizeof length);
        WriteBytes(value.data(), length);
    }
    template <class T>
    void WriteScalar(T value) {
        WriteBytes(&value, sizeof(T));
    }
    void ReadString(std::string& value) {
        std::uint32_t length = 0;
        ReadBytes(&length, sizeof length);
        const std::string_view unread = Unread();
        if (length > unread.size()) ThrowReadPastEnd();
        value.assign(unread.data(), length);
        Skip(length);
    }
    template <class T>
    void ReadScalar(T& value) {
        ReadBytes(&value, sizeof(T));
    }
};
