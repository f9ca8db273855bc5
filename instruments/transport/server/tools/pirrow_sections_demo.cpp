/*
 * Mounts the four regenerator and multiplex section applications by hand and exercises them
 * through COM. RunSectionsDemo sets up the peer with its error performance module and passes both
 * to Walk. Walk finds the applications in the factory, places and mounts them, and then checks
 * three things: a J0 trace and LOF second reported by the peer, the K1 and K2 bytes that
 * SetLinearAps produces, and the G.829 counts for a played sequence of seconds. Results are
 * gathered and judged together at the end, so that the applications are taken down after a failed
 * check too.
 */
#include "instruments/transport/server/tools/pirrow_sections_demo.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

#include "instruments/transport/database/db_binary_stream.h"
#include "instruments/transport/database/db_owner.h"
#include "instruments/transport/application/apf_sub_app_factory.h"
#include "instruments/transport/layers/sonet_sdh/section/test_app_ms_rx_host.h"
#include "instruments/transport/layers/sonet_sdh/section/test_app_ms_tx_host.h"
#include "instruments/transport/layers/sonet_sdh/section/test_app_rs_rx_host.h"
#include "instruments/transport/layers/sonet_sdh/section/test_app_rs_tx_host.h"
#include "instruments/transport/server/com_pirrow.h"
#include "instruments/transport/server/tools/pirrow_demo_support.h"
#include "instruments/transport/layers/epms/epms_interfaces.h"
#include "instruments/transport/test_case/handler/test_case_handler.h"
#include "outside/module_peer/epms_module.h"
#include "outside/module_peer/module_peer.h"
#include "outside/module_peer/peer_settings.h"
#include "platform/com/ccombstr.h"
#include "platform/com/connection_point.h"

