#pragma once
// The GFP channel transmitter "GfpSignalTx" (111), on the plain test
// application: the channel configuration, coupled to the receiver's, the
// header and FCS error injection with its client management frames, the
// channel counters and the transmitted header fields of data and
// management frames, each with its controller and its COM object; and the
// module's injection feedback, in no list and under no key. Its own rule:
// before it joins, its controllers are bound to its parent's GFP global
// configuration, and the injection's to the feedback.
#include "instruments/transport/test_case/handler/apf_test_application.h"
#include "instruments/transport/layers/common/apf_layer_application.h"
#include "instruments/transport/layers/gfp_vcat/gfp/com_gfp_channel_configuration.h"
#include "instruments/transport/layers/gfp_vcat/gfp/com_gfp_channel_injection.h"
#include "instruments/transport/layers/gfp_vcat/gfp/com_gfp_channel_oh_injection.h"
#include "instruments/transport/layers/gfp_vcat/gfp/com_gfp_channel_statistic.h"
#include "instruments/transport/layers/gfp_vcat/gfp/gfp_signal_controls.h"
#include "instruments/transport/layers/gfp_vcat/gfp/gfp_signal_feedback_part.h"

class TestAppGfpGlobalTxHost;
using SCtrlGfpSignalStatisticTx = LayerStatisticRules<SCtrlAppStatistic>;

namespace gfp_signal_tx {

enum Part : std::uint8_t { Configuration, Injection, Statistic, Overhead };

inline constexpr double kErrorTypes[] = {0, 1};
inline constexpr double kCmfUpis[] = {0, 1};
inline constexpr LayerValidSet kInjectionSets[] = {{"ManualErrorType", kErrorTypes},
                                                   {"AutomatedErrorType", kErrorTypes},
                                                   {"ClientManagementFrameUpiValue", kCmfUpis}};
// Management frames inserted: their settings stand; the user UPI applies
// only when chosen; a manual injection that would conflict is read-only.
inline constexpr std::uint32_t CmfOn = SCtrlGfpSignalInjection::kFactBits[0];
inline constexpr std::uint32_t StandardUpi = SCtrlGfpSignalInjection::kFactBits[1];
inline constexpr LayerFact kInjectionFacts[] = {{kOwnPart, "ClientManagementFrameStatus", 1, CmfOn},
                                                {kOwnPart, "ClientManagementFrameUpiValue", 0, StandardUpi}};
using C = SCtrlCondition;
using F = SCtrlAppInjection;
inline constexpr SCtrlMemberRule kInjectionRules[] = {
    {"ClientManagementFrameUpiValue", C::ReadOnly, CmfOn},
    {"ClientManagementFrameInterval", C::ReadOnly, CmfOn},
    {"ClientManagementFrameUserDefinedUpiValue", C::ReadOnly, CmfOn},
    {"ClientManagementFrameUserDefinedUpiValue", C::Unapplicable, StandardUpi},
    {"ManualErrorGenerationStatus", C::ReadOnly, F::NoManualTypes | F::SameTypeAndAutomatedGeneration},
};
inline constexpr LayerControlRows kInjectionRows{.name = "BaseInjectionDbObject",
                                                 .valid_sets = kInjectionSets,
                                                 .facts = kInjectionFacts,
                                                 .rules = kInjectionRules};
inline constexpr SCtrlMemberRule kOverheadRules[] = {
    {"OhCid", C::Unapplicable, SCtrlGfpSignalOhInjection::NoExtension},
    {"OhSpare", C::Unapplicable, SCtrlGfpSignalOhInjection::NoExtension},
    {"OhResetToConfigured", C::ReadOnly, SCtrlGfpSignalOhInjection::NotModified},
};
inline constexpr LayerControlRows kOverheadRows{.name = "BaseInjectionDbObject", .rules = kOverheadRules};
inline constexpr LayerControlRows kStatisticRows{.name = "GfpSignalStatisticTx"};
inline constexpr const char* kFrames[] = {"data", "mgt"};

inline constexpr LayerPart kParts[] = {
    {"Configuration", LayerRole::CoupledConfiguration, MakeLayerRecord<DbGfpSignalConfigurationTx>, {},
     MakeGfpSignalConfigurationControl, MakeLayerComOf<quor::transport::ComGfpChannelConfigurationTx>},
    {"Injection", LayerRole::Injection, MakeLayerRecord<DbGfpSignalInjection>, {},
     MakeGfpSignalInjectionControl<Configuration, kInjectionRows>,
     MakeLayerComOf<quor::transport::ComGfpChannelInjection>},
    {"Statistic", LayerRole::Statistic, MakeLayerRecord<DbGfpSignalStatisticTx>, {},
     MakeLayerRulesOf<SCtrlGfpSignalStatisticTx, kStatisticRows>,
     MakeLayerComOf<quor::transport::ComGfpChannelStatisticTx>},
    {"OhInjection", LayerRole::Injection, MakeLayerRecord<DbGfpSignalOhInjection>,
     {.attribute = "frame", .values = kFrames},
     MakeGfpSignalOhInjectionControl<Configuration, Injection, kOverheadRows>,
     MakeLayerComOf<quor::transport::ComGfpChannelOhInjection>},
};
inline constexpr std::uint8_t kJoin[] = {Configuration, Injection, Overhead, Statistic, kLayerCompositeStep,
                                         kLayerBaseStep};
inline constexpr LayerDescription kLayer{kParts, {}, &GfpSignalFeedbackPart::Make, {.join = kJoin}};
static_assert(CheckLayerParts(kLayer));

}  // namespace gfp_signal_tx

class TestAppGfpSignalTxHost : public ApfLayerApplication<ApfTestApplication> {
public:
    explicit TestAppGfpSignalTxHost(const ApfIdentifier& identifier = ApfIdentifier("GfpSignalTx", 111))
        : ApfLayerApplication(identifier, gfp_signal_tx::kLayer) {}

    void JoinTestStructure(TestCaseHandler* handler) override;

    DbGfpSignalConfigurationTx& GetConfiguration() const {
        return Get<DbGfpSignalConfigurationTx>(gfp_signal_tx::Configuration);
    }
    DbGfpSignalInjection& GetInjection() const { return Get<DbGfpSignalInjection>(gfp_signal_tx::Injection); }
    DbGfpSignalStatisticTx& GetStatistic() const { return Get<DbGfpSignalStatisticTx>(gfp_signal_tx::Statistic); }
    // Frame 0 data, 1 management.
    DbGfpSignalOhInjection& GetOhInjection(std::size_t frame) const {
        return Get<DbGfpSignalOhInjection>(gfp_signal_tx::Overhead, frame);
    }
    DbGfpSignalInjectionFeedback& GetFeedback() const {
        return static_cast<GfpSignalFeedbackPart&>(*GetComposite()).GetRecord();
    }
};
