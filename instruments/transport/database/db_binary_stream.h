#pragma once
// The byte form of database messages exchanged with the module: values only,
// in writing order, most significant byte first. Names, attributes, brackets
// and information values produce no bytes; the one name that travels is the
// object's full key, written when an object is begun. The stream is also the
// notification argument that carries a received message to the database.
//
// Strings travel as their characters and a NUL and are read back up to 511
// characters (512 bytes with the NUL); the rest of a longer one is skipped.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <type_traits>

#include "instruments/transport/database/db_object_identifier.h"
#include "instruments/transport/database/db_value_stream.h"
#include "instruments/transport/runtime/argument.h"

class DbBinaryStream : public DbValueStream<DbBinaryStream>, public Argument {
public:
    // The longest string a read gives back, its NUL included.
    static constexpr std::size_t kMaxStringBytes = 512;

    DbBinaryStream(void* buffer, std::uint32_t capacity) : DbValueStream(buffer, capacity) { SetByteForm(); }

    void BeginObject(const DbIdentifier& identifier) override { identifier.SerializeBinary(*this); }
    // Reads a full key into a DbObjectIdentifier; any other identifier fails
    // with ExceptionInvalidArgumentError, as the key would have nowhere to go.
    bool ReadObjectIdentifier(DbIdentifier& identifier) override;

private:
    friend class DbValueStream<DbBinaryStream>;

    void WriteContainer(std::string_view tag, const DataContainer& container);
    // As a C string: the characters up to an embedded NUL, which would end
    // it on reading, and the NUL.
    void WriteString(const std::string& value) { WriteBytes(value.c_str(), std::min(value.size(), value.find('\0')) + 1); }
    template <class T>
    void WriteScalar(T value) { PutBigEndian(value); }
    void ReadString(std::string& value);
    template <class T>
    void ReadScalar(T& value) {
        if constexpr (std::is_same_v<T, bool>) {
            std::uint8_t byte;
            ReadBytes(&byte, 1);
            value = byte != 0;
        } else {
            T read;
            ReadBytes(&read, sizeof(T));
            if constexpr (sizeof(T) > 1) SwapBytes(read);
            value = read;
        }
    }
};
