#pragma once
// A record's body as the module sends it, and how many received messages
// the record has taken in (refused ones too).
#include <cstdint>
#include <vector>

#include "instruments/transport/database/db_access_lock.h"
#include "instruments/transport/database/db_binary_stream.h"
#include "instruments/transport/database/db_manager.h"
#include "instruments/transport/database/db_object.h"

namespace db_testing {

inline std::vector<std::uint8_t> RecordBody(DbObject& record) {
    std::vector<char> buffer(4096);
    DbBinaryStream body(buffer.data(), static_cast<std::uint32_t>(buffer.size()));
    record.Serialize(body);
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(body.GetBuffer());
    return {bytes, bytes + body.GetSize()};
}

inline std::uint32_t ReceivedCount(DbManager& manager, DbObject& record) {
    DbAccessKey key(&manager);
    return record.GetStats().Get(DbObjectStats::DeserializeAndRefresh);
}

}  // namespace db_testing
