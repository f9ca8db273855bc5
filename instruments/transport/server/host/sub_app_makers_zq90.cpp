#include "instruments/transport/server/host/sub_app_makers_zq90.h"

#include "instruments/transport/database/state/sub_app_state_controller.h"
#include "instruments/transport/framework/application/apf_test_application_rx.h"
#include "instruments/transport/layers/gfp_vcat/db_vcg_app_param.h"
#include "instruments/transport/layers/gfp_vcat/db_vcg_member_app_param.h"
#include "instruments/transport/layers/gfp_vcat/gfp/test_app_gfp_f_adapter_rx_host.h"
#include "instruments/transport/layers/gfp_vcat/gfp/test_app_gfp_global_rx_host.h"
#include "instruments/transport/layers/gfp_vcat/gfp/test_app_gfp_global_tx_host.h"
#include "instruments/transport/layers/gfp_vcat/gfp/test_app_gfp_signal_rx_host.h"
#include "instruments/transport/layers/gfp_vcat/gfp/test_app_gfp_signal_tx_host.h"
#include "instruments/transport/layers/physical/pattern/sub_app_user_pattern_host.h"
#include "instruments/transport/layers/physical/sdt/db_sdt_app_param.h"
#include "instruments/transport/layers/sonet_sdh/background/test_app_bg_tx_host.h"
#include "instruments/transport/layers/sonet_sdh/section/test_app_ms_rx_host.h"
#include "instruments/transport/layers/sonet_sdh/section/test_app_ms_tx_host.h"
#include "instruments/transport/layers/sonet_sdh/section/test_app_rs_rx_host.h"
#include "instruments/transport/layers/sonet_sdh/section/test_app_rs_tx_host.h"
#include "instruments/transport/link/inventory/sub_app_mod_inv_host_for_zq90.h"
#include "instruments/transport/server/host/apf_layer_group_member.h"
#include "instruments/transport/test_case/fault_monitoring/sub_app_fault_monitoring_host.h"
#include "instruments/transport/test_case/host/test_case_handler_host.h"
#include "instruments/transport/test_model/sub_app_test_manager.h"

namespace {

using Maker = ApfSubApplication* (*)(const ApfIdentifier& identifier, ApfSubApplication* group);

template <class Unit>
ApfSubApplication* Make(const ApfIdentifier& identifier, ApfSubApplication*) {
    return new Unit(identifier);
}

template <class Base>
ApfLayerApplication<Base>* NewLayer(const ApfIdentifier& identifier, ApfSubApplication* group) {
    if (group) return new ApfLayerGroupMember<Base>(identifier, group);
    return new ApfLayerApplication<Base>(identifier);
}

template <class Base>
ApfSubApplication* MakeLayer(const ApfIdentifier& identifier, ApfSubApplication* group) {
    return NewLayer<Base>(identifier, group);
}

// The generic layer whose placement is `Parameters`.
template <class Base, class Parameters>
ApfSubApplication* MakeLayerWith(const ApfIdentifier& identifier, ApfSubApplication* group) {
    ApfLayerApplication<Base>* application = NewLayer<Base>(identifier, group);
    application->SetParamMaker(&MakeLayerAppParam<Parameters>);
    return application;
}

// A service disruption receiver: the generic receive layer, placed by a
// DbSdtAppParam.
ApfSubApplication* MakeSdtRx(const ApfIdentifier& identifier, ApfSubApplication*) {
    auto* app = new ApfLayerApplication<ApfTestApplicationRx>(identifier);
    app->SetParamMaker(
        [](const std::string& owner) { return new DbSdtAppParam(DbObjectIdentifier(owner, "SdtAppParam")); });
    return app;
}

struct ClassMaker {
    std::string_view class_name;
    Maker make;
};

// The units built so far; a later layer enters its class here.
constexpr ClassMaker kBuiltClasses[] = {
    {"SubAppModInvHostForZq90", &Make<SubAppModInvHostForZq90>},
    {"SubAppStateController", &Make<SubAppStateController>},
    {"TestCaseHandlerHost", &Make<TestCaseHandlerHost>},
    {"SubAppTestManager", &Make<SubAppTestManager>},
    {"TestAppRsTxHost", &Make<TestAppRsTxHost>},
    {"TestAppRsRxHost", &Make<TestAppRsRxHost>},
    {"TestAppMsTxHost", &Make<TestAppMsTxHost>},
    {"TestAppMsRxHost", &Make<TestAppMsRxHost>},
    {"TestAppSdtRxHost", &MakeSdtRx},
    {"SubAppUserPatternHost", &Make<SubAppUserPatternHost>},
    {"SubAppFaultMonitoringHost", &Make<SubAppFaultMonitoringHost>},
    {"TestAppBgHpTxHost", &Make<TestAppBgHpTxHost>},
    {"TestAppBgTu3TxHost", &Make<TestAppBgTu3TxHost>},
    {"TestAppBgLpTxHost", &Make<TestAppBgLpTxHost>},
    {"TestAppVcgTxHost", &MakeLayerWith<ApfTestApplication, DbVcgAppParam>},
    {"TestAppVcgRxHost", &MakeLayerWith<ApfTestApplicationRx, DbVcgAppParam>},
    {"TestAppVcgMemberTxHost", &MakeLayerWith<ApfTestApplication, DbVcgMemberAppParam>},
    {"TestAppVcgMemberRxHost", &MakeLayerWith<ApfTestApplicationRx, DbVcgMemberAppParam>},
    {"TestAppGfpGlobalTxHost", &Make<TestAppGfpGlobalTxHost>},
    {"TestAppGfpGlobalRxHost", &Make<TestAppGfpGlobalRxHost>},
    {"TestAppGfpSignalTxHost", &Make<TestAppGfpSignalTxHost>},
    {"TestAppGfpSignalRxHost", &Make<TestAppGfpSignalRxHost>},
    {"TestAppGfpFAdapterRxHost", &Make<TestAppGfpFAdapterRxHost>},
};

Maker GenericMaker(std::string_view class_name) {
    if (class_name.ends_with("TxHost")) return &MakeLayer<ApfTestApplication>;
    if (class_name.ends_with("RxHost")) return &MakeLayer<ApfTestApplicationRx>;
    if (class_name.starts_with("SubApp")) return &Make<ApfSubApplication>;
    return &Make<ApfTestApplication>;
}

}  // namespace

ApfSubApplication* MakeSubAppZq90(std::string_view class_name, const ApfIdentifier& identifier,
                                  ApfSubApplication* group) {
    for (const ClassMaker& built : kBuiltClasses)
        if (built.class_name == class_name) return built.make(identifier, group);
    return GenericMaker(class_name)(identifier, group);
}
