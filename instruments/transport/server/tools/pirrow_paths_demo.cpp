/*
 * Builds an STM-16 tree by hand in the instrument's database and compares what its COM interfaces
 * return with fixed values, while a module peer supplies the module's reports. Walk drives it:
 * FindLayers collects the applications, PlaceLine reserves, mounts and links them, four steps read
 * or exchange values, and ClearLine undoes the placement. The steps find their objects by mount
 * path, so they belong between PlaceLine and ClearLine. Values from the peer arrive later, so
 * those steps poll with WaitFor and then judge the last values read.
 */
#include "instruments/transport/server/tools/pirrow_paths_demo.h"

#include <chrono>
#include <cstdio>
#include <exception>
#include <thread>
#include <vector>

#include "instruments/transport/database/db_access_lock.h"
#include "instruments/transport/database/db_binary_stream.h"
#include "instruments/transport/object_model/pirrow_interfaces.h"
#include "instruments/transport/layers/sonet_sdh/high_order_path/test_app_fg_hp_tx_host.h"
#include "instruments/transport/layers/sonet_sdh/high_order_path/test_app_hp_rx_host.h"
#include "instruments/transport/layers/sonet_sdh/low_order_path/test_app_fg_lp_tx_host.h"
#include "instruments/transport/layers/sonet_sdh/low_order_path/test_app_lp_rx_host.h"
#include "instruments/transport/layers/sonet_sdh/path/test_app_fg_tu3_tx_host.h"
#include "instruments/transport/layers/sonet_sdh/path/test_app_tu3_rx_host.h"
#include "instruments/transport/server/tools/pirrow_demo_support.h"
#include "instruments/transport/server/test_case_host/test_case_interfaces.h"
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

// How long the module takes over a pointer injection.
constexpr auto kInjectionTime = std::chrono::milliseconds(300);
// The alarm state written into the AIS report and expected back from get_CurrentState, so one
// number serves both ends.
constexpr int kPresent = 2;

