/*
 * Mounts E3, E2, DS3 and E4 applications, reads and sets them as a client would, takes them down
 * and turns the findings into 0 or 1. Walk finds them in the instrument's factory and couples the
 * E3 and E2 pairs, which stay mounted while WalkDs3AndE4 puts the E3 below an E4. Client access
 * goes through interfaces looked up by the path constants, while Report plays the module's side by
 * sending a whole record. The results are compared with fixed lists and numbers, so a change in
 * what a layer offers has to be matched here. Teardown mirrors the setup in reverse.
 */
#include "instruments/transport/server/tools/pirrow_pdh_demo.h"

#include <chrono>
#include <thread>
#include <vector>

#include "instruments/transport/database/db_binary_stream.h"
#include "instruments/transport/database/db_owner.h"
#include "instruments/transport/layers/pdh/ds3/test_app_ds3_rx_host.h"
#include "instruments/transport/layers/pdh/ds3/test_app_ds3_tx_host.h"
#include "instruments/transport/layers/pdh/e2/test_app_e2_rx_host.h"
#include "instruments/transport/layers/pdh/e2/test_app_e2_tx_host.h"
#include "instruments/transport/layers/pdh/e3/test_app_e3_rx_host.h"
#include "instruments/transport/layers/pdh/e3/test_app_e3_tx_host.h"
#include "instruments/transport/layers/pdh/e4/test_app_e4_rx_host.h"
#include "instruments/transport/layers/pdh/e4/test_app_e4_tx_host.h"
#include "instruments/transport/server/tools/pirrow_demo_support.h"
#include "instruments/transport/server/tools/pirrow_pdh_tributaries.h"
#include "instruments/transport/test_case/handler/test_case_handler.h"
#include "outside/module_peer/module_peer.h"

