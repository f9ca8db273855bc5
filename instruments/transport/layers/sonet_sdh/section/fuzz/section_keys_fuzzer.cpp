// libFuzzer program: arbitrary module messages for the section and path
// layers' keys, the optical connector's, the E1 and DS1 receivers' and the
// pattern applications' and user patterns', received by the four section
// applications, the TU-3, low-order and first high-order path applications
// with its pointer records, the optical connector's two, the two receivers
// and the patterns of its payload (joined and mounted on an STM-16) on the
// local platform. The first byte picks the record, the
// second its timeslot or standard, the third is the operation and the rest
// the body. Every message must be refused (an exception of the program's
// family, which the link's receive thread traces) or applied, its stream
// given back once.
#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

#include "instruments/transport/test_case/state/tests/controller_fixture.h"
#include "instruments/transport/layers/physical/optical/test_app_opc_rx_host.h"
#include "instruments/transport/layers/physical/optical/test_app_opc_tx_host.h"
#include "instruments/transport/layers/pdh/ds1/test_app_ds1_rx_host.h"
#include "instruments/transport/layers/pdh/e1/test_app_e1_rx_host.h"
#include "instruments/transport/layers/physical/pattern/sub_app_user_pattern_host.h"
#include "instruments/transport/layers/physical/pattern/test_app_pattern_rx_host.h"
#include "instruments/transport/layers/physical/pattern/test_app_pattern_tx_host.h"
#include "instruments/transport/layers/sonet_sdh/high_order_path/test_app_fg_hp_tx_host.h"
#include "instruments/transport/layers/sonet_sdh/high_order_path/test_app_hp_rx_host.h"
#include "instruments/transport/layers/sonet_sdh/low_order_path/test_app_fg_lp_tx_host.h"
#include "instruments/transport/layers/sonet_sdh/low_order_path/test_app_lp_rx_host.h"
#include "instruments/transport/layers/sonet_sdh/path/test_app_fg_tu3_tx_host.h"
#include "instruments/transport/layers/sonet_sdh/path/test_app_tu3_rx_host.h"
#include "instruments/transport/layers/sonet_sdh/section/test_app_ms_rx_host.h"
#include "instruments/transport/layers/sonet_sdh/section/test_app_ms_tx_host.h"
#include "instruments/transport/layers/sonet_sdh/section/test_app_rs_rx_host.h"
#include "instruments/transport/layers/sonet_sdh/section/test_app_rs_tx_host.h"
#include "instruments/transport/layers/common/tests/fuzzed_message.h"

