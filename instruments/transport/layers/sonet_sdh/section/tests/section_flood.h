#pragma once
// The module flooding a host's statistics records, as a teardown probe
// needs it.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "instruments/transport/database/db_access_lock.h"
#include "instruments/transport/database/db_object.h"
#include "instruments/transport/database/tests/stream_buffers.h"
#include "outside/module_peer/module_peer.h"

namespace section_testing {

// What the module sends for a record: its key and a body written by a
// record of the same kind, the host's own.
struct Sent {
    std::string key;
    std::vector<std::uint8_t> body;
};
inline Sent SentBy(DbObject& record) {
    DbAccessKey key(&record);
    db_testing::Written<DbBinaryStream> written;
    record.Serialize(written.writer);
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(written.writer.GetBuffer());
    return {record.GetIdentifier().GetFullName(), {bytes, bytes + written.writer.GetSize()}};
}

// The module sending a record's statistics every 20 us, the records in
// turn, until destroyed.
class Flood {
public:
    Flood(ModulePeer& peer, std::vector<Sent> records)
        : thread_([this, &peer, records = std::move(records)] {
              while (flooding_)
                  for (const Sent& record : records) {
                      peer.Send(ModulePeer::Update, record.key, record.body);
                      std::this_thread::sleep_for(std::chrono::microseconds(20));
                  }
          }) {}
    ~Flood() {
        flooding_ = false;
        thread_.join();
    }

private:
    std::atomic<bool> flooding_{true};
    std::thread thread_;
};

}  // namespace section_testing
