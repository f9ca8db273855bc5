/*
 * Turns a class name from the sub-application table into a new unit. A table of names and function
 * pointers, fixed at compile time, is searched first; a name it lacks is judged by its ending,
 * then by its beginning, and gets a generic unit. The makers share one signature, so units that
 * take a group and units that do not fit the same table. Each unit is created with new and
 * returned as a plain pointer, so the caller takes it over.
 */
#include "instruments/transport/server/host/sub_app_makers_zq90.h"

#include "instruments/transport/test_case/state/sub_app_state_controller.h"
#include "instruments/transport/test_case/handler/apf_test_application_rx.h"
#include "instruments/transport/layers/gfp_vcat/db_vcg_app_param.h"
#include "instruments/transport/layers/gfp_vcat/db_vcg_member_app_param.h"
#include "instruments/transport/layers/pdh/ds3/test_app_ds3_rx_host.h"
#include "instruments/transport/layers/pdh/ds3/test_app_ds3_tx_host.h"
#include "instruments/transport/layers/pdh/ds1/test_app_ds1_rx_host.h"
#include "instruments/transport/layers/pdh/ds1/test_app_ds1_tx_host.h"
#include "instruments/transport/layers/pdh/e1/test_app_e1_rx_host.h"
#include "instruments/transport/layers/pdh/e1/test_app_e1_tx_host.h"
#include "instruments/transport/layers/pdh/e2/test_app_e2_rx_host.h"
#include "instruments/transport/layers/pdh/e2/test_app_e2_tx_host.h"
#include "instruments/transport/layers/pdh/e3/test_app_e3_rx_host.h"
#include "instruments/transport/layers/pdh/e3/test_app_e3_tx_host.h"
#include "instruments/transport/layers/pdh/e4/test_app_e4_rx_host.h"
#include "instruments/transport/layers/pdh/e4/test_app_e4_tx_host.h"
#include "instruments/transport/layers/physical/electrical/test_app_elec_conn_rx_host.h"
#include "instruments/transport/layers/physical/electrical/test_app_elec_conn_tx_host.h"
#include "instruments/transport/layers/physical/ethernet/test_app_external_ethernet_rx_host.h"
#include "instruments/transport/layers/physical/ethernet/test_app_external_ethernet_tx_host.h"
#include "instruments/transport/layers/gfp_vcat/gfp/test_app_gfp_f_adapter_rx_host.h"
#include "instruments/transport/layers/gfp_vcat/gfp/test_app_gfp_f_adapter_tx_host.h"
#include "instruments/transport/layers/gfp_vcat/gfp/test_app_gfp_global_rx_host.h"
#include "instruments/transport/layers/gfp_vcat/gfp/test_app_gfp_global_tx_host.h"
#include "instruments/transport/layers/gfp_vcat/gfp/test_app_gfp_signal_rx_host.h"
#include "instruments/transport/layers/gfp_vcat/gfp/test_app_gfp_signal_tx_host.h"
#include "instruments/transport/layers/physical/optical/test_app_opc_rx_host.h"
#include "instruments/transport/layers/physical/optical/test_app_opc_tx_host.h"
#include "instruments/transport/layers/gfp_vcat/vcg/test_app_vcg_rx_host.h"
#include "instruments/transport/layers/gfp_vcat/vcg/test_app_vcg_tx_host.h"
#include "instruments/transport/layers/gfp_vcat/vcg_member/test_app_vcg_member_rx_host.h"
#include "instruments/transport/layers/gfp_vcat/vcg_member/test_app_vcg_member_tx_host.h"
#include "instruments/transport/layers/physical/pattern/sub_app_user_pattern_host.h"
#include "instruments/transport/layers/physical/pattern/test_app_pattern_rx_host.h"
#include "instruments/transport/layers/physical/pattern/test_app_pattern_tx_host.h"
#include "instruments/transport/layers/physical/sdt/test_app_sdt_rx_host.h"
#include "instruments/transport/layers/physical/timing/sub_app_external_timing_rx_host.h"
#include "instruments/transport/layers/physical/timing/sub_app_external_timing_tx_host.h"
#include "instruments/transport/layers/sonet_sdh/background/test_app_bg_tx_host.h"
#include "instruments/transport/layers/sonet_sdh/high_order_path/test_app_fg_hp_tx_host.h"
#include "instruments/transport/layers/sonet_sdh/high_order_path/test_app_hp_rx_host.h"
#include "instruments/transport/layers/sonet_sdh/low_order_path/test_app_fg_lp_tx_host.h"
#include "instruments/transport/layers/sonet_sdh/low_order_path/test_app_lp_rx_host.h"
#include "instruments/transport/layers/sonet_sdh/path/test_app_fg_tu3_tx_host.h"
#include "instruments/transport/layers/sonet_sdh/path/test_app_tu3_rx_host.h"
#include "instruments/transport/layers/sonet_sdh/section/test_app_ms_rx_host.h"
#include "instruments/transport/layers/sonet_sdh/section/test_app_ms_tx_host.h"
#include "instruments/transport/layers/sonet_sdh/section/test_app_rs_rx_host.h"
#include "instruments/transport/layers/sonet_sdh/section/test_app_rs_tx_host.h"
#include "instruments/transport/link/inventory/sub_app_mod_inv_host_for_zq90.h"
#include "instruments/transport/server/host/apf_layer_group_member.h"
#include "instruments/transport/test_case/fault_monitoring/sub_app_fault_monitoring_host.h"
#include "instruments/transport/server/test_case_host/test_case_handler_host.h"
#include "instruments/transport/test_model/sub_app_test_manager.h"

