#include "instruments/transport/server/tools/pirrow_pdh_demo.h"

#include <chrono>
#include <thread>
#include <vector>

#include "instruments/transport/database/db_binary_stream.h"
#include "instruments/transport/database/db_owner.h"
#include "instruments/transport/layers/pdh/e2/test_app_e2_rx_host.h"
#include "instruments/transport/layers/pdh/e2/test_app_e2_tx_host.h"
#include "instruments/transport/layers/pdh/e3/test_app_e3_rx_host.h"
#include "instruments/transport/layers/pdh/e3/test_app_e3_tx_host.h"
#include "instruments/transport/server/tools/pirrow_demo_support.h"
#include "instruments/transport/test_case/handler/test_case_handler.h"
#include "outside/module_peer/module_peer.h"

namespace {

using pirrow_demo::Find;
using pirrow_demo::Instance;
using pirrow_demo::KeyCount;
using pirrow_demo::Print;

// Until the TU-3 node of the test tree places them, the PDH applications
// sit where that node's E3 and its E2 would.
const std::string kE3Rx = "/Pirrow/Test[@id='1']/Optical[@id='1'][@dir='Rx']/Stm16/Au4[@id='1']/Tu3[@id='1']/E3/";
const std::string kE3Tx = "/Pirrow/Test[@id='1']/Optical[@id='1'][@dir='Tx']/Stm16/Au4[@id='1']/Tu3[@id='1']/E3/";
const std::string kE2Rx = kE3Rx + "E2[@id='1']/";
const std::string kE2Tx = kE3Tx + "E2[@id='1']/";
constexpr char kE3Statistic[] = "E3OhRx\xA7Statistic";
// The current state of an alarm that is present (EAlarmState).
constexpr int kPresent = 2;

template <class List>
std::string Listed(List* list) {
    std::string text = "{";
    LONG count = 0;
    if (list) list->get_Count(&count);
    for (LONG i = 1; i <= count; ++i) {
        LONG value = -1;
        list->get_Item(i, &value);
        text += (i > 1 ? ", " : "") + std::to_string(value);
    }
    return text + "}";
}

template <class Configuration>
std::string Framings(quor::transport::IPirrow& pirrow, const std::string& key) {
    CComPtr<IFramingList> list;
    if (auto configuration = Instance<Configuration>(pirrow, key)) configuration->GetAvailableFramings(&list.p);
    return Listed(list.p);
}

// The updates of `key` the module has received so far.
int Received(ModulePeer& peer, const std::string& key) {
    int count = 0;
    for (const ModulePeer::Message& message : peer.Messages()) count += message.key == key;
    return count;
}

// The placement the TU-3 node writes: an E3 (43) or an E2 (42) of an SDH line, coupled.
void Place(ApfTestApplication& layer, DbOwner& owner, std::uint8_t mapping) {
    layer.GetAppParam()->RegisterOwner(&owner);
    layer.GetAppParam()->SetReserved(true);
    layer.GetAppParam()->SetCoupled(true);
    layer.GetAppParam()->SetMapping(mapping);
    layer.GetAppParam()->SetStandard(3);
}

// The peer reports LOF present and a spare-bit mask of 0; a client reads both.
bool ReceiveLof(quor::transport::IPirrow& pirrow, ModulePeer& peer, const Print& print) {
    auto statistic = Instance<IE3StatisticRx>(pirrow, kE3Rx + "Statistic");
    if (!statistic) return false;
    DbE3StatisticRx reported(DbObjectIdentifier("E3OhRx", "Statistic"));
    AlarmContainer lof;
    lof.Set(2, 2, 1);
    static_cast<DbData<AlarmContainer>&>(*reported.FindMember(DbDataIdentifier("AlarmLof"))).SetValue(lof);
    static_cast<DbData<std::uint8_t>&>(*reported.FindMember(DbDataIdentifier("SpareBitG751"))).SetValue(1);
    std::vector<char> buffer(4096);
    DbBinaryStream body(buffer.data(), static_cast<std::uint32_t>(buffer.size()));
    reported.Serialize(body);
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(body.GetBuffer());
    const std::vector<std::uint8_t> report(bytes, bytes + body.GetSize());
    peer.SetBody(kE3Statistic, report);
    peer.Send(ModulePeer::Update, kE3Statistic, report);
    EAlarmState state{};
    LONG spare = -1;
    // The update is applied by the database's task: read until it shows, 5 s at the most.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    do {
        CComPtr<IAlarm> alarm;
        if (SUCCEEDED(statistic->GetAlarm(E3AlarmTypeLof, &alarm.p)) && alarm) alarm->get_CurrentState(&state);
        if (static_cast<int>(state) == kPresent) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    } while (std::chrono::steady_clock::now() < until);
    statistic->get_SpareBitG751(&spare);
    print("E3 Statistic after the peer's LOF and a SpareBitG751Mask of 0: GetAlarm(E3AlarmTypeLof) current state " +
          std::to_string(static_cast<int>(state)) + ", SpareBitG751 " + std::to_string(spare));
    return static_cast<int>(state) == kPresent && spare == 0;
}

