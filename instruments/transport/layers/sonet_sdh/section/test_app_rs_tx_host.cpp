#include "instruments/transport/layers/sonet_sdh/section/test_app_rs_tx_host.h"

std::unique_ptr<LayerControl> rs_tx::MakeOverheadControl(const LayerContext& layer, std::size_t part,
                                                         std::size_t instance) {
    return std::make_unique<LayerController<SCtrlRsOhInjection>>(
        static_cast<DbRsOhInjection&>(layer.records.At(part, instance)),
        static_cast<DbRsInjection&>(layer.records.At(Injection)), layer.parameters);
}

void TestAppRsTxHost::JoinTestStructure(TestCaseHandler* handler) {
    SectionApplication::JoinTestStructure(handler);
    GetInjectionController().AttachFeedback(&GetFeedback());
}

void TestAppRsTxHost::LeaveTestStructure() {
    GetInjectionController().DetachFeedback();
    SectionApplication::LeaveTestStructure();
}
