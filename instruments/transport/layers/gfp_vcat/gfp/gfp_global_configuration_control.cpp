/*
 * Ties the GFP global configuration's controller to a test and releases it again. Attach looks up
 * the test's state record under the handler's own name, and the factory builds the control on the
 * record of the given part and instance.
 */
#include "instruments/transport/layers/gfp_vcat/gfp/gfp_global_configuration_control.h"

#include "instruments/transport/database/db_manager.h"
#include "instruments/transport/layers/gfp_vcat/gfp/db_gfp_global_configuration_coupled.h"
#include "instruments/transport/test_case/db_test_state.h"
#include "instruments/transport/test_case/handler/test_case_handler.h"

namespace {

// The test's state record, registered by its handler as "State".
DbTestState* TestStateOf(TestCaseHandler& handler) {
    const DbObjectIdentifier state(handler.GetIdentifier().GetName(), "State");
    // Null results both when no such record is found and when it is of another type.
    return dynamic_cast<DbTestState*>(handler.GetDbManager().Find(state));
}

}  // namespace

void GfpGlobalConfigurationControl::Attach(TestCaseHandler* handler) {
    controller_.AttachApplication(handler);
    // A null handler is allowed and attaches a null state.
    controller_.AttachTestState(handler ? TestStateOf(*handler) : nullptr);
    controller_.SetClientAttached(false);
}

void GfpGlobalConfigurationControl::Detach() {
    controller_.DetachApplication();
    controller_.DetachTestState();
    controller_.ResetClientAttached();
}

std::unique_ptr<LayerControl> MakeGfpGlobalConfigurationControl(const LayerContext& layer, std::size_t part,
                                                                std::size_t instance) {
    // The static_cast checks nothing at run time, so the part must hold a
    // DbGfpGlobalConfigurationCoupled record.
    return std::make_unique<GfpGlobalConfigurationControl>(
        static_cast<DbGfpGlobalConfigurationCoupled&>(layer.records.At(part, instance)), layer.parameters);
}
