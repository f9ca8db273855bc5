/*
 * Checks the external timing interfaces and the first Bantam connector as a client sees them, and
 * returns 0 only if every list and number matches. ShowTiming needs no test tree and comes first;
 * PlaceInTree has to succeed before the connector's interfaces are looked up. Walk then sets an
 * error type and a line coding and reads the rate limits they lead to. The receive frequency goes
 * the other way: the peer reports a record and the client polls until it shows.
 */
#include "instruments/transport/server/tools/pirrow_physical_demo.h"

#include <cstdint>
#include <sstream>
#include <string>

#include "instruments/transport/database/db_access_lock.h"
#include "instruments/transport/database/db_sdt_triggers.h"
#include "instruments/transport/layers/physical/electrical/test_app_elec_conn_rx_host.h"
#include "instruments/transport/layers/physical/electrical/test_app_elec_conn_tx_host.h"
#include "instruments/transport/layers/physical/timing/sub_app_external_timing_rx_host.h"
#include "instruments/transport/layers/physical/timing/sub_app_external_timing_tx_host.h"
#include "instruments/transport/server/tools/pirrow_demo_support.h"
#include "outside/module_peer/module_peer.h"
#include "platform/com/ccombstr.h"
#include "platform/com/ccomvariant.h"

namespace {

using pirrow_demo::Find;
using pirrow_demo::Hex;
using pirrow_demo::Instance;
using pirrow_demo::Listed;
using pirrow_demo::Print;
using pirrow_demo::WaitFor;

// The first Bantam connector carrying a DS1.
constexpr pirrow_demo::TreeStep kBantamDs1[] = {{2, 0, "Bantam at 1"}, {45, 0, "DS1 at 1"}};
// A stem and not a whole path: callers append "Rx/Configuration" or "Tx/Configuration".
const std::string kTiming = "/Pirrow/ExternalTiming";

// Looks the receiver up again at each call, so calls before and after a change can be compared.
// Without an object the list stays null.
std::string TimingTypes(quor::transport::IPirrow& pirrow) {
    CComPtr<IExternalTimingInterfaceTypeList> types;
    if (auto rx = Instance<IExternalTimingConfigurationRx>(pirrow, kTiming + "Rx/Configuration"))
        rx->GetAvailableInterfaceTypes(&types.p);
    return Listed(types.p, false);
}

// The receive interface types follow the transmitter's.
bool ShowTiming(quor::transport::IPirrow& pirrow, const Print& print) {
    const std::string before = TimingTypes(pirrow);
    print("ExtTimingRx GetAvailableInterfaceTypes " + before);
    auto tx = Instance<IExternalTimingConfigurationTx>(pirrow, kTiming + "Tx/Configuration");
    // Only the transmitter is written, yet the receiver's list should shrink from {0, 1, 2, 3, 4}
    // to {0, 1}. E_POINTER makes the check fail when there is no transmitter object.
    const HRESULT put = tx ? tx->put_InterfaceType(ExtTimingIfTypeDs1) : E_POINTER;
    const std::string after = TimingTypes(pirrow);
    print("ExtTimingTx InterfaceType = DS1 (" + Hex(static_cast<unsigned>(put)) + "): ExtTimingRx " + after);
    return before == "{0, 1, 2, 3, 4}" && after == "{0, 1}" && SUCCEEDED(put);
}

// The answer is converted to a double whatever type it comes in. A failed call or conversion gives
// -1, which matches neither of the limits expected by Walk.
double RateCap(IElectricalConnectorInjection& injection) {
    CComVariant maximum;
    CComBSTR member(u"AutomatedErrorRate");
    if (FAILED(injection.GetMemberMaxValue(member, &maximum)) || maximum.ChangeType(VT_R8) != S_OK) return -1;
    return maximum.dblVal;
}

std::string Triggers(ApfSubAppFactory& factory, DbManager& manager) {
    auto* rx = Find<TestAppElecConnRxHost>(factory, "ElecConRxBantam1", 19);
    if (!rx || !rx->GetSdtTriggers()) return "{}";
    // Held until the function returns, so it covers the whole loop over the trigger list; the null
    // checks come before it.
    DbAccessKey key(&manager);
    std::string text;
    for (unsigned trigger : rx->GetSdtTriggers()->TriggerList().GetValidValues())
        text += (text.empty() ? "" : ", ") + Hex(trigger);
    return "{" + text + "}";
}

// The peer reports 1544000 bit/s on the receive connector.
std::int64_t ReportedFrequency(IElectricalConnectorStatisticRx& statistic, ModulePeer& peer) {
    DbElecConnStatisticRx reported(DbObjectIdentifier("ElecConRxBantam1", "Statistic"));
    // The cast is unchecked, so the type has to be the member's own, an unsigned 64-bit value.
    static_cast<DbData<std::uint64_t>&>(*reported.FindMember(DbDataIdentifier("Frequency"))).Set(1544000);
    pirrow_demo::Report(peer, reported);
    std::int64_t frequency = -1;
    WaitFor([&] {
        CComVariant value;
        // VT_CY serves here as a carrier for a 64-bit integer. The raw int64 is taken, without the
        // currency scale of 10000 that would turn 1544000 into 154.4.
        if (SUCCEEDED(statistic.get_Frequency(&value)) && value.vt == VT_CY) frequency = value.cyVal.int64;
        return frequency == 1544000;
    });
    return frequency;
}

int Walk(quor::transport::ComPirrow& instrument, ModulePeer& peer, const Print& print) {
    auto& pirrow = static_cast<quor::transport::IPirrow&>(instrument);
    // Kept for the final result and not returned at once, so the connector is still shown when the
    // timing check fails.
    const bool timing = ShowTiming(pirrow, print);
    if (!pirrow_demo::PlaceInTree(pirrow, print, false, kBantamDs1)) return 1;
    ApfSubAppFactory* factory = instrument.GetApplication()->GetSubAppFactory();
    auto* tx = factory ? Find<TestAppElecConnTxHost>(*factory, "ElecConTxBantam1", 18) : nullptr;
    auto* rx = factory ? Find<TestAppElecConnRxHost>(*factory, "ElecConRxBantam1", 19) : nullptr;
    CComPtr<IElectricalConnectorConfigurationTx> configuration;
    if (tx)
        WaitFor([&] {
            return (configuration = Instance<IElectricalConnectorConfigurationTx>(
                        pirrow, tx->GetDescription() + "Configuration"));
        });
    auto injection = tx ? Instance<IElectricalConnectorInjection>(pirrow, tx->GetDescription() + "Injection") : nullptr;
    auto statistic = rx ? Instance<IElectricalConnectorStatisticRx>(pirrow, rx->GetDescription() + "Statistic") : nullptr;
    if (!configuration || !injection || !statistic) {
        print("The first Bantam connector is not mounted");
        return 1;
    }
    CComPtr<ILineCodingList> codings;
    CComPtr<ILboList> lbos;
    configuration->GetAvailableLineCodings(&codings.p);
    configuration->GetAvailableLbos(&lbos.p);
    const std::string coding_list = Listed(codings.p, false), lbo_list = Listed(lbos.p, false);
    print("ElecConTxBantam1 below a DS1: GetAvailableLineCodings " + coding_list + ", GetAvailableLbos " + lbo_list);
    // Both limits below are for automated EXZ errors, so the error type has to be chosen before
    // the first is read.
    injection->SetErrorType(ErrorGenerationModeAutomated, ElectConnErrorTypeExz);
    // Read before the coding is changed, as the connector is expected to start with B8ZS: 0.12
    // here, then 0.062 once AMI is set.
    const double b8zs = RateCap(*injection);
    configuration->put_LineCoding(LineCodingAmi);
    const double ami = RateCap(*injection);
    std::ostringstream caps;
    caps << "EXZ automated rate at most " << b8zs << " with B8ZS, " << ami << " with AMI";
    print(caps.str());
    const std::string triggers = Triggers(*factory, *instrument.GetApplication()->GetDbManager());
    print("ElecConRxBantam1 SDT triggers " + triggers);
    const std::int64_t frequency = ReportedFrequency(*statistic, peer);
    print("ElecConRxBantam1 Frequency after the peer's 1544000: " + std::to_string(frequency));
    // The lists are compared as text, so the order of their items counts as well as their values.
    const bool shown = coding_list == "{0, 2}" && lbo_list == "{1, 2, 3, 4, 5, 6, 7, 9, 10}" && b8zs == 0.12 &&
                       ami == 0.062 && triggers == "{0x11000, 0x12000, 0x12001}" && frequency == 1544000;
    return timing && shown ? 0 : 1;
}

}  // namespace

int RunPhysicalDemo(const std::string& config, const Print& print) {
    return pirrow_demo::RunOverPeer(config, print, [&](quor::transport::ComPirrow& instrument, ModulePeer& peer) {
        return Walk(instrument, peer, print);
    });
}
