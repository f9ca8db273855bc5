#include "instruments/transport/server/tools/pirrow_paths_demo.h"

#include <chrono>
#include <cstdio>
#include <exception>
#include <thread>
#include <vector>

#include "instruments/transport/database/db_access_lock.h"
#include "instruments/transport/database/db_binary_stream.h"
#include "instruments/transport/framework/com/pirrow_interfaces.h"
#include "instruments/transport/layers/sonet_sdh/high_order_path/test_app_fg_hp_tx_host.h"
#include "instruments/transport/layers/sonet_sdh/high_order_path/test_app_hp_rx_host.h"
#include "instruments/transport/layers/sonet_sdh/low_order_path/test_app_fg_lp_tx_host.h"
#include "instruments/transport/layers/sonet_sdh/low_order_path/test_app_lp_rx_host.h"
#include "instruments/transport/layers/sonet_sdh/path/test_app_fg_tu3_tx_host.h"
#include "instruments/transport/layers/sonet_sdh/path/test_app_tu3_rx_host.h"
#include "instruments/transport/server/tools/pirrow_demo_support.h"
#include "instruments/transport/test_case/host/test_case_interfaces.h"
#include "outside/module_peer/module_peer.h"
#include "outside/module_peer/peer_settings.h"
#include "outside/module_peer/pointer_module.h"
#include "platform/com/ccombstr.h"
#include "platform/com/ccomvariant.h"