// %g keeps six significant digits and drops trailing zeros, so 0.00089 prints as such where
// std::to_string would give 0.000890. The text is for printing only; the checks compare the
// doubles.
std::string Number(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

// Where the tree's nodes of an STM-16 would mount them: AU-4 #1 with a
// TU-12 and its E1, AU-4 #2 with a TU-3 and its E3.
// The transmit side has its own line.
const std::string kLine = "/Pirrow/Test[@id='1']/Optical[@id='1'][@dir='Rx']/Stm16/";
// Mount paths are joined from these pieces, each ending in a slash: kTxLine, kFirst, the Tu12 step
// and E1/ together name the transmitted E1. Object names such as Injection are later added
// straight after the last slash.
const std::string kTxLine = "/Pirrow/Test[@id='1']/Optical[@id='1'][@dir='Tx']/Stm16/";
const std::string kFirst = "Au4[@c='1'][@b='1'][@a='0']/";
const std::string kSecond = "Au4[@c='1'][@b='2'][@a='0']/";

// Pointers to the factory's applications, not owned here. In e1 and e3 index 0 is the receiver and
// 1 the transmitter, while in hp_rx and hp_tx the index is the AU-4, 0 for #1 and 1 for #2. Once
// FindLayers has returned true, none is null.
struct Layers {
    TestCaseHandler* handler;
    ApfTestApplication* section;
    ApfTestApplication* e1[2];
    ApfTestApplication* e3[2];
    TestAppLpRxHost* lp_rx;
    TestAppFgLpTxHost* lp_tx;
    TestAppTu3RxHost* tu3_rx;
    TestAppFgTu3TxHost* tu3_tx;
    TestAppHpRxHost* hp_rx[2];
    TestAppFgHpTxHost* hp_tx[2];
};

// The initialiser follows the field order of Layers, so a new field has to take the same place in
// both and join the null test below.
bool FindLayers(ApfSubAppFactory& factory, Layers& layers) {
    layers = {Find<TestCaseHandler>(factory, "TestCaseHandler", 103),
              Find<ApfTestApplication>(factory, "SdhMsTx", 0),
              {Find<ApfTestApplication>(factory, "E1OhRx", 0), Find<ApfTestApplication>(factory, "E1OhTx", 0)},
              {Find<ApfTestApplication>(factory, "E3OhRx", 0), Find<ApfTestApplication>(factory, "E3OhTx", 0)},
              Find<TestAppLpRxHost>(factory, "SdhLpRx", 80),
              Find<TestAppFgLpTxHost>(factory, "SdhLpFGTx", 78),
              Find<TestAppTu3RxHost>(factory, "SdhTu3Rx", 77),
              Find<TestAppFgTu3TxHost>(factory, "SdhTu3FGTx", 75),
              {Find<TestAppHpRxHost>(factory, "SdhHpRx", 53), Find<TestAppHpRxHost>(factory, "SdhHpRx_1", 54)},
              {Find<TestAppFgHpTxHost>(factory, "SdhHpFGTx", 31), Find<TestAppFgHpTxHost>(factory, "SdhHpFGTx_1", 32)}};
    // One missing application fails the whole set, as the later steps dereference these pointers
    // without a test.
    return layers.handler && layers.section && layers.e1[0] && layers.e1[1] && layers.e3[0] && layers.e3[1] &&
           layers.lp_rx && layers.lp_tx && layers.tu3_rx && layers.tu3_tx && layers.hp_rx[0] && layers.hp_rx[1] &&
           layers.hp_tx[0] && layers.hp_tx[1];
}

// A layer placed as the tree's node places it: owned here, reserved, its
// Mapping and the SDH Standard.
void Place(ApfTestApplication& layer, DbOwner& owner, std::uint8_t mapping) {
    // One key covers all the changes to this layer and is released on return, before the next
    // layer is placed.
    DbAccessKey key(&layer.GetDbManager());
    layer.GetAppParam()->RegisterOwner(&owner);
    layer.GetAppParam()->SetReserved(true);
    layer.GetAppParam()->SetMapping(mapping);
    layer.GetAppParam()->SetStandard(3);
}

// The child's parent and the parent's list of children are set by separate calls, and ClearLine
// takes both back.
void Relate(ApfTestApplication& parent, ApfTestApplication& child) {
    child.SetParentApplication(&parent);
    parent.AddChildApplication(&child);
}

// The line's applications placed, joined and mounted, parents first, then
// each payload added below its path.
void PlaceLine(const Layers& layers, DbOwner& owner, const Print& print) {
    // Within each branch the parents stand before their children, and the loop below mounts in
    // this order. A new layer needs a row here and an entry in ClearLine's `owned`, and one in
    // `related` if it is linked.
    const struct {
        ApfTestApplication* layer;
        std::string path;
        std::uint8_t mapping;
    } placed[] = {{layers.section, kTxLine, 2},
                  {layers.hp_rx[0], kLine + kFirst, 12},
                  {layers.hp_tx[0], kTxLine + kFirst, 12},
                  {layers.hp_rx[1], kLine + kSecond, 12},
                  {layers.hp_tx[1], kTxLine + kSecond, 12},
                  {layers.lp_rx, kLine + kFirst + "Tu12[@c='1'][@b='1'][@a='1']/", 18},
                  {layers.lp_tx, kTxLine + kFirst + "Tu12[@c='1'][@b='1'][@a='1']/", 18},
                  {layers.tu3_rx, kLine + kSecond + "Tu3[@a='1']/", 16},
                  {layers.tu3_tx, kTxLine + kSecond + "Tu3[@a='1']/", 16},
                  {layers.e1[0], kLine + kFirst + "Tu12[@c='1'][@b='1'][@a='1']/E1/", 41},
                  {layers.e1[1], kTxLine + kFirst + "Tu12[@c='1'][@b='1'][@a='1']/E1/", 41},
                  {layers.e3[0], kLine + kSecond + "Tu3[@a='1']/E3/", 43},
                  {layers.e3[1], kTxLine + kSecond + "Tu3[@a='1']/E3/", 43}};
    // Every layer is reserved and has its Mapping before the first one is mounted.
    for (const auto& each : placed) Place(*each.layer, owner, each.mapping);
    // The section becomes the parent of both transmit paths before they are mounted. Only the
    // child's side is set, so this is not a Relate.
    for (TestAppFgHpTxHost* path : layers.hp_tx) path->SetParentApplication(layers.section);
    for (const auto& each : placed) {
        // The section does not join the test structure and is not mounted; it serves as a reserved
        // parent, and its path in the table goes unused.
        if (each.layer == layers.section) continue;
        each.layer->JoinTestStructure(layers.handler);
        each.layer->Mount(each.path, 0);
    }
    Relate(*layers.hp_rx[0], *layers.lp_rx);
    Relate(*layers.hp_tx[0], *layers.lp_tx);
    Relate(*layers.hp_rx[1], *layers.tu3_rx);
    Relate(*layers.hp_tx[1], *layers.tu3_tx);
    Relate(*layers.lp_rx, *layers.e1[0]);
    Relate(*layers.lp_tx, *layers.e1[1]);
    Relate(*layers.tu3_rx, *layers.e3[0]);
    Relate(*layers.tu3_tx, *layers.e3[1]);
    print("Placed an STM-16 (Standard 3): AU-4 #1 with a TU-12 and an E1, AU-4 #2 with a TU-3 and an E3");
}

// The payloads taken away, every layer unmounted and out of the test, and
// no longer owned here.
void ClearLine(const Layers& layers, DbOwner& owner) {
    // The payload pairs stand first, so an E1 or E3 is unlinked from its path before that path is
    // unlinked from its AU-4.
    const std::pair<ApfTestApplication*, ApfTestApplication*> related[] = {
        {layers.lp_rx, layers.e1[0]},  {layers.lp_tx, layers.e1[1]},  {layers.tu3_rx, layers.e3[0]},
        {layers.tu3_tx, layers.e3[1]}, {layers.hp_rx[0], layers.lp_rx}, {layers.hp_tx[0], layers.lp_tx},
        {layers.hp_rx[1], layers.tu3_rx}, {layers.hp_tx[1], layers.tu3_tx}};
    for (const auto& [parent, child] : related) {
        parent->RemoveChildApplication(child);
        child->ClearParentApplication();
    }
    for (const auto& [parent, child] : related) {
        for (ApfTestApplication* layer : {parent, child}) {
            // A layer can come up twice, as lp_rx does: parent of e1[0] and child of hp_rx[0]. The
            // test keeps a layer that has already left the structure from being unmounted again.
            if (layer->GetTestStructure()) layer->Unmount(), layer->LeaveTestStructure();
        }
    }
    // The section is in no pair above, yet PlaceLine registered the owner with it too, so this
    // list names each placed layer once.
    const std::vector<ApfTestApplication*> owned = {
        layers.section, layers.hp_rx[0], layers.hp_tx[0], layers.hp_rx[1], layers.hp_tx[1], layers.lp_rx, layers.lp_tx,
        layers.tu3_rx,  layers.tu3_tx,   layers.e1[0],    layers.e1[1],    layers.e3[0],    layers.e3[1]};
    for (ApfTestApplication* layer : owned) {
        DbAccessKey key(&layer->GetDbManager());
        layer->GetAppParam()->UnregisterOwner(&owner);
    }
}

// The mount path of a layer, as its description holds it.
std::string PathOf(const ApfTestApplication& layer) {
    // The description is copied into the result while the key is held, so the caller can use the
    // path without one.
    DbAccessKey key(&layer.GetDbManager());
    return layer.GetDescription();
}

template <class Host>
int Keys(IPirrow& pirrow, const Host& host) {
    return KeyCount(pirrow, PathOf(host), host);
}

// The caller names Label and Itf is deduced. A null object gives 0, which none of the expected
// labels equals.
template <class Label, class Itf>
LONG LabelOf(Itf* object) {
    Label label{};
    if (object) object->get_PathSignalLabel(&label);
    return static_cast<LONG>(label);
}

// -1 means that no byte was read. It lies outside 0 to 255, so it cannot be taken for an overhead
// byte.
template <class Itf, class Key>
LONG ByteOf(Itf* object, Key byte) {
    LONG value = -1;
    if (object) object->GetOhByte(byte, &value);
    return value;
}

// A limit is accepted only as a VARIANT holding a double. A null object, a failed call or another
// type gives -1, which none of the expected maxima equals.
double MaximumOf(IBaseObject* object, const char* member) {
    CComVariant value;
    if (!object || FAILED(object->GetMemberMaxValue(CComBSTR(quor::com::to_utf16(member).c_str()), &value)))
        return -1;
    return value.vt == VT_R8 ? value.dblVal : -1;
}

// A missing list counts as 0, so it fails the comparison with 19 labels instead of being
// dereferenced.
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
    // The maximum follows the error type selected at the time, so the BIP limit is read before
    // SetErrorType selects REI and the REI limit after it.
    const double bip = MaximumOf(lp_injection, "AutomatedErrorRate");
    if (lp_injection) lp_injection->SetErrorType(ErrorGenerationModeAutomated, LopErrorTypeRei);
    const double rei = MaximumOf(lp_injection, "AutomatedErrorRate");
    print("LP Tx label " + std::to_string(lp_label) + ", V5 " + Hex(static_cast<unsigned>(v5), 2) + ", caps BIP " +
          Number(bip) + " REI " + Number(rei));
    // The temporary from Instance lives to the end of the statement, so the raw pointer taken from
    // it stays valid during the call.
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
    // The doubles are compared exactly, so the layer has to return the same values as these
    // literals. Label 2 and V5 0x04 agree because the signal label sits one bit up in V5: 2 << 1
    // is 4. C2 is all label, so label 4 is 0x04 there.
    return keys[0] == 7 && keys[1] == 2 && keys[2] == 7 && keys[3] == 2 && lp_label == 2 && v5 == 0x04 &&
           bip == 0.0017 && rei == 0.00089 && lp_expected == 2 && c2 == 0x04 && tu3_label == 4 && expected_c2 == 0x04 &&
           CountOf(labels.p) == 19;
}

