#pragma once
// A pattern receiver ("PtrnDs1E1Rx_1" 82 to "PtrnVcatRx_1" 100, the even
// numbers; "PtrnDs1E1Rx_2", "PtrnDs2E2Rx_2" and "PtrnDs3E3Rx_2", second
// receivers, serve only in the dual-receive test mode): the pattern it
// expects, which follows its transmit twin's while the two are coupled but
// for live reception, the LSS and bit errors it receives with their
// service-disruption triggers (layer 19), and the error performance of
// G.821 and M.2100 out of service. Given a parent layer, both controllers
// read its Mapping until the receiver leaves the test.
#include "instruments/transport/test_case/handler/apf_test_application_rx.h"
#include "instruments/transport/database/db_sdt_triggers.h"
#include "instruments/transport/layers/physical/ethernet/layer_remount_application.h"
#include "instruments/transport/layers/physical/pattern/com_pattern_classes.h"
#include "instruments/transport/layers/physical/pattern/sctrl_pattern_configuration.h"
#include "instruments/transport/layers/epms/epms_part.h"

using SCtrlPatternStatisticRx = LayerStatisticRules<SCtrlAppStatisticWithSdt>;

namespace pattern_rx {

enum Part : std::uint8_t { Configuration, Statistic, Epms };

using C = SCtrlCondition;
using Configured = SCtrlPatternConfiguration;
inline constexpr LayerFact kConfigurationFacts[] = {{kOwnPart, "ReceiveLiveStatus", 1, Configured::Live}};
inline constexpr SCtrlMemberRule kConfigurationRules[] = {
    {"Pattern", C::Unapplicable, Configured::Live},
    {"InvertedPatternStatus", C::Unapplicable, Configured::Live},
    {"CurrentUserPatternIndex", C::Unapplicable, Configured::Live | Configured::NotUser},
};
inline constexpr LayerControlRows kConfigurationRows{.name = "PatternConfigurationRx",
                                                     .valid_sets = pattern_rows::kResetSets,
                                                     .facts = kConfigurationFacts,
                                                     .rules = kConfigurationRules,
                                                     .values = pattern_rows::kPatternByParent,
                                                     .second_receiver = true};

// Live traffic, or a parent at Mapping 38, leaves nothing to measure.
inline constexpr std::uint32_t Live = 1u << 0, Unmeasured = 1u << 1;
inline constexpr std::int8_t kWatched[] = {Configuration};
inline constexpr LayerFact kStatisticFacts[] = {{Configuration, "ReceiveLiveStatus", 1, Live},
                                                {kParentPart, "Mapping", 38, Unmeasured}};
inline constexpr SCtrlMemberRule kStatisticRules[] = {
    {"AlarmLss", C::Unapplicable, Live | Unmeasured},
    {"ErrorBitError", C::Unapplicable, Live | Unmeasured},
};
inline constexpr LayerControlRows kStatisticRows{.name = "PatternStatisticRx",
                                                 .sdt = ESdtLayerPattern,
                                                 .observed = kWatched,
                                                 .facts = kStatisticFacts,
                                                 .rules = kStatisticRules,
                                                 .second_receiver = true};

// Its hook; the description is checked where the hook is defined.
void SetParent(const LayerRelationEvent& event);
inline constexpr LayerRelation kRelations[] = {{.kind = LayerRelationKind::ParentSet, .hook = SetParent}};

inline constexpr LayerPart kParts[] = {
    {"Configuration", LayerRole::CoupledConfiguration, MakeLayerRecord<DbPatternConfigurationRx>, {},
     MakeLayerRulesOf<SCtrlPatternConfigurationRx, kConfigurationRows>,
     MakeLayerComOf<quor::transport::ComPatternConfigurationRx>},
    {"Statistic", LayerRole::Statistic, MakeLayerRecord<DbPatternStatisticRx>, {},
     MakeLayerRulesOf<SCtrlPatternStatisticRx, kStatisticRows>, MakeLayerComOf<quor::transport::ComPatternStatisticRx>},
    EpmsPart<11>("EpmsStatistic"),
};
// The controllers join before the base application, as they leave and
// mount before it.
inline constexpr std::uint8_t kJoin[] = {Configuration, Statistic, Epms, kLayerBaseStep};
inline constexpr LayerDescription kLayer{kParts, {}, nullptr, {.join = kJoin}, kRelations};
}  // namespace pattern_rx

class TestAppPatternRxHost : public LayerRemountApplication<ApfTestApplicationRx> {
public:
    explicit TestAppPatternRxHost(const ApfIdentifier& identifier = ApfIdentifier("PtrnSdhRx_1", 96))
        : LayerRemountApplication(identifier, pattern_rx::kLayer) {}

    void LeaveTestStructure() override;
    // The parent's placement to both controllers; null lets go of it.
    void SetParentPlacement(DbAppParamBase* parent);

    DbPatternConfigurationRx& GetConfiguration() const {
        return Get<DbPatternConfigurationRx>(pattern_rx::Configuration);
    }
    DbPatternStatisticRx& GetStatistic() const { return Get<DbPatternStatisticRx>(pattern_rx::Statistic); }
};
