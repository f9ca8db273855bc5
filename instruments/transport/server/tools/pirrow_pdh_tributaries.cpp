/*
 * Mounts an E1 and a DS1 in both directions, changes the E1's framing and checks that its alarm
 * types, error types and spare-bit mask follow. A second E1 receiver is then joined without being
 * mounted, to show how its state depends on the test mode. The handler and the factory come from
 * the caller, and the test mode is put back to 0 before the layers are taken down. Client reads go
 * by path, while triggers and object states are read from the applications directly.
 */
#include "instruments/transport/server/tools/pirrow_pdh_tributaries.h"

#include <cstdio>

#include "instruments/transport/database/db_owner.h"
#include "instruments/transport/layers/pdh/ds1/test_app_ds1_rx_host.h"
#include "instruments/transport/layers/pdh/ds1/test_app_ds1_tx_host.h"
#include "instruments/transport/layers/pdh/e1/test_app_e1_rx_host.h"
#include "instruments/transport/layers/pdh/e1/test_app_e1_tx_host.h"
#include "instruments/transport/test_case/handler/db_tch_app_param.h"
#include "instruments/transport/test_case/handler/test_case_handler.h"
#include "outside/module_peer/module_peer.h"

namespace {

using pirrow_demo::Find;
using pirrow_demo::Instance;
using pirrow_demo::KeyCount;
using pirrow_demo::Listed;
using pirrow_demo::Place;
using pirrow_demo::Received;

const std::string kAu4Rx = "/Pirrow/Test[@id='1']/Optical[@id='1'][@dir='Rx']/Stm16/Au4[@id='1']/";
const std::string kAu4Tx = "/Pirrow/Test[@id='1']/Optical[@id='1'][@dir='Tx']/Stm16/Au4[@id='1']/";
const std::string kE1Rx = kAu4Rx + "Tu12[@id='1']/E1/";
const std::string kE1Tx = kAu4Tx + "Tu12[@id='1']/E1/";
const std::string kDs1Rx = kAu4Rx + "Tu11[@id='1']/Ds1/";
const std::string kDs1Tx = kAu4Tx + "Tu11[@id='1']/Ds1/";
// The Mapping codes of an E1 and of a DS1.
constexpr std::uint8_t kE1Mapping = 41, kDs1Mapping = 39;

// The injection's alarm types, and its error types in both modes when they agree.
std::string Types(IE1Injection& injection) {
    // When the two modes differ, both lists appear, joined by "and". The caller expects a single
    // list such as "error types {2}", so a difference between the modes fails its comparison.
    CComPtr<IAlarmTypeList> alarms;
    CComPtr<IErrorTypeList> manual, automated;
    injection.GetAvailableAlarmTypes(&alarms.p);
    injection.GetAvailableErrorTypes(ErrorGenerationModeManual, &manual.p);
    injection.GetAvailableErrorTypes(ErrorGenerationModeAutomated, &automated.p);
    const std::string errors = Listed(manual.p);
    return "alarm types " + Listed(alarms.p) + ", error types " +
           (errors == Listed(automated.p) ? errors : errors + " and " + Listed(automated.p));
}

std::string Hex(unsigned value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%X", value);
    return text;
}

// The mode is written before Notify is called, so whoever is notified finds the new value.
void SetTestMode(TestCaseHandler& handler, std::uint8_t mode) {
    handler.GetTchAppParam()->SetTestMode(mode);
    handler.GetTchAppParam()->Notify(nullptr, 0x02);
}

}  // namespace

