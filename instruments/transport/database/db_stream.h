#pragma once
// The one serialisation interface of the object database. Objects, members,
// containers and identifiers describe themselves as a tree of named values;
// the text form keeps the names, the binary form only the values, in writing
// order, so a reader reads in exactly the order its writer wrote.
//
// The stream works in a buffer its caller owns. A write fits only while
// position + size stays below the capacity (the last byte is never written);
// a read never goes past the capacity. Both are checked in 64 bits.
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <type_traits>

#include "instruments/transport/database/data_container.h"
#include "instruments/transport/database/db_data_identifier.h"
#include "instruments/transport/database/db_identifier.h"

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

// The 13 value types in their fixed order.
#define QUOR_DB_STREAM_INTEGER_TYPES(X)                                                                   \
    X(std::uint64_t) X(std::int64_t) X(std::uint32_t) X(std::int32_t) X(std::uint16_t) X(std::int16_t)    \
        X(std::uint8_t) X(std::int8_t)
#define QUOR_DB_STREAM_VALUE_TYPES(X) \
    X(DataContainer) X(std::string) X(bool) X(double) X(float) QUOR_DB_STREAM_INTEGER_TYPES(X)

// How a value is handed to a write: scalars by value, the rest by reference.
template <class T>
using DbStreamIn = std::conditional_t<std::is_arithmetic_v<T>, T, const T&>;

class DbStream {
public:
    // Fails with ExceptionInvalidArgumentError "No buffer set!" for a null buffer.
    DbStream(void* buffer, std::uint32_t capacity);
    DbStream(const DbStream&) = delete;
    DbStream& operator=(const DbStream&) = delete;
    virtual ~DbStream() = default;

    virtual std::uint32_t GetSize() const = 0;
    virtual void WriteAttribute(std::string_view name, std::string_view value) = 0;
    virtual void BeginTag(std::string_view name) = 0;
    virtual void EndTag(std::string_view name) = 0;
    virtual void BeginTag(const DbDataIdentifier& identifier) = 0;
    virtual void BeginObject(const DbIdentifier& identifier) = 0;
    virtual void EndTag(const DbDataIdentifier& identifier) = 0;
    virtual void EndObject(const DbIdentifier& identifier) = 0;
#define QUOR_DB_STREAM_WRITE(T) virtual void Serialize(std::string_view tag, DbStreamIn<T> value) = 0;
    QUOR_DB_STREAM_VALUE_TYPES(QUOR_DB_STREAM_WRITE)
#undef QUOR_DB_STREAM_WRITE
    // Values that only the text form records (object and member states).
#define QUOR_DB_STREAM_WRITE(T) virtual void SerializeInfo(std::string_view tag, DbStreamIn<T> value) = 0;
    QUOR_DB_STREAM_VALUE_TYPES(QUOR_DB_STREAM_WRITE)
#undef QUOR_DB_STREAM_WRITE
    virtual bool ReadObjectIdentifier(DbIdentifier& identifier) = 0;
    virtual bool ReadBeginTag(std::string_view name) = 0;
    virtual bool ReadEndTag(std::string_view name) = 0;
    virtual bool ReadBeginTag(const DbDataIdentifier& identifier) = 0;
    virtual bool ReadBeginObject(const DbIdentifier& identifier) = 0;
    virtual bool ReadEndTag(const DbDataIdentifier& identifier) = 0;
    virtual bool ReadEndObject(const DbIdentifier& identifier) = 0;
#define QUOR_DB_STREAM_READ(T) virtual bool Deserialize(std::string_view tag, T& value) = 0;
    QUOR_DB_STREAM_VALUE_TYPES(QUOR_DB_STREAM_READ)
#undef QUOR_DB_STREAM_READ
#define QUOR_DB_STREAM_READ(T) virtual bool DeserializeInfo(std::string_view tag, T& value) = 0;
    QUOR_DB_STREAM_VALUE_TYPES(QUOR_DB_STREAM_READ)
#undef QUOR_DB_STREAM_READ
    // Passes over a one-byte information value that the reader does not
    // keep (a state, which the controllers give anew), leaving the stream
    // where reading it would: a form may spare converting it.
    virtual void SkipInfo(std::string_view tag);
    // Reads the count of a sequence of records, the value of `tag`, and says
    // whether the records that follow are to be read. This form refuses a
    // count whose records, of at least `bytes_each` bytes, the unread bytes
    // cannot hold (ExceptionUnexpectedFailure); the text form refuses one
    // above the `item` elements present.
    virtual bool ReadRecordCount(std::string_view tag, std::string_view item, std::uint32_t bytes_each,
                                 std::uint32_t& count);
    // Whether the form keeps names and attributes; a writer may spare
    // making them for one that does not.
    virtual bool KeepsNames() const { return true; }

