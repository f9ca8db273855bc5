#pragma once
// A pattern transmitter ("PtrnDs1E1Tx_1" 81 to "PtrnVcatTx_1" 99, the odd
// numbers): the pattern it sends, which follows its receive twin's while
// the two are coupled, and its bit error and LSS injection. Given a parent
// layer, the configuration reads its Mapping and the injection learns
// whether it is a GFP client; clearing the parent, like leaving the test,
// lets go of the parent and of the test.
#include "instruments/transport/test_case/handler/apf_test_application.h"
#include "instruments/transport/layers/physical/ethernet/layer_remount_application.h"
#include "instruments/transport/layers/physical/pattern/com_pattern_classes.h"
#include "instruments/transport/layers/physical/pattern/sctrl_pattern_configuration.h"
#include "instruments/transport/layers/physical/pattern/sctrl_pattern_injection.h"

namespace pattern_tx {

enum Part : std::uint8_t { Configuration, Injection };

using C = SCtrlCondition;
inline constexpr SCtrlMemberRule kConfigurationRules[] = {
    {"CurrentUserPatternIndex", C::Unapplicable, SCtrlPatternConfiguration::NotUser}};
inline constexpr LayerControlRows kConfigurationRows{.name = "PatternConfigurationTx",
                                                     .valid_sets = pattern_rows::kResetSets,
                                                     .rules = kConfigurationRules,
                                                     .values = pattern_rows::kPatternByParent};
inline constexpr double kBitErrorOrLss[] = {0};
inline constexpr LayerValidSet kInjectionSets[] = {
    {"AlarmType", kBitErrorOrLss}, {"ManualErrorType", kBitErrorOrLss}, {"AutomatedErrorType", kBitErrorOrLss}};
inline constexpr LayerControlRows kInjectionRows{.name = "PatternInjection", .valid_sets = kInjectionSets};

// Its hook; the description is checked where the hook is defined.
void SetParent(const LayerRelationEvent& event);
inline constexpr LayerRelation kRelations[] = {{.kind = LayerRelationKind::ParentSet, .hook = SetParent}};

inline constexpr LayerPart kParts[] = {
    {"Configuration", LayerRole::CoupledConfiguration, MakeLayerRecord<DbPatternConfigurationTx>, {},
     MakeLayerRulesOf<SCtrlPatternConfigurationTx, kConfigurationRows>,
     MakeLayerComOf<quor::transport::ComPatternConfigurationTx>},
    {"Injection", LayerRole::Injection, MakeLayerRecord<DbPatternInjection>, {},
     MakeLayerRulesOf<SCtrlPatternInjection, kInjectionRows>, MakeLayerComOf<quor::transport::ComPatternInjection>},
};
inline constexpr LayerDescription kLayer{kParts, {}, nullptr, {}, kRelations};
}  // namespace pattern_tx

class TestAppPatternTxHost final : public LayerRemountApplication<ApfTestApplication> {
public:
    explicit TestAppPatternTxHost(const ApfIdentifier& identifier = ApfIdentifier("PtrnSdhTx_1", 95))
        : LayerRemountApplication(identifier, pattern_tx::kLayer) {}

    void LeaveTestStructure() override;
    // The parent's placement to the configuration, the parent to the injection.
    void AttachParent(ApfTestApplication& parent);
    // Both controllers let go of the parent and of the test.
    void DetachParent();

    DbPatternConfigurationTx& GetConfiguration() const {
        return Get<DbPatternConfigurationTx>(pattern_tx::Configuration);
    }
    DbPatternInjection& GetInjection() const { return Get<DbPatternInjection>(pattern_tx::Injection); }
    SCtrlPatternInjection& GetInjectionControl() const {
        return GetController<SCtrlPatternInjection>(pattern_tx::Injection);
    }
};
