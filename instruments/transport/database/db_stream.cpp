/*
 * Holds the checks and default reads that the stream forms share. Reading and skipping move one
 * position, which is tested against the capacity before it advances, so a failed call leaves it
 * where it stood.
 */
#include "instruments/transport/database/db_stream.h"

#include "instruments/transport/database/record_count.h"
#include "instruments/transport/runtime/exceptions.h"

DbStream::DbStream(void* buffer, std::uint32_t capacity)
    : capacity_(capacity), buffer_(static_cast<std::uint8_t*>(buffer)) {
    if (!buffer_) throw ExceptionInvalidArgumentError("No buffer set!", "DbStream", __LINE__);
}

bool DbStream::ReadRecordCount(std::string_view tag, std::string_view, std::uint32_t bytes_each,
                               std::uint32_t& count) {
    std::uint32_t read = 0;
    Deserialize(tag, read);
    // Checked before count is assigned: a refused count throws and leaves the caller's value
    // unchanged.
    CheckRecordCount(*this, read, bytes_each);
    count = read;
    return true;
}

void DbStream::SkipInfo(std::string_view tag) {
    std::uint8_t ignored = 0;
    DeserializeInfo(tag, ignored);
}

std::string_view DbStream::Unread() const {
    return {reinterpret_cast<const char*>(buffer_) + position_, capacity_ - position_};
}

void DbStream::Skip(std::uint64_t size) {
    // Passing this check bounds size by the 32-bit capacity, so the cast below loses nothing.
    if (!HasData(size)) ThrowReadPastEnd();
    position_ += static_cast<std::uint32_t>(size);
}

void DbStream::ThrowNoRoom() { throw ExceptionUnexpectedFailure("No enough room in buffer!", "DbStream", __LINE__); }

void DbStream::ThrowReadPastEnd() {
    throw ExceptionUnexpectedFailure("Read past the end of the data", "DbStream", __LINE__);
}
