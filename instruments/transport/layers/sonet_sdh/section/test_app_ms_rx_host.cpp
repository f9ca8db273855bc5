/*
 * Builds the statistics controller from a layer's record, parameters and triggers.
 */
#include "instruments/transport/layers/sonet_sdh/section/test_app_ms_rx_host.h"

std::unique_ptr<LayerControl> ms_rx::MakeStatisticControl(const LayerContext& layer, std::size_t part,
                                                         std::size_t instance) {
    // The cast needs a statistic record at this part, and layer.triggers must be set.
    return std::make_unique<LayerController<SCtrlMsStatisticRx>>(
        static_cast<DbBaseStatistic&>(layer.records.At(part, instance)), layer.parameters, *layer.triggers);
}