int WalkPdhTributaries(quor::transport::IPirrow& pirrow, ApfSubAppFactory& factory, TestCaseHandler& handler,
                       ModulePeer& peer, const pirrow_demo::Print& print) {
    auto* e1_tx = Find<TestAppE1TxHost>(factory, "E1OhTx", 1);
    auto* e1_rx = Find<TestAppE1RxHost>(factory, "E1OhRx", 2);
    auto* e1_rx2 = Find<TestAppE1RxHost>(factory, "E1OhRx2", 3);
    auto* ds1_tx = Find<TestAppDs1TxHost>(factory, "Ds1OhTx", 6);
    auto* ds1_rx = Find<TestAppDs1RxHost>(factory, "Ds1OhRx", 7);
    if (!e1_tx || !e1_rx || !e1_rx2 || !ds1_tx || !ds1_rx) {
        print("The factory made no E1 or DS1 applications");
        return 1;
    }
    DbOwner owner;
    // The second E1 receiver is left out on purpose: it is never mounted or coupled, and the
    // teardown loop over this table must not unmount it.
    const struct {
        ApfTestApplication* layer;
        const std::string* path;
        std::uint8_t mapping;
    } layers[] = {{e1_tx, &kE1Tx, kE1Mapping}, {e1_rx, &kE1Rx, kE1Mapping},
                  {ds1_tx, &kDs1Tx, kDs1Mapping}, {ds1_rx, &kDs1Rx, kDs1Mapping}};
    for (const auto& each : layers) {
        Place(*each.layer, owner, each.mapping);
        each.layer->JoinTestStructure(&handler);
        each.layer->Mount(*each.path, 0);
    }
    e1_rx->SetCoupledApplication(e1_tx);
    e1_tx->SetCoupledApplication(e1_rx);
    ds1_rx->SetCoupledApplication(ds1_tx);
    ds1_tx->SetCoupledApplication(ds1_rx);
    print("Mounted E1OhTx and E1OhRx at a TU-12's E1, Ds1OhTx and Ds1OhRx at a TU-11's DS1 (Mapping 39), both "
          "directions coupled");
    print("keys: E1 Tx " + std::to_string(KeyCount(pirrow, kE1Tx, *e1_tx)) + ", E1 Rx " +
          std::to_string(KeyCount(pirrow, kE1Rx, *e1_rx)) + ", DS1 Tx " +
          std::to_string(KeyCount(pirrow, kDs1Tx, *ds1_tx)) + ", DS1 Rx " +
          std::to_string(KeyCount(pirrow, kDs1Rx, *ds1_rx)));

    auto injection = Instance<IE1Injection>(pirrow, kE1Tx + "Injection");
    auto framing = Instance<IE1ConfigurationTx>(pirrow, kE1Tx + "Configuration");
    if (!injection || !framing) return 1;
    // Taken before the framing changes. The same injection object should go from alarms {0, 1, 2,
    // 3, 4, 6} and errors {2} to alarms {0, 1, 2, 5} and errors {0, 1, 2}.
    const std::string pcm30 = Types(*injection);
    print("E1 PCM30: " + pcm30);
    const HRESULT put = framing->put_Framing(E1FramingPcm31Crc4);
    // Starts at -1, which would print as 0xFFFFFFFF, so a failed read cannot pass for the expected
    // 0xF.
    LONG mask = -1;
    injection->get_SpareBitSa4Mask(&mask);
    const std::string pcm31_crc4 = Types(*injection);
    print("After Framing 4 on E1OhTx: " + pcm31_crc4 + ", SpareBitSa4Mask " + Hex(static_cast<unsigned>(mask)));

    std::string triggers = "E1 receive SDT triggers in PCM31 CRC-4:";
    for (unsigned trigger : e1_rx->GetSdtTriggers()->TriggerList().GetValidValues()) triggers += " " + Hex(trigger);
    print(triggers + " (the trigger record reached the module " +
          std::to_string(Received(peer, "E1OhRx\xA7SdtTriggers")) + " time(s))");

    Place(*e1_rx2, owner, kE1Mapping);
    e1_rx2->JoinTestStructure(&handler);
    // Read while the test mode is still 0, where Unsupported is expected; in mode 2 the same
    // object should be Editable. The mode is not set here first, so the caller has to arrive in
    // mode 0.
    const std::uint32_t unsupported = e1_rx2->GetConfiguration().GetState();
    SetTestMode(handler, 2);
    const std::uint32_t dual = e1_rx2->GetConfiguration().GetState();
    const std::uint32_t dual_statistic = e1_rx2->GetStatistic().GetState();
    // Puts the mode back before the messages and the teardown. Of the three states read, the
    // statistics' one is printed but not judged.
    SetTestMode(handler, 0);
    print("E1OhRx2: configuration state " + std::to_string(unsupported) + " in test mode 0; configuration " +
          std::to_string(dual) + " and statistics " + std::to_string(dual_statistic) + " in test mode 2");

    CComVariant maximum;
    if (auto ds1 = Instance<IDs1Injection>(pirrow, kDs1Tx + "Injection")) {
        // The error type comes first, because the maximum asked for next is the one for automated
        // CRC-6 errors.
        ds1->SetErrorType(ErrorGenerationModeAutomated, Ds1ErrorTypeCrc6);
        ds1->GetMemberMaxValue(CComBSTR(u"AutomatedErrorRate"), &maximum);
    }
    // std::to_string writes six decimals, so 0.00021 becomes "0.000210", and seven characters
    // leave "0.00021".
    print("DS1 ESF, automated CRC-6: AutomatedErrorRate maximum " + std::to_string(maximum.dblVal).substr(0, 7));

    // Only placing and joining were done for this receiver, so only those two are undone.
    e1_rx2->LeaveTestStructure();
    e1_rx2->GetAppParam()->UnregisterOwner(&owner);
    // The casts are needed because a braced list in a range-for takes elements of one type. All
    // couplings are cleared before the first layer is unmounted.
    for (ApfTestApplication* layer : {static_cast<ApfTestApplication*>(e1_tx), static_cast<ApfTestApplication*>(e1_rx),
                                      static_cast<ApfTestApplication*>(ds1_tx), static_cast<ApfTestApplication*>(ds1_rx)})
        layer->ClearCoupledApplication();
    for (const auto& each : layers) {
        each.layer->Unmount();
        each.layer->LeaveTestStructure();
        each.layer->GetAppParam()->UnregisterOwner(&owner);
    }
    const bool shown = pcm30 == "alarm types {0, 1, 2, 3, 4, 6}, error types {2}" &&
                       pcm31_crc4 == "alarm types {0, 1, 2, 5}, error types {0, 1, 2}" && mask == 0xF;
    const bool second = unsupported == ObjectStateUnsupported && dual == ObjectStateEditable;
    // The type is tested before the number: without an injection object the variant stays empty
    // and its dblVal means nothing.
    return shown && SUCCEEDED(put) && second && maximum.vt == VT_R8 && maximum.dblVal == 0.00021 ? 0 : 1;
}
