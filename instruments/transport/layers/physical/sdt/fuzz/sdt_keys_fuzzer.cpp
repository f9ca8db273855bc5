// libFuzzer program: arbitrary module messages for the service disruption
// receivers' keys and the trigger record of the layer they link, received
// on the local platform by both receivers, placed as the test tree places
// them over a data path whose map names the multiplex section receiver and
// the kit's sample receiver. The first byte picks the record, the second is
// the operation and the rest the body. Every message must be refused (an
// exception of the program's family, which the link's receive thread
// traces) or applied, its stream given back once.
#include <cstdint>

#include "instruments/transport/layers/common/tests/fuzzed_message.h"
#include "instruments/transport/layers/physical/sdt/tests/sdt_rig.h"

namespace {

const char* const kKeys[] = {
    "SdtRx_1\xA7SdtConfiguration", "SdtRx_1\xA7SdtStatistic", "SdtRx_1\xA7SdtInjection",
    "SdtRx_2\xA7SdtConfiguration", "SdtRx_2\xA7SdtStatistic", "SdtRx_2\xA7SdtInjection",
    "SdhMsRx\xA7SdtTriggers",
};

// The receivers placed, without the test framework.
struct Receivers {
    Receivers() {
        rig.Place(*rig.sdt1);
        rig.Place(*rig.sdt2, "/Pirrow/ServiceDisruption[@id='2']/");
    }
    sdt_testing::SdtRig rig{false};
    std::uint64_t received = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Receivers* receivers = new Receivers;  // lives to the end of the process, tasks included
    layer_fuzzing::ReceiveFuzzedMessage(receivers->rig.application.platform, receivers->received, kKeys, data, size);
    return 0;
}
