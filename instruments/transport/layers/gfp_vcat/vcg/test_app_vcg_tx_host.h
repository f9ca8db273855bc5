#pragma once
// The transmit group "VcgTx" (117), on the plain test application with no
// coupling processor: its configuration and its members' sequence
// indicators, each with its controller and its COM object. It withdraws
// its keys when it leaves the test.
#include "instruments/transport/layers/gfp_vcat/vcg/com_vcg_configuration_tx.h"
#include "instruments/transport/layers/gfp_vcat/vcg/com_vcg_injection.h"
#include "instruments/transport/layers/gfp_vcat/vcg/sctrl_vcg_configuration.h"
#include "instruments/transport/layers/gfp_vcat/vcg/sctrl_vcg_injection.h"
#include "instruments/transport/layers/gfp_vcat/vcg/vcg_group_application.h"

namespace vcg_tx {

enum Part : std::uint8_t { Configuration, Injection };

inline constexpr LayerControlRows kConfigurationRows{.name = "VcgConfigurationTx"};
inline constexpr LayerControlRows kInjectionRows{.name = "VcgInjection"};

inline constexpr LayerPart kParts[] = {
    {"Configuration", LayerRole::Configuration, MakeLayerRecord<DbVcgConfigurationTx>, {},
     MakeLayerRulesOf<SCtrlVcgConfigurationTx, kConfigurationRows>,
     MakeLayerComOf<quor::transport::ComVcgConfigurationTx>},
    {"Injection", LayerRole::Injection, MakeLayerRecord<DbVcgInjection>, {},
     MakeLayerRulesOf<SCtrlVcgInjection, kInjectionRows>, MakeLayerComOf<quor::transport::ComVcgInjection>},
};
inline constexpr LayerDescription kLayer{kParts, {}, nullptr, {}, kVcgGroupRelations};
static_assert(CheckLayerParts(kLayer));

}  // namespace vcg_tx

class TestAppVcgTxHost : public VcgGroupApplication {
public:
    explicit TestAppVcgTxHost(const ApfIdentifier& identifier = ApfIdentifier("VcgTx", 117))
        : VcgGroupApplication(identifier, vcg_tx::kLayer) {}

    // Its keys go with it.
    void LeaveTestStructure() override {
        Unmount();
        VcgGroupApplication::LeaveTestStructure();
    }

    DbVcgConfigurationTx& GetConfiguration() const { return Get<DbVcgConfigurationTx>(vcg_tx::Configuration); }
    DbVcgInjection& GetInjection() const { return Get<DbVcgInjection>(vcg_tx::Injection); }
};