namespace {

using pirrow_demo::Find;
using pirrow_demo::Instance;
using pirrow_demo::KeyCount;
using pirrow_demo::Print;

// Until the line nodes of the test tree mount them, the section
// applications sit where an STM-16 port's would.
const std::string kRxPath = "/Pirrow/Test[@id='1']/Optical[@id='1'][@dir='Rx']/Stm16/";
const std::string kTxPath = "/Pirrow/Test[@id='1']/Optical[@id='1'][@dir='Tx']/Stm16/";
// A hex escape takes in every hex digit that follows it. These literals work because M, G, n and R
// are not hex digits; a name beginning with A to F after a separator would need the literal split.
constexpr char kNearG829[] = "SdhMsRx\xA7MsEpmsStatistic\xB6G829Ism\xB6near";
constexpr char kRsStatistic[] = "SdhRsRx\xA7RsStatistic";

// Pads to two digits but does not cut: a value left at -1 prints as 0xFFFFFFFF, which marks a byte
// that was not read.
std::string Hex(unsigned value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%02X", value);
    return text;
}

// The line's placement, given by the one who places it (the tree's node,
// here the demonstration): Mapping 2 (STM-16), Standard 3 (SDH).
void Place(ApfTestApplication& layer, DbOwner& owner) {
    // The owner's address is registered here, so the owner must outlive the placement; Walk
    // unregisters it from each layer before its local DbOwner goes away.
    layer.GetAppParam()->RegisterOwner(&owner);
    layer.GetAppParam()->SetReserved(true);
    layer.GetAppParam()->SetMapping(2);
    layer.GetAppParam()->SetStandard(3);
}

// The peer reports a received J0 trace and one second of LOF on the
// regenerator section; a client reads both.
bool ReceiveJ0AndLof(quor::transport::IPirrow& pirrow, ModulePeer& peer, const Print& print) {
    auto statistic = Instance<IRegeneratorSectionStatisticRx>(pirrow, kRxPath + "RsStatistic");
    if (!statistic) return false;
    // A local copy of the record serves just to produce the bytes the peer sends. The casts below
    // are unchecked, so each name must be a member of RsStatistic holding exactly the data type it
    // is cast to.
    DbRsStatisticRx reported(DbObjectIdentifier("SdhRsRx", "RsStatistic"));
    auto& trace = static_cast<DbData<StringContainer>&>(*reported.FindMember(DbDataIdentifier("Trace")));
    trace.SetValue(StringContainer("QUOR J0 RX"));
    static_cast<DbData<bool>&>(*reported.FindMember(DbDataIdentifier("TraceValidityStatus"))).SetValue(true);
    AlarmContainer lof;
    lof.Set(1, 1, 1);
    static_cast<DbData<AlarmContainer>&>(*reported.FindMember(DbDataIdentifier("AlarmLof"))).SetValue(lof);
    std::vector<char> buffer(4096);
    DbBinaryStream body(buffer.data(), static_cast<std::uint32_t>(buffer.size()));
    reported.Serialize(body);
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(body.GetBuffer());
    // A client's request for the record meets the same report.
    const std::vector<std::uint8_t> report(bytes, bytes + body.GetSize());
    // The body is stored before the update goes out, so a read of the record after the update
    // cannot find an older one at the peer.
    peer.SetBody(kRsStatistic, report);
    peer.Send(ModulePeer::Update, kRsStatistic, report);
    BSTR text = nullptr;
    // Stays -1 when no alarm object can be had, which keeps the loop going and fails the final
    // comparison.
    LONG seconds = -1;
    EAlarmState state{};
    // The update is applied by the database's task: read until it shows, 5 s at the most.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // The body runs before the deadline is tested, so at least one read takes place. The alarm
    // pointer is declared inside the loop: each pass starts from null and releases its object at
    // the end, as writing through its raw member would not release an earlier one.
    do {
        CComPtr<IAlarm> alarm;
        if (SUCCEEDED(statistic->GetAlarm(RegSectionAlarmTypeLof, &alarm.p)) && alarm) {
            alarm->get_AlarmedSeconds(&seconds);
            alarm->get_CurrentState(&state);
        }
        if (seconds == 1) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    } while (std::chrono::steady_clock::now() < until);
    // The trace travels in the same report as the LOF second, so it is read once, after the loop
    // has seen that second or given up.
    statistic->get_Trace(&text);
    const std::string j0 = quor::transport::WideToAnsi(quor::com::bstr_view(text));
    SysFreeString(text);
    print("RsStatistic after the peer's J0 trace and one LOF second: trace \"" + j0 + "\", LOF current state " +
          std::to_string(static_cast<int>(state)) + ", alarmed seconds " + std::to_string(seconds));
    return j0 == "QUOR J0 RX" && seconds == 1;
}

int Walk(quor::transport::ComPirrow& instrument, ModulePeer& peer, EpmsModule& epms, const Print& print) {
    auto& pirrow = static_cast<quor::transport::IPirrow&>(instrument);
    // A missing factory turns every lookup into null, so the one check below covers both a missing
    // factory and a missing application.
    ApfSubAppFactory* factory = instrument.GetApplication()->GetSubAppFactory();
    auto* handler = factory ? Find<TestCaseHandler>(*factory, "TestCaseHandler", 103) : nullptr;
    auto* rs = factory ? Find<TestAppRsTxHost>(*factory, "SdhRsTx", 28) : nullptr;
    auto* ms_tx = factory ? Find<TestAppMsTxHost>(*factory, "SdhMsTx", 29) : nullptr;
    auto* ms_rx = factory ? Find<TestAppMsRxHost>(*factory, "SdhMsRx", 27) : nullptr;
    auto* rs_rx = factory ? Find<TestAppRsRxHost>(*factory, "SdhRsRx", 26) : nullptr;
    if (!handler || !rs || !ms_tx || !ms_rx || !rs_rx) {
        print("The factory made no section applications");
        return 1;
    }
    DbOwner owner;
    // Mounting and taking down both run through this table. It keeps pointers to the two path
    // constants, which live as long as the program.
    const std::pair<ApfTestApplication*, const std::string*> layers[] = {
        {rs, &kTxPath}, {ms_tx, &kTxPath}, {ms_rx, &kRxPath}, {rs_rx, &kRxPath}};
    // Parameters come first, then joining the handler, then mounting at the path.
    for (const auto& [layer, path] : layers) {
        Place(*layer, owner);
        layer->JoinTestStructure(handler);
        layer->Mount(*path, 0);
    }
    print("Mounted SdhRsTx and SdhMsTx at " + kTxPath + ", SdhMsRx and SdhRsRx at " + kRxPath);
    print("keys: SdhRsTx " + std::to_string(KeyCount(pirrow, kTxPath, *rs)) + ", SdhMsTx " +
          std::to_string(KeyCount(pirrow, kTxPath, *ms_tx)) + ", SdhMsRx " +
          std::to_string(KeyCount(pirrow, kRxPath, *ms_rx)) + ", SdhRsRx " +
          std::to_string(KeyCount(pirrow, kRxPath, *rs_rx)));
    // The result is kept, not returned at once: leaving here would skip the unmounting and leave
    // the layers registered to a destroyed owner.
    const bool received = ReceiveJ0AndLof(pirrow, peer, print);

    std::string j0 = "J0/Z0 of timeslots 1 to 6:";
    for (int timeslot = 1; timeslot <= 6; ++timeslot) {
        auto overhead = Instance<IRegeneratorSectionOhInjection>(
            pirrow, kTxPath + "RsOhInjection[@timeslot='" + std::to_string(timeslot) + "']");
        // Reset for each timeslot, so an absent object shows as 0xFFFFFFFF and not as the byte of
        // the timeslot before.
        LONG value = -1;
        if (overhead) overhead->GetOhByte(static_cast<ERegeneratorSectionOhByte>(2), &value);
        j0 += " " + Hex(static_cast<unsigned>(value));
    }
    print(j0);

    auto first = Instance<IMultiplexSectionOhInjection>(pirrow, kTxPath + "MsOhInjection[@timeslot='1']");
    LONG k1 = -1, k2 = -1;
    // The arguments are packed into two bytes. K1 is request 10 in the high four bits and channel
    // 3 in the low four: 0xA3. K2 is channel 5 in the high four bits, architecture 1 in bit value
    // 8 and mode 4 in the lowest three: 0x50 + 0x08 + 0x04 = 0x5C.
    const HRESULT aps = first ? first->SetLinearAps(static_cast<EApsLinearRequest>(10),
                                                    static_cast<EApsLinearChannelId>(3),
                                                    static_cast<EApsLinearChannelId>(5),
                                                    static_cast<EApsLinearArchitecture>(1),
                                                    static_cast<EApsLinearOperationMode>(4))
                              : E_POINTER;
    if (SUCCEEDED(aps)) {
        first->GetOhByte(MultSectionOhByteK1, &k1);
        first->GetOhByte(MultSectionOhByteK2, &k2);
    }
    print("SetLinearAps(10, 3, 5, 1, 4): K1 " + Hex(static_cast<unsigned>(k1)) + ", K2 " +
          Hex(static_cast<unsigned>(k2)));

    std::vector<EpmsSecond> seconds(30);
    // Seconds 5 to 14 are bad, ten in a row, which is just what it takes to enter unavailable
    // time; these ten then count as unavailable themselves. The 15 clean seconds after them exceed
    // the ten needed to leave it, and count as available from their first. Hence UAS 10 and AS 5 +
    // 15 = 20. Nine bad seconds would leave UAS at 0.
    for (int second = 5; second < 15; ++second) seconds[second].defect = true;
    epms.Play(kNearG829, seconds);
    auto near = Instance<IEpmsStatisticRx>(pirrow, kRxPath + "MsEpmsStatistic[@std='G829Ism'][@end='near']");
    LONG as = -1, uas = -1, ses = -1, efs = -1;
    if (near) {
        near->get_As(&as);
        near->get_Uas(&uas);
        near->get_Ses(&ses);
        near->get_Efs(&efs);
    }
    print("G.829 near end after 5 clean, 10 severely errored and 15 clean seconds: AS " + std::to_string(as) +
          ", UAS " + std::to_string(uas) + ", SES " + std::to_string(ses) + ", EFS " + std::to_string(efs));

    // This must run before the owner goes out of scope. Each layer is unmounted, leaves the
    // handler's structure and only then loses its owner.
    for (const auto& [layer, path] : layers) {
        layer->Unmount();
        layer->LeaveTestStructure();
        layer->GetAppParam()->UnregisterOwner(&owner);
    }
    // SES and EFS are printed for the reader but do not affect the result; AS and UAS do.
    return k1 == 0xA3 && k2 == 0x5C && as == 20 && uas == 10 && received ? 0 : 1;
}

}  // namespace

int RunSectionsDemo(const std::string& config, const Print& print) {
    try {
        ModulePeer peer;
        ApplyModulePeerSettings(peer, config);
        // Declared after the peer it refers to, so it is destroyed first. Both stay alive until
        // RunInstrument has returned, as the callback uses them by reference.
        EpmsModule epms(peer);
        print("The module peer listens on " + peer.Address() + " with its error performance module");
        return pirrow_demo::RunInstrument(peer, print, [&](quor::transport::ComPirrow& instrument) {
            return Walk(instrument, peer, epms, print);
        });
    } catch (const std::exception& failure) {
        print(std::string("The demonstration failed: ") + failure.what());
        return 1;
    }
}
