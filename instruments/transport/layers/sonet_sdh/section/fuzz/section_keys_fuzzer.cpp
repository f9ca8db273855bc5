// libFuzzer program: arbitrary module messages for the section layers'
// keys, received by the four section applications (joined and mounted on
// an STM-16) on the local platform. The first byte picks the record, the
// second its timeslot or standard, the third is the operation and the rest
// the body. Every message must be refused (an exception of the program's
// family, which the link's receive thread traces) or applied, its stream
// given back once.
#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

#include "instruments/transport/database/state/tests/controller_fixture.h"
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
};
const char* const kStandards[] = {"\xB6G829Ism\xB6near", "\xB6G829Ism\xB6" "far", "\xB6M2101Ism\xB6near",
                                  "\xB6M2101Ism\xB6" "far", "\xB6G821\xB6near"};

// The controller fixture's database and test, without the test framework.
struct Sections : ControllerTest {
    Sections() {
        for (ApfTestApplication* layer : Layers()) {
            layer->SetMainApp(&application);
            layer->CreateDbObjects();
            layer->CreateControllers();
            layer->GetAppParam()->RegisterOwner(&owner);
            layer->GetAppParam()->SetReserved(true);
            // The injection records, whose COM objects are not made here.
            for (DbObject* record : layer->GetInjectionObjects()) record->RegisterOwner(&owner);
            layer->GetAppParam()->SetMapping(2);
            layer->GetAppParam()->SetStandard(3);
            layer->JoinTestStructure(&handler);
            layer->Mount("/Test/Stm16/", 0);
        }
        application.manager.SetAnswerWait(0);
    }
    void TestBody() override {}
    using ControllerTest::application;
    std::vector<ApfTestApplication*> Layers() { return {&rs_tx, &ms_tx, &ms_rx, &rs_rx}; }

    TestAppRsTxHost rs_tx;
    TestAppMsTxHost ms_tx;
    TestAppMsRxHost ms_rx;
    TestAppRsRxHost rs_rx;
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
