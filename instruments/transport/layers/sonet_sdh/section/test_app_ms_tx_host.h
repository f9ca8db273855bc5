#pragma once
// The multiplex section transmitter "SdhMsTx" (29): its injection (B2 and
// MS-REI errors, MS-AIS and MS-RDI alarms, the automated error rate capped
// by what the line carries of the chosen error) and the overhead of 48
// timeslots, each with its controller and its COM object. The overhead
// records join the injection list before the injection; the controllers
// join the test before the base application.
#include "instruments/transport/test_case/handler/apf_test_application.h"
#include "instruments/transport/layers/common/layer_injection.h"
#include "instruments/transport/layers/common/layer_injection_com.h"
#include "instruments/transport/layers/common/layer_rules.h"
#include "instruments/transport/layers/sonet_sdh/section/db_ms_oh_injection.h"
#include "instruments/transport/layers/sonet_sdh/section/section_application.h"

// The injection: the base's members alone, every type 0 by default.
QUOR_LAYER_RECORD(DbMsInjection, LayerInjection, {})
QUOR_LAYER_COM_CLASS_ON(LayerInjectionCom, MultiplexSectionInjection, DbMsInjection, EMultiplexSectionErrorType,
                        EMultiplexSectionAlarmType)
// The overhead of one timeslot, which the class owns; a byte's bounds are
// 64-bit integers.
QUOR_LAYER_COM_CLASS(MultiplexSectionOhInjection, DbMsOhInjection, LayerComKind::Owner, VT_I8)

using SCtrlMsInjection = LayerInjectionRules<SCtrlAppInjection>;
using SCtrlMsOhInjection = LayerInjectionRules<SCtrlAppInjection>;

namespace ms_tx {

enum Part : std::uint8_t { Injection, Overhead };

inline constexpr double kMsTypes[] = {0, 1};
inline constexpr LayerValidSet kInjectionSets[] = {
    {"AlarmType", kMsTypes}, {"ManualErrorType", kMsTypes}, {"AutomatedErrorType", kMsTypes}};
inline constexpr LayerRateCap kInjectionCaps[] = {{"AutomatedErrorRate", MsErrorRateCap}};
inline constexpr LayerControlRows kInjectionRows{
    .name = "MsInjection", .valid_sets = kInjectionSets, .caps = kInjectionCaps};

// The overhead's controller: the valid sets of the S1, SS-bit and APS
// fields, the S1 list and the SS bits by line standard, and the bytes the
// module or the fields drive kept from clients.
using C = SCtrlCondition;
inline constexpr SCtrlFacts kOverheadFacts = SCtrlAppInjection::kFacts.Declare(2);
inline constexpr std::uint32_t kFirst = kOverheadFacts[0], kOther = kOverheadFacts[1];
inline constexpr std::uint32_t kAlways = kFirst | kOther;

// On timeslot 1 K1, K2 and S1 follow their fields; B2 and the pointer
// bytes are the module's everywhere.
inline constexpr SCtrlMemberRule kOverheadRules[] = {
    {"OhByteK1", C::Unapplicable, kFirst},   {"OhByteK1", C::ApplicableEditable, kOther},
    {"OhByteK2", C::Unapplicable, kFirst},   {"OhByteK2", C::ApplicableEditable, kOther},
    {"OhByteZ1S1", C::Unapplicable, kFirst}, {"OhByteZ1S1", C::ApplicableEditable, kOther},
    {"OhByteB2", C::Unapplicable, kAlways},  {"OhByteH1", C::Unapplicable, kAlways},
    {"OhByteH2", C::Unapplicable, kAlways},  {"OhByteH3", C::Unapplicable, kAlways},
};

inline constexpr double kUpTo1[] = {0, 1}, kUpTo3[] = {0, 1, 2, 3}, kUpTo7[] = {0, 1, 2, 3, 4, 5, 6, 7};
inline constexpr double kUpTo15[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
inline constexpr LayerValidSet kOverheadSets[] = {
    {"SsBits", kUpTo3},          {"ApsSwitchingMode", kUpTo1},     {"ApsRequest", kUpTo15},
    {"ApsChannel", kUpTo15},     {"ApsDestinationNodeId", kUpTo15}, {"ApsProtectedChannel", kUpTo15},
    {"ApsSourceNodeId", kUpTo15}, {"ApsArchitecture", kUpTo1},      {"ApsBridgeRequest", kUpTo1},
    {"ApsOperationMode", kUpTo7},
};

// The line standard (3 SDH, 4 SONET) gives the synchronisation messages
// and the SS bits.
inline constexpr double kSonetMessages[] = {0, 1, 4, 7, 10, 12, 13, 14, 15};
inline constexpr double kSdhMessages[] = {0, 2, 4, 8, 11, 15};
inline constexpr LayerValueCase kSonetList[] = {{.key = 4, .set = kSonetMessages}};
inline constexpr LayerValueCase kSdhList{.key = 0, .set = kSdhMessages};
inline constexpr LayerValueCase kSdhSsBits[] = {{.key = 3, .value = 2}};
inline constexpr LayerValueCase kNoSsBits{.key = 0, .value = 0};
inline constexpr LayerValueRow kOverheadValues[] = {
    {"SynchStatusMessage", kParametersPart, "Standard", LayerValueKind::ValidSet, kSonetList, &kSdhList},
    {"SsBits", kParametersPart, "Standard", LayerValueKind::Value, kSdhSsBits, &kNoSsBits},
};
inline constexpr LayerControlRows kOverheadRows{
    .name = "MsOhInjection", .valid_sets = kOverheadSets, .rules = kOverheadRules, .values = kOverheadValues,
    .first_timeslot = kFirst, .other_timeslot = kOther};

inline constexpr LayerPart kParts[] = {
    {"MsInjection", LayerRole::Injection, MakeLayerRecord<DbMsInjection>, {},
     MakeLayerRulesOf<SCtrlMsInjection, kInjectionRows>,
     MakeLayerComOf<quor::transport::ComMultiplexSectionInjection>},
    {"MsOhInjection", LayerRole::Injection, MakeLayerRecord<DbMsOhInjection>, kTimeslots,
     MakeLayerRulesOf<SCtrlMsOhInjection, kOverheadRows>,
     MakeLayerComOf<quor::transport::ComMultiplexSectionOhInjection>},
};
inline constexpr std::uint8_t kRoleOrder[] = {Overhead, Injection};
// The controllers join and leave before the base application.
inline constexpr std::uint8_t kJoin[] = {Injection, Overhead, kLayerBaseStep};
inline constexpr LayerDescription kLayer{kParts, kRoleOrder, nullptr, {.join = kJoin, .leave = kJoin}};
static_assert(CheckLayerParts(kLayer));

}  // namespace ms_tx

class TestAppMsTxHost : public SectionApplication<ApfTestApplication> {
public:
    explicit TestAppMsTxHost(const ApfIdentifier& identifier = ApfIdentifier("SdhMsTx", 29))
        : SectionApplication(ms_tx::kLayer, identifier) {}

    DbMsInjection& GetInjection() const { return Get<DbMsInjection>(ms_tx::Injection); }
    // Timeslot index 0 to 47.
    DbMsOhInjection& GetOhInjection(std::size_t timeslot) const {
        return Get<DbMsOhInjection>(ms_tx::Overhead, timeslot);
    }
};