int Walk(quor::transport::ComPirrow& instrument, ModulePeer& peer, const Print& print) {
    auto& pirrow = static_cast<quor::transport::IPirrow&>(instrument);
    ApfSubAppFactory* factory = instrument.GetApplication()->GetSubAppFactory();
    auto* handler = factory ? Find<TestCaseHandler>(*factory, "TestCaseHandler", 103) : nullptr;
    auto* e3_tx = factory ? Find<TestAppE3TxHost>(*factory, "E3OhTx", 9) : nullptr;
    auto* e3_rx = factory ? Find<TestAppE3RxHost>(*factory, "E3OhRx", 10) : nullptr;
    auto* e2_tx = factory ? Find<TestAppE2TxHost>(*factory, "E2OhTx", 4) : nullptr;
    auto* e2_rx = factory ? Find<TestAppE2RxHost>(*factory, "E2OhRx", 5) : nullptr;
    if (!handler || !e3_tx || !e3_rx || !e2_tx || !e2_rx) {
        print("The factory made no PDH applications");
        return 1;
    }
    DbOwner owner;
    const struct {
        ApfTestApplication* layer;
        const std::string* path;
        std::uint8_t mapping;
    } layers[] = {{e3_tx, &kE3Tx, 43}, {e3_rx, &kE3Rx, 43}, {e2_tx, &kE2Tx, 42}, {e2_rx, &kE2Rx, 42}};
    for (const auto& each : layers) {
        Place(*each.layer, owner, each.mapping);
        each.layer->JoinTestStructure(handler);
        each.layer->Mount(*each.path, 0);
    }
    e3_tx->AddChildApplication(e2_tx);
    e3_rx->AddChildApplication(e2_rx);
    e3_rx->SetCoupledApplication(e3_tx);
    e3_tx->SetCoupledApplication(e3_rx);
    e2_rx->SetCoupledApplication(e2_tx);
    e2_tx->SetCoupledApplication(e2_rx);
    print("Mounted E3OhTx and E3OhRx at the TU-3's E3, E2OhTx and E2OhRx at its E2, both directions coupled");
    print("keys: E3 Tx " + std::to_string(KeyCount(pirrow, kE3Tx, *e3_tx)) + ", E3 Rx " +
          std::to_string(KeyCount(pirrow, kE3Rx, *e3_rx)) + ", E2 Tx " +
          std::to_string(KeyCount(pirrow, kE2Tx, *e2_tx)) + ", E2 Rx " +
          std::to_string(KeyCount(pirrow, kE2Rx, *e2_rx)));
    const std::string e3_framings = Framings<IE3ConfigurationTx>(pirrow, kE3Tx + "Configuration");
    const std::string e2_framings = Framings<IE2ConfigurationTx>(pirrow, kE2Tx + "Configuration");
    print("E3 framings " + e3_framings + " (it carries an E2), E2 framings " + e2_framings);
    CComPtr<IAlarmTypeList> alarms;
    if (auto injection = Instance<IE3Injection>(pirrow, kE3Tx + "Injection"))
        injection->GetAvailableAlarmTypes(&alarms.p);
    const std::string alarm_types = Listed(alarms.p);
    print("E3 alarm types " + alarm_types);

    const int sent_before = Received(peer, "E2OhRx\xA7" "Configuration");
    auto e2_framing = Instance<IE2ConfigurationTx>(pirrow, kE2Tx + "Configuration");
    const HRESULT put = e2_framing ? e2_framing->put_Framing(E2FramingUnframed) : E_POINTER;
    EE2Framing received{};
    if (auto e2_expected = Instance<IE2ConfigurationRx>(pirrow, kE2Rx + "Configuration"))
        e2_expected->get_Framing(&received);
    const int sent = Received(peer, "E2OhRx\xA7" "Configuration") - sent_before;
    print("After Framing 0 on E2OhTx: E2 receive framing " + std::to_string(static_cast<int>(received)) +
          ", the receive record sent " + std::to_string(sent) + " time(s)");

    std::string triggers = "E3 receive SDT triggers:";
    for (unsigned trigger : e3_rx->GetSdtTriggers()->TriggerList().GetValidValues()) {
        char text[16];
        std::snprintf(text, sizeof text, " 0x%X", trigger);
        triggers += text;
    }
    print(triggers + " (the trigger record reached the module " +
          std::to_string(Received(peer, "E3OhRx\xA7SdtTriggers")) + " time(s))");
    const bool lof = ReceiveLof(pirrow, peer, print);

    e3_tx->ClearCoupledApplication();
    e3_rx->ClearCoupledApplication();
    e2_tx->ClearCoupledApplication();
    e2_rx->ClearCoupledApplication();
    e3_tx->RemoveChildApplication(e2_tx);
    e3_rx->RemoveChildApplication(e2_rx);
    for (const auto& each : layers) {
        each.layer->Unmount();
        each.layer->LeaveTestStructure();
        each.layer->GetAppParam()->UnregisterOwner(&owner);
    }
    const bool shown = e3_framings == "{1}" && e2_framings == "{0, 1}" && alarm_types == "{0, 1, 2}";
    return shown && SUCCEEDED(put) && received == E2FramingUnframed && sent == 1 && lof ? 0 : 1;
}

}  // namespace

int RunPdhDemo(const std::string& config, const Print& print) {
    return pirrow_demo::RunOverPeer(config, print, [&](quor::transport::ComPirrow& instrument, ModulePeer& peer) {
        return Walk(instrument, peer, print);
    });
}
