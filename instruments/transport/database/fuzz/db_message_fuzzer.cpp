// libFuzzer program: arbitrary bytes received as one database message by a
// manager holding two objects (a scalar one and one with a list). Every
// message must be refused or applied, with its stream given back once.
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "instruments/transport/database/db_binary_stream.h"
#include "instruments/transport/database/db_manager.h"
#include "instruments/transport/database/db_platform_specific.h"
#include "instruments/transport/database/tests/db_test_objects.h"
#include "instruments/transport/runtime/exceptions.h"
#include "platform/win/sync.h"
#include "platform/win/system_info.h"

namespace {

// The received bytes, owned by their stream; an empty payload still has an
// address, as a link buffer has.
struct Bytes {
    std::vector<std::uint8_t> bytes;
};
class ReceivedStream : private Bytes, public DbBinaryStream {
public:
    ReceivedStream(const std::uint8_t* data, std::size_t size)
        : Bytes{Copy(data, size)}, DbBinaryStream(bytes.data(), static_cast<std::uint32_t>(size)) {}

private:
    static std::vector<std::uint8_t> Copy(const std::uint8_t* data, std::size_t size) {
        std::vector<std::uint8_t> bytes(data, data + size);
        bytes.push_back(0);  // never read: the stream ends before it
        return bytes;
    }
};

class CountingPlatform : public DbPlatformSpecific {
public:
    void ReleaseStream(DbBinaryStream* stream) override {
        delete stream;
        ++released;
    }
    std::atomic<std::uint64_t> released{0};
};

struct Database {
    Database() {
        manager.Register(&time_sync, true);
        manager.Register(&selection, true);
        manager.SetAnswerWait(0);
    }
    CountingPlatform platform;
    DbManager manager{&platform};
    db_testing::TimeSync time_sync;
    db_testing::Selection selection;
    std::uint64_t received = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Database* database = new Database;  // lives to the end of the process, tasks included
    ++database->received;
    try {
        database->platform.Subject::Notify(new ReceivedStream(data, size), 0xFF);
    } catch (const ExceptionBase&) {
    }
    // One message at a time: the message task's queue stays short.
    while (database->platform.released != database->received) Sleep(0);
    return 0;
}