namespace {

using pirrow_demo::Find;
using pirrow_demo::Hex;
using pirrow_demo::Instance;
using pirrow_demo::WaitFor;
using pirrow_demo::KeyCount;
using pirrow_demo::Print;
using quor::transport::IPirrow;

constexpr char16_t kConfigurationKey[] = u"/Pirrow/Test[@id='1']/Configuration";
// How long the module takes over a pointer injection.
constexpr auto kInjectionTime = std::chrono::milliseconds(300);
constexpr int kPresent = 2;

std::string Number(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

// A child added one-based at (first, second, third); null when refused.
CComPtr<ITestTreeNodeConfiguration> AddAt(ITestTreeNodeConfiguration& parent, int type, LONG first, LONG second,
                                          LONG third, const Print& print, const char* what) {
    CComPtr<ITestTreeNodeConfiguration> child;
    const HRESULT result = parent.AddChild(static_cast<ETestTreeNodeType>(type), first, second, third, 0, 0, &child.p);
    print(std::string("AddChild ") + what + ": " + Hex(static_cast<unsigned>(result)));
    return SUCCEEDED(result) ? child : CComPtr<ITestTreeNodeConfiguration>();
}

// An STM-16 whose AU-4 #1 carries a TU-12 with an E1 and AU-4 #2 a TU-3
// with an E3, mounted.
bool PlaceLine(IPirrow& pirrow, const Print& print) {
    CComPtr<IDispatch> found;
    CComBSTR key(kConfigurationKey);
    pirrow.GetInterfaceInstance(key, &found.p);
    CComQIPtr<ITestConfiguration> configuration(found.p);
    CComPtr<ITestTreeNodeConfiguration> root;
    CComPtr<ITestTreeNodeConfigurationList> tests;
    CComPtr<IDispatch> item;
    if (!configuration || FAILED(configuration->get_RootTestTreeNode(&root.p)) ||
        FAILED(root->get_ActiveChildren(&tests.p)) || FAILED(tests->get_Item(1, &item.p)))
        return false;
    CComQIPtr<ITestTreeNodeConfiguration> test(item.p);
    auto optical = test ? AddAt(*test, 6, 1, 0, 0, print, "optical at 1") : nullptr;
    auto stm16 = optical ? AddAt(*optical, 7, 1, 0, 0, print, "STM-16 at 1") : nullptr;
    auto first = stm16 ? AddAt(*stm16, 16, 1, 1, 0, print, "AU-4 #1 at (1, 1)") : nullptr;
    auto tu12 = first ? AddAt(*first, 22, 1, 1, 1, print, "TU-12 at (1, 1, 1)") : nullptr;
    auto e1 = tu12 ? AddAt(*tu12, 28, 1, 0, 0, print, "E1 at 1") : nullptr;
    auto second = e1 ? AddAt(*stm16, 16, 1, 2, 0, print, "AU-4 #2 at (1, 2)") : nullptr;
    auto tu3 = second ? AddAt(*second, 20, 1, 0, 0, print, "TU-3 at 1") : nullptr;
    if (!tu3 || !AddAt(*tu3, 26, 1, 0, 0, print, "E3 at 1")) return false;
    print("Mount: " + Hex(static_cast<unsigned>(configuration->Mount())));
    return true;
}

struct Layers {
    TestAppLpRxHost* lp_rx;
    TestAppFgLpTxHost* lp_tx;
    TestAppTu3RxHost* tu3_rx;
    TestAppFgTu3TxHost* tu3_tx;
    TestAppHpRxHost* hp_rx[2];
    TestAppFgHpTxHost* hp_tx[2];
};

bool FindLayers(ApfSubAppFactory& factory, Layers& layers) {
    layers = {Find<TestAppLpRxHost>(factory, "SdhLpRx", 80),
              Find<TestAppFgLpTxHost>(factory, "SdhLpFGTx", 78),
              Find<TestAppTu3RxHost>(factory, "SdhTu3Rx", 77),
              Find<TestAppFgTu3TxHost>(factory, "SdhTu3FGTx", 75),
              {Find<TestAppHpRxHost>(factory, "SdhHpRx", 53), Find<TestAppHpRxHost>(factory, "SdhHpRx_1", 54)},
              {Find<TestAppFgHpTxHost>(factory, "SdhHpFGTx", 31), Find<TestAppFgHpTxHost>(factory, "SdhHpFGTx_1", 32)}};
    return layers.lp_rx && layers.lp_tx && layers.tu3_rx && layers.tu3_tx && layers.hp_rx[0] && layers.hp_rx[1] &&
           layers.hp_tx[0] && layers.hp_tx[1];
}

// The mount path of a layer, as its description holds it.
std::string PathOf(const ApfTestApplication& layer) {
    DbAccessKey key(&layer.GetDbManager());
    return layer.GetDescription();
}

template <class Host>
int Keys(IPirrow& pirrow, const Host& host) {
    return KeyCount(pirrow, PathOf(host), host);
}

template <class Label, class Itf>
LONG LabelOf(Itf* object) {
    Label label{};
    if (object) object->get_PathSignalLabel(&label);
    return static_cast<LONG>(label);
}

template <class Itf, class Key>
LONG ByteOf(Itf* object, Key byte) {
    LONG value = -1;
    if (object) object->GetOhByte(byte, &value);
    return value;
}

double MaximumOf(IBaseObject* object, const char* member) {
    CComVariant value;
    if (!object || FAILED(object->GetMemberMaxValue(CComBSTR(quor::com::to_utf16(member).c_str()), &value)))
        return -1;
    return value.vt == VT_R8 ? value.dblVal : -1;
}

template <class List>
std::size_t CountOf(List* list) {
    LONG count = 0;
    if (list) list->get_Count(&count);
    return static_cast<std::size_t>(count);
}

// The low-order path and the TU-3, each direction.
bool ShowLowerPaths(IPirrow& pirrow, const Layers& layers, const Print& print) {
    const std::string lp_tx = PathOf(*layers.lp_tx), lp_rx = PathOf(*layers.lp_rx);
    const std::string tu3_tx = PathOf(*layers.tu3_tx), tu3_rx = PathOf(*layers.tu3_rx);
    const int keys[] = {Keys(pirrow, *layers.lp_rx), Keys(pirrow, *layers.lp_tx), Keys(pirrow, *layers.tu3_rx),
                        Keys(pirrow, *layers.tu3_tx)};
    print("keys: LP Rx " + std::to_string(keys[0]) + ", LP Tx " + std::to_string(keys[1]) + ", TU-3 Rx " +
          std::to_string(keys[2]) + ", TU-3 Tx " + std::to_string(keys[3]));

    auto lp_injection = Instance<ILopInjection>(pirrow, lp_tx + "Injection");
    auto lp_overhead = Instance<ILowOrderOhInjection>(pirrow, lp_tx + "OhInjection");
    const LONG lp_label = LabelOf<EVtSignalLabelSdh>(lp_overhead.p);
    const LONG v5 = ByteOf(lp_overhead.p, LowOrderOhByteV5);
    const double bip = MaximumOf(lp_injection, "AutomatedErrorRate");
    if (lp_injection) lp_injection->SetErrorType(ErrorGenerationModeAutomated, LopErrorTypeRei);
    const double rei = MaximumOf(lp_injection, "AutomatedErrorRate");
    print("LP Tx label " + std::to_string(lp_label) + ", V5 " + Hex(static_cast<unsigned>(v5), 2) + ", caps BIP " +
          Number(bip) + " REI " + Number(rei));
    const LONG lp_expected = LabelOf<EVtSignalLabelSdh>(Instance<ILopInjectionRx>(pirrow, lp_rx + "Injection").p);
    print("LP Rx expected label " + std::to_string(lp_expected));

    auto tu3_overhead = Instance<ITu3OhInjection>(pirrow, tu3_tx + "OhInjection");
    const LONG c2 = ByteOf(tu3_overhead.p, PathOhByteC2);
    const LONG tu3_label = LabelOf<EPathSignalLabelSdh>(tu3_overhead.p);
    print("TU-3 Tx C2 " + Hex(static_cast<unsigned>(c2), 2) + ", label " + std::to_string(tu3_label));
    auto tu3_expected = Instance<ITu3InjectionRx>(pirrow, tu3_rx + "Injection");
    CComPtr<IPathSignalLabelList> labels;
    if (tu3_expected) tu3_expected->GetAvailablePathSignalLabels(&labels.p);
    const LONG expected_c2 = LabelOf<EPathSignalLabelSdh>(tu3_expected.p);
    print("TU-3 Rx expected C2 " + Hex(static_cast<unsigned>(expected_c2), 2) + ", " +
          std::to_string(CountOf(labels.p)) + " labels");
    return keys[0] == 7 && keys[1] == 2 && keys[2] == 7 && keys[3] == 2 && lp_label == 2 && v5 == 0x04 &&
           lp_expected == 2 && c2 == 0x04 && tu3_label == 4 && expected_c2 == 0x04 && CountOf(labels.p) == 19;
}

// The module reports a valid J2 trace and AIS present; a client reads both.
bool ReceiveLowOrderAis(IPirrow& pirrow, ModulePeer& peer, const Layers& layers, const Print& print) {
    constexpr char kTrace[] = "QUOR J2 TRACE";
    auto statistic = Instance<ILopStatisticRx>(pirrow, PathOf(*layers.lp_rx) + "Statistic");
    if (!statistic) return false;
    DbLpStatisticRx reported(DbObjectIdentifier("SdhLpRx", "Statistic"));
    static_cast<DbData<StringContainer>&>(*reported.FindMember(DbDataIdentifier("Trace"))).SetValue(StringContainer(kTrace));
    static_cast<DbData<bool>&>(*reported.FindMember(DbDataIdentifier("TraceValidityStatus"))).SetValue(true);
    AlarmContainer ais;
    ais.Set(kPresent, kPresent, 1);
    static_cast<DbData<AlarmContainer>&>(*reported.FindMember(DbDataIdentifier("AlarmAis"))).SetValue(ais);
    reported.Validate(false);
    std::vector<char> buffer(4096);
    DbBinaryStream body(buffer.data(), static_cast<std::uint32_t>(buffer.size()));
    reported.Serialize(body);
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(body.GetBuffer());
    const std::vector<std::uint8_t> report(bytes, bytes + body.GetSize());
    const std::string key = "SdhLpRx\xA7Statistic";
    peer.SetBody(key, report);
    peer.Send(ModulePeer::Update, key, report);
    EAlarmState state{};
    std::string trace;
    WaitFor([&] {
        CComPtr<IAlarm> alarm;
        if (SUCCEEDED(statistic->GetAlarm(LopAlarmTypeAis, &alarm.p)) && alarm) alarm->get_CurrentState(&state);
        CComBSTR text;
        statistic->get_Trace(&text.m_str);
        trace = quor::com::to_utf8(std::u16string_view(text.m_str ? text.m_str : u""));
        return static_cast<int>(state) == kPresent && trace == kTrace;
    });
    print("LP Rx after the peer's J2 trace and AIS: Trace \"" + trace + "\", GetAlarm(LopAlarmTypeAis) current state " +
          std::to_string(static_cast<int>(state)));
    return static_cast<int>(state) == kPresent && trace == kTrace;
}

// The two high-order paths: their keys, labels and the B3 maximum.
bool ShowHighOrderPaths(IPirrow& pirrow, const Layers& layers, const Print& print) {
    bool shown = true;
    for (int at = 0; at < 2; ++at) {
        const std::string rx = PathOf(*layers.hp_rx[at]), tx = PathOf(*layers.hp_tx[at]);
        const int rx_keys = Keys(pirrow, *layers.hp_rx[at]), tx_keys = Keys(pirrow, *layers.hp_tx[at]);
        const LONG sent = ByteOf(Instance<IHighOrderOhInjection>(pirrow, tx + "OhInjection").p, PathOhByteC2);
        const LONG expected = LabelOf<EPathSignalLabelSdh>(Instance<IHopInjectionRx>(pirrow, rx + "Injection").p);
        print("AU-4 #" + std::to_string(at + 1) + " (" + layers.hp_rx[at]->GetIdentifier().GetName() + ", " +
              layers.hp_tx[at]->GetIdentifier().GetName() + "): keys " + std::to_string(rx_keys) + " and " +
              std::to_string(tx_keys) + ", transmitted C2 " + Hex(static_cast<unsigned>(sent), 2) + ", expected C2 " +
              Hex(static_cast<unsigned>(expected), 2));
        shown = shown && rx_keys == 8 && tx_keys == 4 && sent == 0x02 && expected == 0x02;
    }
    const double b3 = MaximumOf(Instance<IHopInjection>(pirrow, PathOf(*layers.hp_tx[0]) + "Injection"),
                                "AutomatedErrorRate");
    print("AU-4 #1 B3 maximum through IHopInjection: " + Number(b3));
    return shown && b3 == 4.2e-4;
}

std::int64_t Raw(IPointerAdjustmentStatisticRx& statistic, HRESULT (IPointerAdjustmentStatisticRx::*get)(VARIANT*)) {
    CComVariant value;
    return SUCCEEDED((statistic.*get)(&value)) && value.vt == VT_CY ? value.cyVal.int64 : -1;
}

// The peer's pointer update as a client reads it; then an increment sent.
bool ShowPointer(IPirrow& pirrow, PointerModule& module, const Layers& layers, const Print& print) {
    auto statistic = Instance<IPointerAdjustmentStatisticRx>(pirrow, PathOf(*layers.hp_rx[0]) + "PtrAdjStatistic");
    auto injection = Instance<IPointerAdjustmentInjection>(pirrow, PathOf(*layers.hp_tx[0]) + "PtrAdjInjection");
    if (!statistic || !injection) return false;
    PointerReport report{.pointer = 522};
    report.counters[0] = {.count = 3, .seconds = 2};
    module.Report("SdhHpRx", report);
    LONG pointer = 0, seconds = 0;
    WaitFor([&] { return SUCCEEDED(statistic->get_CurrentPointerValue(&pointer)) && pointer == 522; });
    statistic->get_PointerIncrementSeconds(&seconds);
    const std::int64_t count = Raw(*statistic, &IPointerAdjustmentStatisticRx::get_PointerIncrementCount);
    print("After the peer's pointer update: CurrentPointerValue " + std::to_string(pointer) +
          ", PointerIncrementCount VT_CY " + std::to_string(count) + ", PointerIncrementSeconds " +
          std::to_string(seconds));

    const CComBSTR member(u"PointerIncrementCountValue");
    EObjectState locked{}, released{};
    const HRESULT put = injection->put_PointerIncrementCount(5);
    const HRESULT sent = injection->SendPointerIncrement();
    WaitFor([&] { return module.Sends() == 1; });
    injection->GetMemberState(member, &locked);
    print("PointerIncrementCount = 5 and SendPointerIncrement: " + Hex(static_cast<unsigned>(put)) + ", " +
          Hex(static_cast<unsigned>(sent)) + "; the peer's event " + std::to_string(module.LastSend()) +
          ", GetMemberState " + std::to_string(static_cast<int>(locked)));
    WaitFor([&] {
        injection->GetMemberState(member, &released);
        return module.Done() == 1 && released == ObjectStateEditable;
    });
    print("After the peer reports InjectionInProgress 0: GetMemberState " + std::to_string(static_cast<int>(released)));
    return pointer == 522 && count == 3 && seconds == 2 && SUCCEEDED(put) && SUCCEEDED(sent) &&
           module.LastSend() == 100 && locked == ObjectStateReadOnly && released == ObjectStateEditable;
}

int Walk(quor::transport::ComPirrow& instrument, ModulePeer& peer, PointerModule& module, const Print& print) {
    auto& pirrow = static_cast<IPirrow&>(instrument);
    ApfSubAppFactory* factory = instrument.GetApplication()->GetSubAppFactory();
    Layers layers{};
    if (!factory || !FindLayers(*factory, layers)) {
        print("The factory made no path applications");
        return 1;
    }
    if (!PlaceLine(pirrow, print)) return 1;
    if (!WaitFor([&] { return Keys(pirrow, *layers.hp_tx[1]) == 4 && Keys(pirrow, *layers.lp_rx) == 7; })) {
        print("The paths were not mounted");
        return 1;
    }
    const bool lower = ShowLowerPaths(pirrow, layers, print);
    const bool ais = ReceiveLowOrderAis(pirrow, peer, layers, print);
    const bool higher = ShowHighOrderPaths(pirrow, layers, print);
    const bool pointer = ShowPointer(pirrow, module, layers, print);
    return lower && ais && higher && pointer ? 0 : 1;
}

}  // namespace

int RunPathsDemo(const std::string& config, const Print& print) {
    try {
        ModulePeer peer;
        ApplyModulePeerSettings(peer, config);
        PointerModule module(peer, kInjectionTime);
        print("The module peer listens on " + peer.Address());
        return pirrow_demo::RunInstrument(peer, print, [&](quor::transport::ComPirrow& instrument) {
            return Walk(instrument, peer, module, print);
        });
    } catch (const std::exception& failure) {
        print(std::string("The demonstration failed: ") + failure.what());
        return 1;
    }
}
