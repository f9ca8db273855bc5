// libFuzzer program: arbitrary module messages for the PDH layers' keys,
// received by the E4, E3, E2, E1, DS3 and DS1 applications (joined and mounted) on
// the local platform. The first byte picks the record, the second is the
// operation and the rest the body. Every message must be refused (an
// exception of the program's family, which the link's receive thread
// traces) or applied, its stream given back once.
#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

#include "instruments/transport/test_case/state/tests/controller_fixture.h"
#include "instruments/transport/layers/pdh/ds1/test_app_ds1_rx_host.h"
#include "instruments/transport/layers/pdh/ds1/test_app_ds1_tx_host.h"
#include "instruments/transport/layers/pdh/ds3/test_app_ds3_rx_host.h"
#include "instruments/transport/layers/pdh/ds3/test_app_ds3_tx_host.h"
#include "instruments/transport/layers/pdh/e1/test_app_e1_rx_host.h"
#include "instruments/transport/layers/pdh/e1/test_app_e1_tx_host.h"
#include "instruments/transport/layers/pdh/e2/test_app_e2_rx_host.h"
#include "instruments/transport/layers/pdh/e2/test_app_e2_tx_host.h"
#include "instruments/transport/layers/pdh/e3/test_app_e3_rx_host.h"
#include "instruments/transport/layers/pdh/e3/test_app_e3_tx_host.h"
#include "instruments/transport/layers/pdh/e4/test_app_e4_rx_host.h"
#include "instruments/transport/layers/pdh/e4/test_app_e4_tx_host.h"
#include "instruments/transport/link/receive_step.h"
#include "outside/module_peer/module_peer.h"
#include "platform/win/system_info.h"

namespace {

const char* const kKeys[] = {
    "E4OhTx\xA7" "Configuration",  "E4OhTx\xA7" "Injection",     "E4OhRx\xA7" "Configuration",
    "E4OhRx\xA7" "Statistic",      "E4OhRx\xA7" "SdtTriggers",   "E3OhTx\xA7" "Configuration",
    "E3OhTx\xA7" "Injection",      "E3OhRx\xA7" "Configuration", "E3OhRx\xA7" "Statistic",
    "E2OhTx\xA7" "Injection",      "E2OhRx\xA7" "Statistic",     "Ds3OhTx\xA7" "Configuration",
    "Ds3OhTx\xA7" "Injection",     "Ds3OhRx\xA7" "Configuration", "Ds3OhRx\xA7" "Statistic",
    "Ds3OhRx\xA7" "SdtTriggers",   "Ds3OhRx\xA7" "EpmsStatistic\xB6G826Ism\xB6near",
    "E4OhRx\xA7" "EpmsStatistic\xB6M2100Ism\xB6" "far",
    "E2OhTx\xA7" "Configuration",  "E2OhRx\xA7" "Configuration", "E2OhRx\xA7" "SdtTriggers",
    "E1OhTx\xA7" "Configuration",  "E1OhTx\xA7" "Injection",     "E1OhRx\xA7" "Configuration",
    "E1OhRx\xA7" "Statistic",      "E1OhRx\xA7" "SdtTriggers",   "E1OhRx\xA7" "EpmsStatistic\xB6G826Ism\xB6" "far",
    "Ds1OhTx\xA7" "Configuration", "Ds1OhTx\xA7" "Injection",    "Ds1OhRx\xA7" "Configuration",
    "Ds1OhRx\xA7" "Statistic",     "Ds1OhRx\xA7" "SdtTriggers",
    "Ds1OhRx\xA7" "EpmsStatistic\xB6M2100Ism\xB6near",
};

// The controller fixture's database and test, without the test framework.
struct Layers : ControllerTest {
    Layers() {
        application.manager.SetAnswerWait(0);  // nothing answers the recording platform
        for (ApfTestApplication* layer : All()) {
            layer->SetMainApp(&application);
            layer->CreateDbObjects();
            layer->CreateControllers();
            layer->GetAppParam()->RegisterOwner(&owner);
            layer->GetAppParam()->SetReserved(true);
            // The configuration and injection records, whose COM objects are not made here.
            for (const auto* records : {&layer->GetInjectionObjects(), &layer->GetConfigurationObjects()})
                for (DbObject* record : *records) record->RegisterOwner(&owner);
            layer->JoinTestStructure(&handler);
            layer->Mount("/Test/Stm16/" + layer->GetIdentifier().GetName() + "/", 0);
        }
    }
    void TestBody() override {}
    using ControllerTest::application;
    std::vector<ApfTestApplication*> All() {
        return {&e4_rx, &e4_tx, &e3_rx, &e3_tx, &e2_rx, &e2_tx, &e1_rx, &e1_tx, &ds3_rx, &ds3_tx, &ds1_rx, &ds1_tx};
    }

    TestAppE4RxHost e4_rx;
    TestAppE4TxHost e4_tx;
    TestAppE3RxHost e3_rx;
    TestAppE3TxHost e3_tx;
    TestAppE2RxHost e2_rx;
    TestAppE2TxHost e2_tx;
    TestAppE1RxHost e1_rx;
    TestAppE1TxHost e1_tx;
    TestAppDs3RxHost ds3_rx;
    TestAppDs3TxHost ds3_tx;
    TestAppDs1RxHost ds1_rx;
    TestAppDs1TxHost ds1_tx;
    std::uint64_t received = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Layers* layers = new Layers;  // lives to the end of the process, tasks included
    if (size < 2) return 0;
    const std::string key = kKeys[data[0] % std::size(kKeys)];
    std::vector<std::uint8_t> message{data[1]};
    message.insert(message.end(), key.begin(), key.end());
    message.push_back(0);
    message.insert(message.end(), data + 2, data + size);
    ++layers->received;
    // A refusal comes back as the link's receive thread meets it: traced.
    quor::link::RunReceiveStep("the fuzzer", [&] { layers->application.platform.Receive(ModulePeer::ToHex(message)); });
    // One message at a time: the message task's queue stays short.
    while (layers->application.platform.Released() != layers->received) Sleep(0);
    return 0;
}