namespace {

using Maker = ApfSubApplication* (*)(const ApfIdentifier& identifier, ApfSubApplication* group);

// For units built from their identifier alone. The group parameter is there only to match the
// Maker signature and is left unnamed because it is not used; a class that needs its group must be
// entered with MakeMember instead.
template <class Unit>
ApfSubApplication* Make(const ApfIdentifier& identifier, ApfSubApplication*) {
    // Returning it as ApfSubApplication* makes the compiler check that Unit derives from that
    // class, and a Unit without a constructor from an identifier does not compile either. A wrong
    // table entry therefore shows at build time.
    return new Unit(identifier);
}

// A member of the group it is created for.
template <class Unit>
ApfSubApplication* MakeMember(const ApfIdentifier& identifier, ApfSubApplication* group) {
    // The group is passed on as it came, and it is null when the table row names none, so the
    // unit's constructor has to expect that.
    return new Unit(identifier, group);
}

// Chooses between two classes by whether there is a group. Only a layer created with one is an
// ApfLayerGroupMember, so code that wants GetGroup has to test for that class first, and a null
// group is never stored by this path.
template <class Base>
ApfLayerApplication<Base>* NewLayer(const ApfIdentifier& identifier, ApfSubApplication* group) {
    if (group) return new ApfLayerGroupMember<Base>(identifier, group);
    return new ApfLayerApplication<Base>(identifier);
}

// This wrapper exists for its return type. A function that returns ApfLayerApplication<Base>*
// cannot be stored in a Maker, even though the returned pointer itself converts to
// ApfSubApplication*, so the conversion takes place in here.
template <class Base>
ApfSubApplication* MakeLayer(const ApfIdentifier& identifier, ApfSubApplication* group) {
    return NewLayer<Base>(identifier, group);
}

// One table entry, pairing a class name as the sub-application table spells it with the function
// that creates that class.
struct ClassMaker {
    // A view that does not copy the text, so it must refer to storage that lasts as long as the
    // table; the string literals below do.
    std::string_view class_name;
    // Called without a null check, so each entry must supply a function.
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
    {"TestAppTu3RxHost", &Make<TestAppTu3RxHost>},
    {"TestAppFgTu3TxHost", &Make<TestAppFgTu3TxHost>},
    {"TestAppFgLpTxHost", &Make<TestAppFgLpTxHost>},
    {"TestAppLpRxHost", &Make<TestAppLpRxHost>},
    {"TestAppHpRxHost", &Make<TestAppHpRxHost>},
    {"TestAppFgHpTxHost", &Make<TestAppFgHpTxHost>},
    {"TestAppSdtRxHost", &Make<TestAppSdtRxHost>},
    {"TestAppE3TxHost", &Make<TestAppE3TxHost>},
    {"TestAppE3RxHost", &Make<TestAppE3RxHost>},
    {"TestAppE2TxHost", &Make<TestAppE2TxHost>},
    {"TestAppE2RxHost", &Make<TestAppE2RxHost>},
    {"TestAppDs3TxHost", &Make<TestAppDs3TxHost>},
    {"TestAppDs3RxHost", &Make<TestAppDs3RxHost>},
    {"TestAppE4TxHost", &Make<TestAppE4TxHost>},
    {"TestAppE4RxHost", &Make<TestAppE4RxHost>},
    {"TestAppE1TxHost", &Make<TestAppE1TxHost>},
    {"TestAppE1RxHost", &Make<TestAppE1RxHost>},
    {"TestAppDs1TxHost", &Make<TestAppDs1TxHost>},
    {"TestAppDs1RxHost", &Make<TestAppDs1RxHost>},
    {"SubAppUserPatternHost", &Make<SubAppUserPatternHost>},
    {"SubAppFaultMonitoringHost", &Make<SubAppFaultMonitoringHost>},
    {"TestAppBgHpTxHost", &Make<TestAppBgHpTxHost>},
    {"TestAppBgTu3TxHost", &Make<TestAppBgTu3TxHost>},
    {"TestAppBgLpTxHost", &Make<TestAppBgLpTxHost>},
    {"SubAppExternalTimingTxHost", &Make<SubAppExternalTimingTxHost>},
    {"SubAppExternalTimingRxHost", &Make<SubAppExternalTimingRxHost>},
    {"TestAppElecConnTxHost", &Make<TestAppElecConnTxHost>},
    {"TestAppElecConnRxHost", &Make<TestAppElecConnRxHost>},
    {"TestAppExternalEthernetTxHost", &Make<TestAppExternalEthernetTxHost>},
    {"TestAppExternalEthernetRxHost", &Make<TestAppExternalEthernetRxHost>},
    {"TestAppVcgTxHost", &Make<TestAppVcgTxHost>},
    {"TestAppVcgRxHost", &Make<TestAppVcgRxHost>},
    {"TestAppVcgMemberTxHost", &MakeMember<TestAppVcgMemberTxHost>},
    {"TestAppVcgMemberRxHost", &MakeMember<TestAppVcgMemberRxHost>},
    {"TestAppGfpGlobalTxHost", &Make<TestAppGfpGlobalTxHost>},
    {"TestAppGfpGlobalRxHost", &Make<TestAppGfpGlobalRxHost>},
    {"TestAppGfpSignalTxHost", &Make<TestAppGfpSignalTxHost>},
    {"TestAppGfpSignalRxHost", &Make<TestAppGfpSignalRxHost>},
    {"TestAppGfpFAdapterRxHost", &Make<TestAppGfpFAdapterRxHost>},
    {"TestAppOpcTxHost", &Make<TestAppOpcTxHost>},
    {"TestAppOpcRxHost", &Make<TestAppOpcRxHost>},
    {"TestAppPatternTxHost", &Make<TestAppPatternTxHost>},
    {"TestAppPatternRxHost", &Make<TestAppPatternRxHost>},
    {"TestAppGfpFAdapterTxHost", &Make<TestAppGfpFAdapterTxHost>},
};

// Picks a maker by the shape of the name and never returns null. The endings are tested before the
// beginning, so the order decides for names that fit both: without its entry above,
// "SubAppExternalTimingTxHost" would become a transmit layer and not a plain sub-application. The
// comparison is case-sensitive.
Maker GenericMaker(std::string_view class_name) {
    // Layers go through MakeLayer, so a group given to them is kept; the two makers at the end
    // ignore it.
    if (class_name.ends_with("TxHost")) return &MakeLayer<ApfTestApplication>;
    if (class_name.ends_with("RxHost")) return &MakeLayer<ApfTestApplicationRx>;
    // "SubAppStateController" would arrive here if it had no entry of its own, since it has
    // neither ending.
    if (class_name.starts_with("SubApp")) return &Make<ApfSubApplication>;
    // Takes whatever is left, such as "TestCaseHandlerHost" without its entry, which ends in
    // neither "TxHost" nor "RxHost". A misspelt class name also ends up in one of these generic
    // cases and raises no error.
    return &Make<ApfTestApplication>;
}

}  // namespace

// The group may be null. The result is a new unit that has not been added to any factory;
// SubAppFactoryZq90Host sets its description and adds it.
ApfSubApplication* MakeSubAppZq90(std::string_view class_name, const ApfIdentifier& identifier,
                                  ApfSubApplication* group) {
    // The name must match in full, and the first match wins, so a second entry for the same class
    // would never be reached. Because this search comes before the generic choice, adding an entry
    // is enough to replace a generic unit with its real class. A linear search will do, as it runs
    // once for each unit created.
    for (const ClassMaker& built : kBuiltClasses)
        if (built.class_name == class_name) return built.make(identifier, group);
    return GenericMaker(class_name)(identifier, group);
}