    // A literal would otherwise be written as a bool, and a plain char
    // promoted to a 32-bit integer: say std::string or std::int8_t.
    void Serialize(std::string_view, const char*) = delete;
    void SerializeInfo(std::string_view, const char*) = delete;
    void Serialize(std::string_view, char) = delete;
    void SerializeInfo(std::string_view, char) = delete;

    // Whether this is the module's byte form: values only, most significant
    // byte first. A writer may then put its scalars with PutBigEndian, in
    // their order, and spare the calls of the named interface.
    bool IsByteForm() const { return byte_form_; }
    // A scalar as the byte form writes it: a bool as one byte 0 or 1, any
    // other most significant byte first. Fails as WriteBytes does.
    template <class T>
        requires(std::is_arithmetic_v<T>)
    void PutBigEndian(T value) {
        if constexpr (std::is_same_v<T, bool>) {
            const std::uint8_t byte = value ? 1 : 0;
            WriteBytes(&byte, 1);
        } else {
            if constexpr (sizeof(T) > 1) SwapBytes(value);
            WriteBytes(&value, sizeof(T));
        }
    }

    std::uint8_t* GetBuffer() const { return buffer_; }
    std::uint32_t GetCapacity() const { return capacity_; }
    std::uint32_t GetPosition() const { return position_; }
    // Back to the first byte, to read a received message again.
    void Rewind() { position_ = 0; }
    // position + size < capacity, said so that no sum can wrap.
    bool HasRoom(std::uint64_t size) const {
        return buffer_ && position_ < capacity_ && size < std::uint64_t{capacity_ - position_};
    }
    // Fails with ExceptionUnexpectedFailure "No enough room in buffer!".
    void WriteBytes(const void* bytes, std::uint64_t size) {
        if (!HasRoom(size)) ThrowNoRoom();
        std::memcpy(buffer_ + position_, bytes, size);
        position_ += static_cast<std::uint32_t>(size);
    }
    // Fails with ExceptionUnexpectedFailure "Read past the end of the data".
    void ReadBytes(void* bytes, std::uint64_t size) {
        if (!HasData(size)) ThrowReadPastEnd();
        std::memcpy(bytes, buffer_ + position_, size);
        position_ += static_cast<std::uint32_t>(size);
    }

protected:
    // position + size <= capacity, likewise.
    bool HasData(std::uint64_t size) const {
        return position_ <= capacity_ && size <= std::uint64_t{capacity_ - position_};
    }
    // The bytes left to read: from the position to the capacity.
    std::string_view Unread() const;
    void Skip(std::uint64_t size);
    [[noreturn]] static void ThrowNoRoom();
    [[noreturn]] static void ThrowReadPastEnd();
    void SetPosition(std::uint32_t position) { position_ = position; }
    void SetByteForm() { byte_form_ = true; }

private:
    std::uint32_t capacity_;
    std::uint8_t* buffer_;
    std::uint32_t position_ = 0;
    bool byte_form_ = false;
};

// Serves the four families of a stream form from its four templates:
// Write<T>, WriteInfo<T>, Read<T> and ReadInfo<T> of Form.
template <class Form>
class DbStreamForm : public DbStream {
public:
    using DbStream::DbStream;
    using DbStream::Serialize;
    using DbStream::SerializeInfo;
#define QUOR_DB_STREAM_FORM(T)                                                                      \
    void Serialize(std::string_view tag, DbStreamIn<T> value) final { form().template Write<T>(tag, value); } \
    void SerializeInfo(std::string_view tag, DbStreamIn<T> value) final {                          \
        form().template WriteInfo<T>(tag, value);                                                  \
    }                                                                                              \
    bool Deserialize(std::string_view tag, T& value) final { return form().template Read<T>(tag, value); } \
    bool DeserializeInfo(std::string_view tag, T& value) final { return form().template ReadInfo<T>(tag, value); }
    QUOR_DB_STREAM_VALUE_TYPES(QUOR_DB_STREAM_FORM)
#undef QUOR_DB_STREAM_FORM

private:
    Form& form() { return static_cast<Form&>(*this); }
};