// The module reports a valid J2 trace and AIS present; a client reads both.
bool ReceiveLowOrderAis(IPirrow& pirrow, ModulePeer& peer, const Layers& layers, const Print& print) {
    constexpr char kTrace[] = "QUOR J2 TRACE";
    auto statistic = Instance<ILopStatisticRx>(pirrow, PathOf(*layers.lp_rx) + "Statistic");
    if (!statistic) return false;
    // The report is filled and serialized through the database's own class for this object. The
    // casts below have to match each member's type, as static_cast does not check it.
    DbLpStatisticRx reported(DbObjectIdentifier("SdhLpRx", "Statistic"));
    static_cast<DbData<StringContainer>&>(*reported.FindMember(DbDataIdentifier("Trace")))
        .SetValue(StringContainer(kTrace));
    static_cast<DbData<bool>&>(*reported.FindMember(DbDataIdentifier("TraceValidityStatus"))).SetValue(true);
    AlarmContainer ais;
    ais.Set(kPresent, kPresent, 1);
    static_cast<DbData<AlarmContainer>&>(*reported.FindMember(DbDataIdentifier("AlarmAis"))).SetValue(ais);
    reported.Validate(false);
    std::vector<char> buffer(4096);
    DbBinaryStream body(buffer.data(), static_cast<std::uint32_t>(buffer.size()));
    reported.Serialize(body);
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(body.GetBuffer());
    // Only the bytes written are sent, not the whole 4096-byte buffer.
    const std::vector<std::uint8_t> report(bytes, bytes + body.GetSize());
    // The escape ends at the S, which is no hex digit. A name starting with A to F would need the
    // literal split after \xA7.
    const std::string key = "SdhLpRx\xA7Statistic";
    peer.SetBody(key, report);
    peer.Send(ModulePeer::Update, key, report);
    EAlarmState state{};
    std::string trace;
    WaitFor([&] {
        // The alarm pointer and the text are declared inside the lambda so that each poll starts
        // with empty ones; handing over a filled one would leak what it held.
        CComPtr<IAlarm> alarm;
        if (SUCCEEDED(statistic->GetAlarm(LopAlarmTypeAis, &alarm.p)) && alarm) alarm->get_CurrentState(&state);
        CComBSTR text;
        statistic->get_Trace(&text.m_str);
        trace = quor::com::to_utf8(std::u16string_view(text.m_str ? text.m_str : u""));
        return static_cast<int>(state) == kPresent && trace == kTrace;
    });
    print("LP Rx after the peer's J2 trace and AIS: Trace \"" + trace + "\", GetAlarm(LopAlarmTypeAis) current state " +
          std::to_string(static_cast<int>(state)));
    // The values of the last poll decide, so a wait that ends without them gives false.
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
        // The result is gathered rather than returned early, so both AU-4s are printed even when
        // the first one differs.
        shown = shown && rx_keys == 8 && tx_keys == 4 && sent == 0x02 && expected == 0x02;
    }
    const double b3 = MaximumOf(Instance<IHopInjection>(pirrow, PathOf(*layers.hp_tx[0]) + "Injection"),
                                "AutomatedErrorRate");
    print("AU-4 #1 B3 maximum through IHopInjection: " + Number(b3));
    return shown && b3 == 4.2e-4;
}

