/*
 * Reads object keys and strings from the byte form and guards the writing of containers.
 */
#include "instruments/transport/database/db_binary_stream.h"

#include "instruments/transport/runtime/exceptions.h"
#include "instruments/transport/runtime/trace.h"

bool DbBinaryStream::ReadObjectIdentifier(DbIdentifier& identifier) {
    auto* object = dynamic_cast<DbObjectIdentifier*>(&identifier);
    if (!object)
        throw ExceptionInvalidArgumentError("An object identifier is needed to read a key", "DbBinaryStream",
                                            __LINE__);
    // The cast is checked before this read, so a wrong identifier type consumes no bytes.
    std::string key;
    ReadString(key);
    object->SetFullKey(key);
    return true;
}

// Room for the whole container is checked up front, so a failure here leaves no partly written
// container.
void DbBinaryStream::WriteContainer(std::string_view tag, const DataContainer& container) {
    if (!HasRoom(container.GetBinarySize()))
        throw ExceptionUnexpectedFailure("Not enough room to serialize tag <" + std::string(tag) + ">",
                                         "DbBinaryStream", __LINE__);
    container.Serialize(*this);
}

void DbBinaryStream::ReadString(std::string& value) {
    const std::string_view unread = Unread();
    const std::size_t length = unread.find('\0');
    if (length == std::string_view::npos) ThrowReadPastEnd();
    // A string of 511 characters is kept whole; one of 600 gives its first 511.
    if (length < kMaxStringBytes) {
        value.assign(unread.data(), length);
    } else {
        value.assign(unread.data(), kMaxStringBytes - 1);
        TraceError("%s", "String too long for deserialization (max 512 bytes per string): DbBinaryStream ");
    }
    // Skips the full length and the NUL even after a cut (601 bytes for 600 characters), so the
    // next read starts at the next value.
    Skip(length + 1);
}
