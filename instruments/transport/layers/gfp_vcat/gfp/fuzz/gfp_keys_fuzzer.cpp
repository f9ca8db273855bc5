// libFuzzer program: arbitrary module messages for the GFP layers' keys,
// received by the six GFP applications of one channel (placed as the tree
// places them, an external Ethernet client below each adapter) on the
// local platform. The first byte picks the record, the second its frame
// kind, the third is the operation and the rest the body. Every message
// must be refused (an exception of the program's family, which the link's
// receive thread traces) or applied, its stream given back once.
#include <cstdint>
#include <iterator>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "instruments/transport/layers/common/tests/fuzzed_message.h"
#include "instruments/transport/layers/gfp_vcat/gfp/tests/gfp_stack.h"

namespace {

const char* const kOverheadFrames[] = {"data", "mgt", "reserved"};
const char* const kInjectedFrames[] = {"data", "mgt"};
struct Record {
    const char* key;
    std::span<const char* const> frames;
};
const Record kRecords[] = {
    {"GfpRx\xA7" "Configuration", {}},      {"GfpRx\xA7Statistic", {}},       {"GfpRx\xA7OhStatistic", kOverheadFrames},
    {"GfpTx\xA7" "Configuration", {}},      {"GfpTx\xA7Injection", {}},       {"GfpTx\xA7Statistic", {}},
    {"GfpSignalRx\xA7" "Configuration", {}}, {"GfpSignalRx\xA7Statistic", {}},
    {"GfpSignalTx\xA7" "Configuration", {}}, {"GfpSignalTx\xA7Injection", {}},
    {"GfpSignalTx\xA7InjectionFeedback", {}}, {"GfpSignalTx\xA7Statistic", {}},
    {"GfpSignalTx\xA7OhInjection", kInjectedFrames}, {"GfpFAdapterRx\xA7Statistic", {}},
    {"GfpFAdapterTx\xA7" "Configuration", {}}, {"GfpFAdapterTx\xA7Statistic", {}},
};

// The test's records and the six layers, without the test framework.
struct Channel {
    Channel() {
        rig.application.manager.SetAnswerWait(0);
        gfp.emplace(rig.application, rig.owner, rig.handler);
    }
    gfp_testing::GfpTestRig rig{false};
    std::optional<gfp_testing::GfpStack> gfp;
    std::uint64_t received = 0;
};

std::string KeyOf(const std::uint8_t* data) {
    const Record& record = kRecords[data[0] % std::size(kRecords)];
    std::string key = record.key;
    if (!record.frames.empty()) key += std::string("\xB6") + record.frames[data[1] % record.frames.size()];
    return key;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Channel* channel = new Channel;  // lives to the end of the process, tasks included
    if (size < 3) return 0;
    layer_fuzzing::ReceiveFuzzedMessage(channel->rig.application.platform, channel->received, KeyOf(data), data[2],
                                        data + 3, size - 3);
    return 0;
}
