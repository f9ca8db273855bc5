/*
 * Ties the injection's controller to both the injection and the feedback records, and lets the
 * host return it.
 */
#include "instruments/transport/layers/sonet_sdh/section/test_app_rs_tx_host.h"

std::unique_ptr<LayerControl> rs_tx::MakeInjectionControl(const LayerContext& layer, std::size_t part, std::size_t) {
    return std::make_unique<LayerController<SCtrlRsInjection>>(
        kInjectionRows, layer, layer.records.At(part), static_cast<DbRsInjectionFeedback&>(layer.records.At(Feedback)));
}

// The downcast holds because MakeInjectionControl makes this part's controller with exactly that
// type.
SCtrlRsInjection& TestAppRsTxHost::GetInjectionController() const {
    return static_cast<LayerController<SCtrlRsInjection>&>(*Controls().At(rs_tx::Injection)).Get();
}