// A currency value is an integer scaled by 10000, but the counter is taken from the raw int64, so
// a count of 3 reads as 3. A failed call or another type gives -1.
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
    // SdhHpRx is the name under which FindLayers looked up hp_rx[0], whose statistic is read here;
    // the second AU-4's receiver is SdhHpRx_1.
    module.Report("SdhHpRx", report);
    LONG pointer = 0, seconds = 0;
    // Only the pointer is polled. The count and the seconds belong to the same report, so they are
    // read once after 522 has shown up.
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
    // The lock has to be read while the injection runs. The module takes kInjectionTime, 300 ms,
    // so the state is fetched as soon as the peer has seen the send; much later it would be
    // editable again.
    WaitFor([&] { return module.Sends() == 1; });
    injection->GetMemberState(member, &locked);
    print("PointerIncrementCount = 5 and SendPointerIncrement: " + Hex(static_cast<unsigned>(put)) + ", " +
          Hex(static_cast<unsigned>(sent)) + "; the peer's event " + std::to_string(module.LastSend()) +
          ", GetMemberState " + std::to_string(static_cast<int>(locked)));
    // The module finishing and the instrument applying its report are separate events, so both are
    // awaited.
    WaitFor([&] {
        injection->GetMemberState(member, &released);
        return module.Done() == 1 && static_cast<std::uint32_t>(released) == ObjectStateEditable;
    });
    print("After the peer reports InjectionInProgress 0: GetMemberState " + std::to_string(static_cast<int>(released)));
    return pointer == 522 && count == 3 && seconds == 2 && SUCCEEDED(put) && SUCCEEDED(sent) &&
           module.LastSend() == 100 && static_cast<std::uint32_t>(locked) == ObjectStateReadOnly &&
           static_cast<std::uint32_t>(released) == ObjectStateEditable;
}

