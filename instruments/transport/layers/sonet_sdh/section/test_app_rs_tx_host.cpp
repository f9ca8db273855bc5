#include "instruments/transport/layers/sonet_sdh/section/test_app_rs_tx_host.h"

std::unique_ptr<LayerControl> rs_tx::MakeOverheadControl(const LayerContext& layer, std::size_t part,
                                                         std::size_t instance) {
    return std::make_unique<LayerController<SCtrlRsOhInjection>>(
        static_cast<DbRsOhInjection&>(layer.records.At(part, instance)),
        static_cast<DbRsInjection&>(layer.records.At(Injection)), layer.parameters);
}

namespace {

// Attached, then following the module's feedback; detached, then letting it go.
class InjectionControl final : public LayerControl {
public:
    InjectionControl(const LayerContext& layer, DbRsInjection& injection, DbRsInjectionFeedback& feedback)
        : controller_(rs_tx::kInjectionRows, layer, injection), feedback_(feedback) {}
    void Attach(TestCaseHandler* handler) override {
        controller_.AttachApplication(handler);
        controller_.AttachFeedback(&feedback_);
    }
    void Detach() override {
        controller_.DetachApplication();
        controller_.DetachFeedback();
    }
    void Reset() override { controller_.ResetObjects(); }
    SCtrlRsInjection& Get() { return controller_; }

private:
    SCtrlRsInjection controller_;
    DbRsInjectionFeedback& feedback_;
};

}  // namespace

std::unique_ptr<LayerControl> rs_tx::MakeInjectionControl(const LayerContext& layer, std::size_t part, std::size_t) {
    return std::make_unique<InjectionControl>(layer, static_cast<DbRsInjection&>(layer.records.At(part)),
                                              static_cast<DbRsInjectionFeedback&>(layer.records.At(Feedback)));
}

SCtrlRsInjection& TestAppRsTxHost::GetInjectionController() const {
    return static_cast<InjectionControl&>(*Controls().At(rs_tx::Injection)).Get();
}