namespace {

using pirrow_demo::Find;
using pirrow_demo::Instance;
using pirrow_demo::KeyCount;
using pirrow_demo::Listed;
using pirrow_demo::Place;
using pirrow_demo::Print;
using pirrow_demo::Received;

// The PDH applications sit where the test tree's nodes would put them in
// an STM-16: an AU-4 carrying an E4, its E3 and the E3's E2, and an AU-3
// carrying a DS3 with a DS1.
const std::string kLineRx = "/Pirrow/Test[@id='1']/Optical[@id='1'][@dir='Rx']/Stm16/";
const std::string kLineTx = "/Pirrow/Test[@id='1']/Optical[@id='1'][@dir='Tx']/Stm16/";
// Each path extends an earlier one, so a parent has to be defined above its children: kE2Tx ends
// in Au4[@id='1']/E4/E3[@timeslot='1']/E2[@timeslot='1']/. The closing slash stays because callers
// append "Configuration", "Injection" or "Statistic" directly.
const std::string kE4Rx = kLineRx + "Au4[@id='1']/E4/";
const std::string kE4Tx = kLineTx + "Au4[@id='1']/E4/";
const std::string kE3Rx = kE4Rx + "E3[@timeslot='1']/";
const std::string kE3Tx = kE4Tx + "E3[@timeslot='1']/";
const std::string kE2Rx = kE3Rx + "E2[@timeslot='1']/";
const std::string kE2Tx = kE3Tx + "E2[@timeslot='1']/";
const std::string kDs3Rx = kLineRx + "Au3[@id='1']/Ds3/";
const std::string kDs3Tx = kLineTx + "Au3[@id='1']/Ds3/";
// The peer's key joins the two parts of the record's DbObjectIdentifier, here "E3OhRx" and
// "Statistic", with the byte 0xA7. The escape ends at the S, which is not a hex digit.
constexpr char kE3Statistic[] = "E3OhRx\xA7Statistic";
constexpr char kE4Statistic[] = "E4OhRx\xA7Statistic";
// The current state of an alarm that is present (EAlarmState).
constexpr int kPresent = 2;

// Configuration may be any interface with a GetAvailableFramings that fills an IFramingList. When
// no object answers at the key the list stays null, and Listed is handed that null. Callers
// compare the text exactly, as with "{1, 2}" for a DS3.
template <class Configuration>
std::string Framings(quor::transport::IPirrow& pirrow, const std::string& key) {
    CComPtr<IFramingList> list;
    if (auto configuration = Instance<Configuration>(pirrow, key)) configuration->GetAvailableFramings(&list.p);
    return Listed(list.p);
}

// T has to be the exact value type of the member, because the static_cast is not checked at run
// time. That is why callers write SetMember<std::uint8_t> for the spare bits: a plain 5 would
// deduce int. The name must be one the record has, since the result of FindMember is dereferenced
// at once.
template <class T>
void SetMember(DbObject& record, const char* name, const T& value) {
    static_cast<DbData<T>&>(*record.FindMember(DbDataIdentifier(name))).SetValue(value);
}

// The peer sends `record` as its update of `key`, and answers with it from then on.
void Report(ModulePeer& peer, const std::string& key, DbObject& record) {
    std::vector<char> buffer(4096);
    DbBinaryStream body(buffer.data(), static_cast<std::uint32_t>(buffer.size()));
    record.Serialize(body);
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(body.GetBuffer());
    // Copies only the bytes the stream reports as written, so the body has the record's length and
    // not the buffer's 4096.
    const std::vector<std::uint8_t> report(bytes, bytes + body.GetSize());
    // The body is stored before the update goes out, so a read that the update sets off already
    // gets the new record.
    peer.SetBody(key, report);
    peer.Send(ModulePeer::Update, key, report);
}

// Reads until `shown` says the update is there, 5 s at the most: the
// database's task applies it.
template <class Read>
void ReadUntil(Read&& shown) {
    // The steady clock keeps the limit independent of changes to the system time. `shown` runs at
    // least once, and after a timeout the function simply returns, so callers have to check the
    // values they read.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!shown() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

// The peer reports LOF present and a spare-bit mask of 0; a client reads both.
bool ReceiveLof(quor::transport::IPirrow& pirrow, ModulePeer& peer, const Print& print) {
    auto statistic = Instance<IE3StatisticRx>(pirrow, kE3Rx + "Statistic");
    if (!statistic) return false;
    DbE3StatisticRx reported(DbObjectIdentifier("E3OhRx", "Statistic"));
    AlarmContainer lof;
    lof.Set(2, 2, 1);
    SetMember(reported, "AlarmLof", lof);
    // The bit is reported as 1 and the mask is left as the record was built, 0 by the message
    // below, so the client is expected to read 1 & 0 = 0.
    SetMember<std::uint8_t>(reported, "SpareBitG751", 1);
    Report(peer, kE3Statistic, reported);
    EAlarmState state{};
    // Starts at -1 so that a failed read cannot pass for the expected 0.
    LONG spare = -1;
    // The alarm pointer lives inside the lambda because writing through `.p` releases nothing: one
    // pointer reused over the polls would lose a reference each time. `state` lives outside, as
    // the message and the result need its last value.
    ReadUntil([&] {
        CComPtr<IAlarm> alarm;
        if (SUCCEEDED(statistic->GetAlarm(E3AlarmTypeLof, &alarm.p)) && alarm) alarm->get_CurrentState(&state);
        return static_cast<int>(state) == kPresent;
    });
    // Alarm and spare bit came in the same record, so the wait for the alarm serves this read too.
    statistic->get_SpareBitG751(&spare);
    print("E3 Statistic after the peer's LOF and a SpareBitG751Mask of 0: GetAlarm(E3AlarmTypeLof) current state " +
          std::to_string(static_cast<int>(state)) + ", SpareBitG751 " + std::to_string(spare));
    return static_cast<int>(state) == kPresent && spare == 0;
}

// Each value brings its own leading space, so the text goes straight after a colon or a brace, and
// an empty list gives an empty string. A 32-bit value takes at most 12 characters with the
// terminator, which fits in 16.
std::string Hex(const std::vector<unsigned>& values) {
    std::string text;
    for (unsigned value : values) {
        char item[16];
        std::snprintf(item, sizeof item, " 0x%X", value);
        text += item;
    }
    return text;
}

// What a client sees of a DS3 transmitter carrying a DS1: the framings, the
// error types in C-bit parity, then in M13 with the rate's new maximum and
// the coupled receive framing.
bool ShowDs3(quor::transport::IPirrow& pirrow, const Print& print) {
    auto configuration = Instance<IDs3ConfigurationTx>(pirrow, kDs3Tx + "Configuration");
    auto injection = Instance<IDs3Injection>(pirrow, kDs3Tx + "Injection");
    if (!configuration || !injection) return false;
    // Asks the injection object afresh at each call, so the same object shows the list before and
    // after the framing changes.
    const auto errors = [&] {
        CComPtr<IErrorTypeList> list;
        injection->GetAvailableErrorTypes(ErrorGenerationModeAutomated, &list.p);
        return Listed(list.p);
    };
    const std::string framings = Framings<IDs3ConfigurationTx>(pirrow, kDs3Tx + "Configuration");
    const std::string c_bit = errors();
    print("DS3 transmit framings " + framings + " (it carries a DS1), error types in C-bit parity " + c_bit);
    const HRESULT put = configuration->put_Framing(Ds3FramingM13);
    CComVariant maximum;
    // Read only after the framing is M13, because the expected maximum of 0.01 belongs to that
    // framing.
    injection->GetMemberMaxValue(CComBSTR(u"AutomatedErrorRate"), &maximum);
    EDs3Framing received{};
    // Nothing here writes the receiver's framing, so finding M13 on it shows that the coupling
    // carried the transmitter's setting over.
    if (auto expected = Instance<IDs3ConfigurationRx>(pirrow, kDs3Rx + "Configuration")) expected->get_Framing(&received);
    std::ostringstream rate;
    rate << maximum.dblVal;
    const std::string m13 = errors();
    print("After Framing 1 on Ds3OhTx: error types " + m13 + ", AutomatedErrorRate maximum " + rate.str() +
          ", DS3 receive framing " + std::to_string(static_cast<int>(received)));
    // The comparison with 0.01 is exact: the maximum has to be that very double, not a value near
    // it.
    return framings == "{1, 2}" && c_bit == "{0, 1, 2, 3}" && SUCCEEDED(put) && m13 == "{1, 2}" &&
           maximum.dblVal == 0.01 && received == Ds3FramingM13;
}

// The E4 carrying the E3: its framings, the spare bits the peer reports
// through their mask, and its triggers, as offered and as the peer got them.
bool ShowE4(quor::transport::IPirrow& pirrow, ModulePeer& peer, const Print& print, TestAppE4RxHost& rx) {
    const std::string framings = Framings<IE4ConfigurationTx>(pirrow, kE4Tx + "Configuration");
    print("E4 framings " + framings + " (it carries an E3)");
    auto statistic = Instance<IE4StatisticRx>(pirrow, kE4Rx + "Statistic");
    if (!statistic) return false;
    DbE4StatisticRx reported(DbObjectIdentifier("E4OhRx", "Statistic"));
    SetMember<std::uint8_t>(reported, "SpareBitG751", 5);
    // The client should see only the bits the mask lets through: 5 is 101 and 3 is 011 in binary,
    // which leaves 001, so SpareBitG751 reads 1.
    SetMember<std::uint8_t>(reported, "SpareBitG751Mask", 3);
    Report(peer, kE4Statistic, reported);
    LONG mask = -1, spare = -1;
    // Waits on the mask, whose arrival shows that the record was applied; the masked bit is read
    // afterwards.
    ReadUntil([&] { return SUCCEEDED(statistic->get_SpareBitG751Mask(&mask)) && mask == 3; });
    statistic->get_SpareBitG751(&spare);
    print("E4 Statistic after the peer's SpareBitG751 5 with a mask of 3: SpareBitG751 " + std::to_string(spare));

    // Each matching message is decoded into the same record, so the last one sent is what gets
    // printed. The count and this list are only shown; the result rests on the triggers the
    // application offers.
    DbSdtTriggers received(DbObjectIdentifier("E4OhRx", "SdtTriggers"));
    int sent = 0;
    for (const ModulePeer::Message& message : peer.Messages()) {
        if (message.key != "E4OhRx\xA7SdtTriggers" || message.body.empty()) continue;
        // The messages are const and the stream is given a writable pointer, so it works on a
        // copy.
        std::vector<std::uint8_t> body = message.body;
        DbBinaryStream stream(body.data(), static_cast<std::uint32_t>(body.size()));
        received.Deserialize(stream);
        ++sent;
    }
    const auto& offered = rx.GetSdtTriggers()->TriggerList().GetValidValues();
    const std::vector<unsigned> triggers(offered.begin(), offered.end());
    print("E4 receive SDT triggers:" + Hex(triggers) + "; the trigger record as the peer received it (" +
          std::to_string(sent) + " time(s)): TriggerList {" + Hex(received.TriggerList().GetValue().GetList()) + " }");
    return framings == "{1}" && spare == 1 && triggers == std::vector<unsigned>{0x101000, 0x101001, 0x101002, 0x102000};
}

// The DS3 of an AU-3 carrying a DS1, and the E4 of the AU-4 carrying the
// E3 already placed, both directions coupled; taken down again after.
bool WalkDs3AndE4(quor::transport::IPirrow& pirrow, ApfSubAppFactory& factory, TestCaseHandler& handler,
                  ModulePeer& peer, const Print& print, ApfTestApplication& e3_tx, ApfTestApplication& e3_rx) {
    auto* ds3_tx = Find<TestAppDs3TxHost>(factory, "Ds3OhTx", 11);
    auto* ds3_rx = Find<TestAppDs3RxHost>(factory, "Ds3OhRx", 12);
    auto* e4_tx = Find<TestAppE4TxHost>(factory, "E4OhTx", 14);
    auto* e4_rx = Find<TestAppE4RxHost>(factory, "E4OhRx", 15);
    auto* ds1_tx = Find<ApfTestApplication>(factory, "Ds1OhTx", 6);
    auto* ds1_rx = Find<ApfTestApplication>(factory, "Ds1OhRx", 7);
    // Checked before anything is placed, so this return has nothing to undo. The DS1s' parameters
    // are checked as well because the teardown dereferences them.
    if (!ds3_tx || !ds3_rx || !e4_tx || !e4_rx || !ds1_tx || !ds1_rx || !ds1_tx->GetAppParam() ||
        !ds1_rx->GetAppParam()) {
        print("The factory made no DS3 or E4 applications");
        return false;
    }
    // A local registered with the applications' parameters, so the UnregisterOwner calls have to
    // run before this function returns.
    DbOwner owner;
    // The DS1s serve only as children of the DS3s: they are placed with Mapping 39 but neither
    // joined to the test structure nor mounted.
    for (ApfTestApplication* ds1 : {ds1_tx, ds1_rx}) Place(*ds1, owner, 39);
    // One row for each direction of a layer: `child` is what it carries in that direction, `twin`
    // the same layer in the other direction.
    const struct {
        ApfTestApplication* layer;
        const std::string* path;
        std::uint8_t mapping;
        ApfTestApplication* child;
        ApfTestApplication* twin;
    } layers[] = {{ds3_tx, &kDs3Tx, 40, ds1_tx, ds3_rx},
                  {ds3_rx, &kDs3Rx, 40, ds1_rx, ds3_tx},
                  {e4_tx, &kE4Tx, 44, &e3_tx, e4_rx},
                  {e4_rx, &kE4Rx, 44, &e3_rx, e4_tx}};
    for (const auto& each : layers) {
        Place(*each.layer, owner, each.mapping);
        each.layer->JoinTestStructure(&handler);
        each.layer->Mount(*each.path, 0);
        each.layer->AddChildApplication(each.child);
    }
    // Coupling needs a loop of its own: the twin of the first row, ds3_rx, is placed and mounted
    // only in the second pass of the loop above.
    for (const auto& each : layers) each.layer->SetCoupledApplication(each.twin);
    print("Mounted Ds3OhTx and Ds3OhRx at an AU-3's DS3 carrying a DS1, E4OhTx and E4OhRx at the AU-4's E4 "
          "carrying the E3, both directions coupled");
    print("keys: DS3 Tx " + std::to_string(KeyCount(pirrow, kDs3Tx, *ds3_tx)) + ", DS3 Rx " +
          std::to_string(KeyCount(pirrow, kDs3Rx, *ds3_rx)) + ", E4 Tx " +
          std::to_string(KeyCount(pirrow, kE4Tx, *e4_tx)) + ", E4 Rx " +
          std::to_string(KeyCount(pirrow, kE4Rx, *e4_rx)));
    // Both results are kept in variables, so a failed DS3 check neither skips the E4 nor the
    // teardown below.
    const bool ds3 = ShowDs3(pirrow, print);
    const bool e4 = ShowE4(pirrow, peer, print, *e4_rx);
    // Undoes the setup step by step in reverse: coupling, child, mount, test structure, owner. The
    // E3s lose their E4 parent here but stay mounted for Walk to take down.
    for (const auto& each : layers) {
        each.layer->ClearCoupledApplication();
        each.layer->RemoveChildApplication(each.child);
        each.layer->Unmount();
        each.layer->LeaveTestStructure();
        each.layer->GetAppParam()->UnregisterOwner(&owner);
    }
    // Placing was the only step done for the DS1s, so this is the only one to undo.
    // WalkPdhTributaries later looks up the same names and ids, 6 and 7.
    for (ApfTestApplication* ds1 : {ds1_tx, ds1_rx}) ds1->GetAppParam()->UnregisterOwner(&owner);
    return ds3 && e4;
}

int Walk(quor::transport::ComPirrow& instrument, ModulePeer& peer, const Print& print) {
    auto& pirrow = static_cast<quor::transport::IPirrow&>(instrument);
    ApfSubAppFactory* factory = instrument.GetApplication()->GetSubAppFactory();
    // Without a factory every pointer is null, so the one check below covers a missing factory and
    // a missing application alike.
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
    // Children and couplings are set once all four layers are mounted, transmit with transmit and
    // receive with receive. The E3's framing list of {1} is expected with the E2 below it.
    e3_tx->AddChildApplication(e2_tx);
    e3_rx->AddChildApplication(e2_rx);
    e3_rx->SetCoupledApplication(e3_tx);
    e3_tx->SetCoupledApplication(e3_rx);
    e2_rx->SetCoupledApplication(e2_tx);
    e2_tx->SetCoupledApplication(e2_rx);
    print("Mounted E3OhTx and E3OhRx at the E4's E3, E2OhTx and E2OhRx at its E2, both directions coupled");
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

    // The count taken before the change is subtracted afterwards, so only records caused by
    // put_Framing are counted. The literal is split because C is a hex digit and would otherwise
    // be read as part of the escape.
    const int sent_before = Received(peer, "E2OhRx\xA7" "Configuration");
    auto e2_framing = Instance<IE2ConfigurationTx>(pirrow, kE2Tx + "Configuration");
    // E_POINTER stands in when there is no interface, so the SUCCEEDED test at the end fails
    // without a separate branch.
    const HRESULT put = e2_framing ? e2_framing->put_Framing(E2FramingUnframed) : E_POINTER;
    EE2Framing received{};
    if (auto e2_expected = Instance<IE2ConfigurationRx>(pirrow, kE2Rx + "Configuration"))
        e2_expected->get_Framing(&received);
    // The result needs exactly one new record as well as the framing: Unframed is 0, which is also
    // what `received` starts with, so the count is what shows that the change reached the
    // receiver.
    const int sent = Received(peer, "E2OhRx\xA7" "Configuration") - sent_before;
    print("After Framing 0 on E2OhTx: E2 receive framing " + std::to_string(static_cast<int>(received)) +
          ", the receive record sent " + std::to_string(sent) + " time(s)");

    const auto& e3_triggers = e3_rx->GetSdtTriggers()->TriggerList().GetValidValues();
    print("E3 receive SDT triggers:" + Hex({e3_triggers.begin(), e3_triggers.end()}) +
          " (the trigger record reached the module " +
          std::to_string(Received(peer, "E3OhRx\xA7SdtTriggers")) + " time(s))");
    // The three parts run in turn whatever the earlier ones returned, so the teardown is reached
    // after a failure too. The E3s have to be still mounted here, as WalkDs3AndE4 makes them the
    // E4s' children.
    const bool lof = ReceiveLof(pirrow, peer, print);
    const bool ds3_e4 = WalkDs3AndE4(pirrow, *factory, *handler, peer, print, *e3_tx, *e3_rx);
    const bool tributaries = WalkPdhTributaries(pirrow, *factory, *handler, peer, print) == 0;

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
    // Gives 0 only when the lists, the framing change and all three parts agree; the key counts
    // and the E3 triggers are printed but not judged.
    return shown && SUCCEEDED(put) && received == E2FramingUnframed && sent == 1 && lof && ds3_e4 && tributaries ? 0
                                                                                                               : 1;
}

}  // namespace

int RunPdhDemo(const std::string& config, const Print& print) {
    return pirrow_demo::RunOverPeer(config, print, [&](quor::transport::ComPirrow& instrument, ModulePeer& peer) {
        return Walk(instrument, peer, print);
    });
}
