#include "instruments/transport/database/db_stream.h"

#include <cstring>

#include "instruments/transport/framework/exceptions.h"

DbStream::DbStream(void* buffer, std::uint32_t capacity)
    : capacity_(capacity), buffer_(static_cast<std::uint8_t*>(buffer)) {
    if (!buffer_) throw ExceptionInvalidArgumentError("No buffer set!", "DbStream", __LINE__);
}

// position + size < capacity, said so that no sum can wrap.
bool DbStream::HasRoom(std::uint64_t size) const {
    return buffer_ && position_ < capacity_ && size < std::uint64_t{capacity_ - position_};
}

// position + size <= capacity, likewise.
bool DbStream::HasData(std::uint64_t size) const {
    return position_ <= capacity_ && size <= std::uint64_t{capacity_ - position_};
}

void DbStream::WriteBytes(const void* bytes, std::uint64_t size) {
    if (!HasRoom(size)) ThrowNoRoom();
    if (size) std::memcpy(buffer_ + position_, bytes, size);
    position_ += static_cast<std::uint32_t>(size);
}

void DbStream::ReadBytes(void* bytes, std::uint64_t size) {
    if (!HasData(size)) ThrowReadPastEnd();
    if (size) std::memcpy(bytes, buffer_ + position_, size);
    position_ += static_cast<std::uint32_t>(size);
}

std::string_view DbStream::Unread() const {
    return {reinterpret_cast<const char*>(buffer_) + position_, capacity_ - position_};
}

void DbStream::Skip(std::uint64_t size) {
    if (!HasData(size)) ThrowReadPastEnd();
    position_ += static_cast<std::uint32_t>(size);
}

void DbStream::ThrowNoRoom() { throw ExceptionUnexpectedFailure("No enough room in buffer!", "DbStream", __LINE__); }

void DbStream::ThrowReadPastEnd() {
    throw ExceptionUnexpectedFailure("Read past the end of the data", "DbStream", __LINE__);
}
