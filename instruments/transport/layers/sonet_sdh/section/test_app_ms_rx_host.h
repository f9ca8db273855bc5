#pragma once
// The multiplex section receiver "SdhMsRx" (27): its statistics, the APS
// switching mode, the received overhead of 48 timeslots, each with its
// controller and its COM object, and the error performance records of
// G.829 and M.2101 at both ends. The overhead records join the statistics
// before the section's own, the error performance records after them.
#include "instruments/transport/test_case/handler/apf_test_application_rx.h"
#include "instruments/transport/layers/common/layer_com.h"
#include "instruments/transport/layers/common/layer_rules.h"
#include "instruments/transport/layers/common/layer_settings.h"
#include "instruments/transport/database/db_sdt_triggers.h"
#include "instruments/transport/layers/sonet_sdh/section/db_ms_oh_statistic_rx.h"
#include "instruments/transport/layers/sonet_sdh/section/section_application.h"
#include "instruments/transport/layers/epms/epms_part.h"

// The alarms (AIS, RDI) and errors (B2, REI) the module measures, keyed
// by their type-library values.
inline constexpr LayerMember kMsStatisticRxMembers[] = {
    Alarm("AlarmAis", 0),
    Alarm("AlarmRdi", 1),
    Error("ErrorB2", 0),
    Error("ErrorRei", 1),
};
QUOR_LAYER_RECORD(DbMsStatisticRx, LayerStatistic, kMsStatisticRxMembers)
// The APS switching mode (linear or ring), sent to the module; its set
// takes the valid set first ("Invalid value"), then editability.
inline constexpr LayerMember kMsOhInjectionRxMembers[] = {Set<std::uint8_t>("ApsSwitchingMode", {}, 0)};
QUOR_LAYER_RECORD(DbMsOhInjectionRx, LayerSettings, kMsOhInjectionRxMembers,
                  QUOR_LAYER_MEMBER(DbDataValidList<std::uint8_t>, ApsSwitchingMode))

// The alarms (AIS, RDI) and errors (B2, REI), each handed out as a new
// item holding a copy of the member, current from the module (a type
// whose low byte names no member is "Invalid value" and adds nothing); the
// APS switching mode (0 linear, 1 ring), which the class owns; the
// received overhead of one timeslot: its 18 bytes on every timeslot (the
// index's low byte; "Invalid value" above 17), and the S1, SS-bit and APS
// fields decoded from them on timeslot 1 alone (elsewhere S_FALSE, the out
// value untouched).
QUOR_LAYER_COM_CLASS(MultiplexSectionStatisticRx, DbMsStatisticRx)
QUOR_LAYER_COM_CLASS(MultiplexSectionOhInjectionRx, DbMsOhInjectionRx, LayerComKind::Owner)
QUOR_LAYER_COM_CLASS(MultiplexSectionOhStatisticRx, DbMsOhStatisticRx)

// The statistics' controller gives the MS layer's service-disruption
// triggers; the APS switching mode is linear or ring.
using SCtrlMsStatisticRx = LayerStatisticRules<SCtrlAppStatisticWithSdt>;
using SCtrlMsOhInjectionRx = LayerInjectionRules<SCtrlAppInjection>;
using SCtrlMsOhStatisticRx = LayerStatisticRules<SCtrlAppStatistic>;

namespace ms_rx {

enum Part : std::uint8_t { Statistic, Mode, Overhead, Epms };

inline constexpr LayerControlRows kStatisticRows{.name = "MsStatisticRx", .sdt = ESdtLayerMs};
inline constexpr double kModes[] = {0, 1};
inline constexpr LayerValidSet kModeSets[] = {{"ApsSwitchingMode", kModes}};
inline constexpr LayerControlRows kModeRows{.name = "MsOhInjectionRx", .valid_sets = kModeSets};
inline constexpr LayerControlRows kOverheadRows{.name = "MsOhStatisticRx"};

inline constexpr LayerPart kParts[] = {
    {"MsStatistic", LayerRole::Statistic, MakeLayerRecord<DbMsStatisticRx>, {},
     MakeLayerRulesOf<SCtrlMsStatisticRx, kStatisticRows>,
     MakeLayerComOf<quor::transport::ComMultiplexSectionStatisticRx>},
    {"MsOhInjection", LayerRole::Injection, MakeLayerRecord<DbMsOhInjectionRx>, {},
     MakeLayerRulesOf<SCtrlMsOhInjectionRx, kModeRows>,
     MakeLayerComOf<quor::transport::ComMultiplexSectionOhInjectionRx>},
    {"MsOhStatistic", LayerRole::Statistic, MakeLayerRecord<DbMsOhStatisticRx>, kTimeslots,
     MakeLayerRulesOf<SCtrlMsOhStatisticRx, kOverheadRows>,
     MakeLayerComOf<quor::transport::ComMultiplexSectionOhStatisticRx>},
    EpmsPart<1>("MsEpmsStatistic"),
};
inline constexpr std::uint8_t kRoleOrder[] = {Overhead, Mode, Statistic, Epms};
// The error performance controllers join and leave between the section's
// own and the timeslots', all before the base application; their records
// are entered after the timeslots'.
inline constexpr std::uint8_t kJoin[] = {Statistic, Mode, Epms, Overhead, kLayerBaseStep};
inline constexpr LayerDescription kLayer{kParts, kRoleOrder, nullptr, {.join = kJoin, .leave = kJoin}};
static_assert(CheckLayerParts(kLayer));

}  // namespace ms_rx

class TestAppMsRxHost : public SectionApplication<ApfTestApplicationRx> {
public:
    explicit TestAppMsRxHost(const ApfIdentifier& identifier = ApfIdentifier("SdhMsRx", 27))
        : SectionApplication(ms_rx::kLayer, identifier) {}

    DbMsStatisticRx& GetStatistic() const { return Get<DbMsStatisticRx>(ms_rx::Statistic); }
    DbMsOhInjectionRx& GetApsMode() const { return Get<DbMsOhInjectionRx>(ms_rx::Mode); }
    // Timeslot index 0 to 47.
    DbMsOhStatisticRx& GetOhStatistic(std::size_t timeslot) const {
        return Get<DbMsOhStatisticRx>(ms_rx::Overhead, timeslot);
    }
};
