// libFuzzer program: arbitrary module messages for the physical
// interfaces' keys, received on the local platform by the external timing
// pair, the first Bantam connector and the external Ethernet interface,
// each started and placed. The first byte picks the record, the second is
// the operation and the rest the body. Every message must be refused (an
// exception of the program's family, which the link's receive thread
// traces) or applied, its stream given back once.
#include <cstdint>
#include <iterator>
#include <string>

#include "instruments/transport/layers/common/tests/fuzzed_message.h"
#include "instruments/transport/layers/common/tests/layer_start.h"
#include "instruments/transport/layers/physical/electrical/test_app_elec_conn_rx_host.h"
#include "instruments/transport/layers/physical/electrical/test_app_elec_conn_tx_host.h"
#include "instruments/transport/layers/physical/ethernet/test_app_external_ethernet_rx_host.h"
#include "instruments/transport/layers/physical/ethernet/test_app_external_ethernet_tx_host.h"
#include "instruments/transport/layers/physical/timing/tests/external_timing_start.h"

namespace {

const char* const kKeys[] = {
    "ExtTimingTx\xA7" "Configuration",      "ExtTimingRx\xA7" "Configuration",     "ExtTimingRx\xA7Statistic",
    "ElecConTxBantam1\xA7" "Configuration", "ElecConTxBantam1\xA7Injection",       "ElecConTxBantam1\xA7Statistic",
    "ElecConRxBantam1\xA7" "Configuration", "ElecConRxBantam1\xA7Statistic",       "ElecConRxBantam1\xA7SdtTriggers",
    "ExternalEthernetTx\xA7" "Configuration", "ExternalEthernetTx\xA7Statistic",
    "ExternalEthernetRx\xA7" "Configuration", "ExternalEthernetRx\xA7Statistic",
};

// The test's records and the physical interfaces, without the test framework.
struct Interfaces {
    Interfaces() {
        rig.application.manager.SetAnswerWait(0);
        timing_testing::Start(timing_tx, timing_rx, rig.application);
        const std::string path = "/Pirrow/Test[@id='1']/";
        layer_testing::StartLayer(connector_tx, rig.application, rig.owner, &rig.handler, path + "Bantam[@id='1']/Tx/");
        layer_testing::StartLayer(connector_rx, rig.application, rig.owner, &rig.handler, path + "Bantam[@id='1']/Rx/");
        layer_testing::StartLayer(ethernet_tx, rig.application, rig.owner, &rig.handler, path + "ExternalEthernet/Tx/");
        layer_testing::StartLayer(ethernet_rx, rig.application, rig.owner, &rig.handler, path + "ExternalEthernet/Rx/");
    }
    layer_testing::LayerTestRig rig{false};
    SubAppExternalTimingTxHost timing_tx;
    SubAppExternalTimingRxHost timing_rx;
    TestAppElecConnTxHost connector_tx;
    TestAppElecConnRxHost connector_rx;
    TestAppExternalEthernetTxHost ethernet_tx;
    TestAppExternalEthernetRxHost ethernet_rx;
    std::uint64_t received = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Interfaces* interfaces = new Interfaces;  // lives to the end of the process, tasks included
    if (size < 2) return 0;
    layer_fuzzing::ReceiveFuzzedMessage(interfaces->rig.application.platform, interfaces->received,
                                        kKeys[data[0] % std::size(kKeys)], data[1], data + 2, size - 2);
    return 0;
}
