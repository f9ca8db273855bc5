#pragma once
// The GFP-F adapter transmitter "GfpFAdapterTx" (113), on the plain test
// application: the size of the packets it makes for a pattern client and
// the statistics of the packets it discards, each with its controller and
// its COM object. Its own rules: as its parent is set, the configuration
// follows the GFP channel's (the parent's) and the GFP global's (the
// grandparent's) transmit configurations; as a client layer is added
// below it, both controllers learn whether it is a test pattern and the
// GFP global transmitter that a client is attached; as it is removed,
// they forget it and the size goes back to its default and range.
#include "instruments/transport/test_case/handler/apf_test_application.h"
#include "instruments/transport/layers/common/apf_layer_application.h"
#include "instruments/transport/layers/gfp_vcat/gfp/com_gfp_f_adapter_configuration_tx.h"
#include "instruments/transport/layers/gfp_vcat/gfp/com_gfp_f_adapter_statistic_tx.h"
#include "instruments/transport/layers/gfp_vcat/gfp/gfp_adapter_client.h"
#include "instruments/transport/layers/gfp_vcat/gfp/sctrl_gfp_f_adapter_configuration_tx.h"
#include "instruments/transport/layers/gfp_vcat/gfp/sctrl_gfp_f_adapter_statistic.h"

namespace gfp_adapter_tx {

enum Part : std::uint8_t { Configuration, Statistic };

using C = SCtrlCondition;
using Rules = SCtrlGfpFAdapterConfigurationTx;
inline constexpr SCtrlMemberRule kConfigurationRules[] = {
    {"InternalPacketSize", C::ApplicableEditable, Rules::PatternClient},
    {"InternalPacketSize", C::Unapplicable, Rules::OtherClient},
};
inline constexpr LayerControlRows kConfigurationRows{.name = "BaseConfigurationDbObject",
                                                     .rules = kConfigurationRules};
inline constexpr LayerControlRows kStatisticRows{.name = "GfpFAdapterStatisticTx"};

// The parent set (or cleared): the configuration's two related records.
// The hook is of internal linkage and defined here, so that the
// description's check can read its address.
void FollowGfpAdapterParent(ApfTestApplication& adapter, ApfTestApplication* parent);
namespace {
void FollowParentConfigurations(const LayerRelationEvent& event) { FollowGfpAdapterParent(event.layer, event.other); }
}  // namespace
inline constexpr LayerRelation kRelations[] = {{LayerRelationKind::ParentSet, FollowParentConfigurations}};

inline constexpr LayerPart kParts[] = {
    {"Configuration", LayerRole::Configuration, MakeLayerRecord<DbGfpFAdapterConfigurationTx>, {},
     MakeLayerRulesOf<SCtrlGfpFAdapterConfigurationTx, kConfigurationRows>,
     MakeLayerComOf<quor::transport::ComGfpFAdapterConfigurationTx>},
    {"Statistic", LayerRole::Statistic, MakeLayerRecord<DbGfpFAdapterStatisticTx>, {},
     MakeLayerRulesOf<SCtrlGfpFAdapterStatisticTx, kStatisticRows>,
     MakeLayerComOf<quor::transport::ComGfpFAdapterStatisticTx>},
};
inline constexpr std::uint8_t kJoin[] = {Configuration, Statistic, kLayerBaseStep};
inline constexpr LayerDescription kLayer{kParts, {}, nullptr, {.join = kJoin}, kRelations};
static_assert(CheckLayerParts(kLayer));

}  // namespace gfp_adapter_tx

class TestAppGfpFAdapterTxHost : public ApfLayerApplication<ApfTestApplication> {
public:
    explicit TestAppGfpFAdapterTxHost(const ApfIdentifier& identifier = ApfIdentifier("GfpFAdapterTx", 113))
        : ApfLayerApplication(identifier, gfp_adapter_tx::kLayer) {}

    void AddChildApplication(ApfTestApplication* child) override;
    void RemoveChildApplication(ApfTestApplication* child) override;

    DbGfpFAdapterConfigurationTx& GetConfiguration() const {
        return Get<DbGfpFAdapterConfigurationTx>(gfp_adapter_tx::Configuration);
    }
    DbGfpFAdapterStatisticTx& GetStatistic() const {
        return Get<DbGfpFAdapterStatisticTx>(gfp_adapter_tx::Statistic);
    }
    // The configuration follows the records of `parent` (a GFP channel
    // transmitter) and of its parent (the GFP global transmitter); of none
    // for another kind, traced; cleared, it follows none.
    void FollowParentConfigurations(ApfTestApplication* parent);

private:
    SCtrlGfpFAdapterConfigurationTx& Configurations() const {
        return GetController<SCtrlGfpFAdapterConfigurationTx>(gfp_adapter_tx::Configuration);
    }
    SCtrlGfpFAdapterStatisticTx& Statistics() const {
        return GetController<SCtrlGfpFAdapterStatisticTx>(gfp_adapter_tx::Statistic);
    }
};

