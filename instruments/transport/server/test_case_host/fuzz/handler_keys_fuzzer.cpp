// libFuzzer program: arbitrary module messages for the test case handler's
// keys, received by the handler with its test node on the local platform.
// The first byte picks the record, the rest is the message after its key
// (operation, then body). Every message must be refused or applied, its
// stream given back once, and the test state stay one of the table's.
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <string>
#include <vector>

#include "instruments/transport/server/test_case_host/tests/host_fixture.h"
#include "platform/win/system_info.h"

namespace {

const char* const kRecords[] = {"AppParam",  "Configuration",       "Injection", "Statistic",
                                "Structure", "LeafBranchStructure", "State"};

struct Handler {
    Handler() {
        application.AddTestNode();
        application.Start();
        application.handler->GetTchAppParam()->SetMountable(true);
        application.manager.SetAnswerWait(0);
    }
    host_testing::HostApplication application{false};
    std::uint64_t received = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Handler* handler = new Handler;  // lives to the end of the process, tasks included
    if (size < 2) return 0;
    const std::string key = std::string("TestCaseHandler\xA7") + kRecords[data[0] % std::size(kRecords)];
    std::vector<std::uint8_t> message{data[1]};
    message.insert(message.end(), key.begin(), key.end());
    message.push_back(0);
    message.insert(message.end(), data + 2, data + size);
    ++handler->received;
    handler->application.platform.Receive(ModulePeer::ToHex(message));
    // One message at a time: the message task's queue stays short.
    while (handler->application.platform.Released() != handler->received) Sleep(0);
    const unsigned char state = handler->application.State();
    const bool scan = state >= TestStateSMStructureScanInProgress && state <= TestStateSMChangingActivePath;
    if (state > TestStateStopping || scan) std::abort();
    return 0;
}