namespace {

struct Record {
    const char* key;
    enum { Single, Timeslot, Standard } kind;
};
const Record kRecords[] = {
    {"SdhRsTx\xA7RsInjection", Record::Single},   {"SdhRsTx\xA7RsInjectionFeedback", Record::Single},
    {"SdhRsTx\xA7RsOhInjection", Record::Timeslot}, {"SdhMsTx\xA7MsInjection", Record::Single},
    {"SdhMsTx\xA7MsOhInjection", Record::Timeslot}, {"SdhMsRx\xA7MsStatistic", Record::Single},
    {"SdhMsRx\xA7MsOhInjection", Record::Single},   {"SdhMsRx\xA7MsOhStatistic", Record::Timeslot},
    {"SdhMsRx\xA7MsEpmsStatistic", Record::Standard}, {"SdhRsRx\xA7RsInjection", Record::Single},
    {"SdhRsRx\xA7RsStatistic", Record::Single},       {"SdhRsRx\xA7RsOhStatistic", Record::Timeslot},
    {"SdhRsRx\xA7RsEpmsStatistic", Record::Standard},
    {"OptConTx\xA7Statistic", Record::Single},       {"OptConTx\xA7" "Configuration", Record::Single},
    {"OptConTx\xA7Injection", Record::Single},       {"OptConTx\xA7LaserCutoff", Record::Single},
    {"OptConRx\xA7Statistic", Record::Single},
    {"E1OhRx\xA7" "Configuration", Record::Single},  {"E1OhRx\xA7Statistic", Record::Single},
    {"E1OhRx\xA7SdtTriggers", Record::Single},       {"Ds1OhRx\xA7" "Configuration", Record::Single},
    {"Ds1OhRx\xA7Statistic", Record::Single},        {"Ds1OhRx\xA7SdtTriggers", Record::Single},
    {"PtrnSdhTx_1\xA7" "Configuration", Record::Single}, {"PtrnSdhTx_1\xA7Injection", Record::Single},
    {"PtrnSdhRx_1\xA7" "Configuration", Record::Single}, {"PtrnSdhRx_1\xA7Statistic", Record::Single},
    {"PtrnSdhRx_1\xA7" "EpmsStatistic", Record::Standard}, {"PtrnSdhRx_1\xA7SdtTriggers", Record::Single},
    {"UserPtrn_1\xA7UserPatternConfiguration", Record::Single},
    {"SdhTu3Rx\xA7Injection", Record::Single},       {"SdhTu3Rx\xA7Statistic", Record::Single},
    {"SdhTu3Rx\xA7OhStatistic", Record::Single},     {"SdhTu3FGTx\xA7Injection", Record::Single},
    {"SdhTu3FGTx\xA7OhInjection", Record::Single},   {"SdhLpRx\xA7Injection", Record::Single},
    {"SdhLpRx\xA7Statistic", Record::Single},        {"SdhLpRx\xA7OhStatistic", Record::Single},
    {"SdhLpFGTx\xA7Injection", Record::Single},      {"SdhLpFGTx\xA7OhInjection", Record::Single},
    {"SdhHpRx\xA7Injection", Record::Single},        {"SdhHpRx\xA7Statistic", Record::Single},
    {"SdhHpRx\xA7OhStatistic", Record::Single},      {"SdhHpRx\xA7PtrAdjStatistic", Record::Single},
    {"SdhHpFGTx\xA7Injection", Record::Single},      {"SdhHpFGTx\xA7OhInjection", Record::Single},
    {"SdhHpFGTx\xA7PtrAdjInjection", Record::Single}, {"SdhHpFGTx\xA7PtrAdjStatistic", Record::Single},
};
const char* const kStandards[] = {"\xB6G829Ism\xB6near", "\xB6G829Ism\xB6" "far", "\xB6M2101Ism\xB6near",
                                  "\xB6M2101Ism\xB6" "far", "\xB6G821\xB6near", "\xB6M2100Oosm\xB6near"};

// The controller fixture's database and test, without the test framework.
struct Sections : ControllerTest {
    Sections() {
        application.manager.SetAnswerWait(0);  // nothing answers the recording platform
        for (ApfTestApplication* layer : Layers()) {
            layer->SetMainApp(&application);
            layer->CreateDbObjects();
            layer->CreateControllers();
            layer->GetAppParam()->RegisterOwner(&owner);
            layer->GetAppParam()->SetReserved(true);
            // The injection and configuration records, whose COM objects are not made here.
            for (const auto* records : {&layer->GetInjectionObjects(), &layer->GetConfigurationObjects()})
                for (DbObject* record : *records) record->RegisterOwner(&owner);
            layer->GetAppParam()->SetMapping(2);
            layer->GetAppParam()->SetStandard(3);
            layer->JoinTestStructure(&handler);
            layer->Mount(layer == &e1_rx    ? "/Test/Stm16/Tu12/E1/"
                         : layer == &ds1_rx ? "/Test/Stm16/Tu11/Ds1/"
                                            : "/Test/Stm16/",
                         0);
        }
        patterns.SetMainApp(&application);
        patterns.CreateDbObjects();
        patterns.GetConfiguration()->RegisterOwner(&owner);
    }
    void TestBody() override {}
    using ControllerTest::application;
    std::vector<ApfTestApplication*> Layers() {
        return {&rs_tx, &ms_tx, &ms_rx, &rs_rx, &opc_tx, &opc_rx, &e1_rx, &ds1_rx, &pattern_tx, &pattern_rx,
                &tu3_rx, &tu3_tx, &lp_rx, &lp_tx, &hp_rx, &hp_tx};
    }

    TestAppRsTxHost rs_tx;
    TestAppMsTxHost ms_tx;
    TestAppMsRxHost ms_rx;
    TestAppRsRxHost rs_rx;
    TestAppOpcTxHost opc_tx;
    TestAppOpcRxHost opc_rx;
    TestAppE1RxHost e1_rx;
    TestAppDs1RxHost ds1_rx;
    TestAppPatternTxHost pattern_tx;
    TestAppPatternRxHost pattern_rx;
    SubAppUserPatternHost patterns;
    TestAppTu3RxHost tu3_rx;
    TestAppFgTu3TxHost tu3_tx;
    TestAppLpRxHost lp_rx;
    TestAppFgLpTxHost lp_tx;
    TestAppHpRxHost hp_rx;
    TestAppFgHpTxHost hp_tx;
    std::uint64_t received = 0;
};

std::string KeyOf(const std::uint8_t* data) {
    const Record& record = kRecords[data[0] % std::size(kRecords)];
    std::string key = record.key;
    if (record.kind == Record::Timeslot) key += "\xB6" + std::to_string(data[1] % 50);
    if (record.kind == Record::Standard) key += kStandards[data[1] % std::size(kStandards)];
    return key;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Sections* sections = new Sections;  // lives to the end of the process, tasks included
    if (size < 3) return 0;
    layer_fuzzing::ReceiveFuzzedMessage(sections->application.platform, sections->received, KeyOf(data), data[2],
                                        data + 3, size - 3);
    return 0;
}