int Walk(quor::transport::ComPirrow& instrument, ModulePeer& peer, PointerModule& module, const Print& print) {
    auto& pirrow = static_cast<IPirrow&>(instrument);
    ApfSubAppFactory* factory = instrument.GetApplication()->GetSubAppFactory();
    Layers layers{};
    // Nothing has been placed yet, so there is nothing to clear.
    if (!factory || !FindLayers(*factory, layers)) {
        print("The factory made no path applications");
        return 1;
    }
    // PlaceLine registers the address of this local with every placed layer, so ClearLine has to
    // run before it goes out of scope.
    DbOwner owner;
    PlaceLine(layers, owner, print);
    // Each result is kept in a variable instead of chained with &&, so a failed part skips neither
    // the later ones nor ClearLine.
    const bool lower = ShowLowerPaths(pirrow, layers, print);
    const bool ais = ReceiveLowOrderAis(pirrow, peer, layers, print);
    const bool higher = ShowHighOrderPaths(pirrow, layers, print);
    const bool pointer = ShowPointer(pirrow, module, layers, print);
    ClearLine(layers, owner);
    return lower && ais && higher && pointer ? 0 : 1;
}

}  // namespace

int RunPathsDemo(const std::string& config, const Print& print) {
    try {
        ModulePeer peer;
        ApplyModulePeerSettings(peer, config);
        // Declared after the peer it works on, so it is destroyed first.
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
