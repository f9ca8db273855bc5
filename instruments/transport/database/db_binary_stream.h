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
#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <type_traits>

#include "instruments/transport/database/db_object_identifier.h"
#include "instruments/transport/database/db_value_stream.h"
#include "instruments/transport/framework/argument.h"

// Reverse the bytes of a value in place (the host is little-endian, the wire
// big-endian).
template <class T>
    requires(std::is_arithmetic_v<T>)
void SwapBytes(T& value) {
    using Bits = std::conditional_t<sizeof(T) == 2, std::uint16_t,
                                    std::conditional_t<sizeof(T) == 4, std::uint32_t, std::uint64_t>>;
    static_assert(sizeof(T) == sizeof(Bits));
    Bits bits = std::bit_cast<Bits>(value);
    if constexpr (sizeof(T) == 2) bits = __builtin_bswap16(bits);
    if constexpr (sizeof(T) == 4) bits = __builtin_bswap32(bits);
    if constexpr (sizeof(T) == 8) bits = __builtin_bswap64(bits);
    value = std::bit_cast<T>(bits);
}
template <class T> requires(sizeof(T) == 2) void SwapBytes16(T& value) { SwapBytes(value); }
template <class T> requires(sizeof(T) == 4) void SwapBytes32(T& value) { SwapBytes(value); }
template <class T> requires(sizeof(T) == 8) void SwapBytes64(T& value) { SwapBytes(value); }

class DbBinaryStream : public DbValueStream<DbBinaryStream>, public Argument {
public:
    // The longest string a read gives back, its NUL included.
    static constexpr std::size_t kMaxStringBytes = 512;

    DbBinaryStream(void* buffer, std::uint32_t capacity) : DbValueStream(buffer, capacity) {}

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
    void WriteScalar(T value) {
        if constexpr (std::is_same_v<T, bool>) {
            const std::uint8_t byte = value ? 1 : 0;
            WriteBytes(&byte, 1);
        } else {
            if constexpr (sizeof(T) > 1) SwapBytes(value);
            WriteBytes(&value, sizeof(T));
        }
    }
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
