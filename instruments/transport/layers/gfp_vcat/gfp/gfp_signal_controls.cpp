/*
 * Makes the channel configuration's control from the record at the given part and instance, which
 * must be a `DbGfpSignalConfigurationCoupled` because the cast does not check it.
 */
#include "instruments/transport/layers/gfp_vcat/gfp/gfp_signal_controls.h"

#include "instruments/transport/layers/gfp_vcat/gfp/db_gfp_signal_configuration_coupled.h"

std::unique_ptr<LayerControl> MakeGfpSignalConfigurationControl(const LayerContext& layer, std::size_t part,
                                                                std::size_t instance) {
    return std::make_unique<GfpSignalConfigurationControl>(
        static_cast<DbGfpSignalConfigurationCoupled&>(layer.records.At(part, instance)), layer.parameters);
}
