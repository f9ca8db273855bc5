#pragma once
// What the layer host asks of every application controller, whatever its
// family: attach it to the test, detach it, and reset its records at
// mount. One adapter serves every controller class.
#include <memory>
#include <utility>

#include "instruments/transport/layers/common/layer_records.h"

class DbAppParamBase;
class TestCaseHandler;

class LayerControl {
public:
    virtual ~LayerControl() = default;
    virtual void Attach(TestCaseHandler* handler) = 0;
    virtual void Detach() = 0;
    virtual void Reset() = 0;
};

template <class Controller>
class LayerController final : public LayerControl {
public:
    template <class... Args>
    explicit LayerController(Args&&... args) : controller_(std::forward<Args>(args)...) {}

    void Attach(TestCaseHandler* handler) override { controller_.AttachApplication(handler); }
    void Detach() override { controller_.DetachApplication(); }
    void Reset() override { controller_.ResetObjects(); }
    Controller& Get() { return controller_; }

private:
    Controller controller_;
};

// The maker of a controller over its own record and the parameters.
template <class Controller, class Record>
std::unique_ptr<LayerControl> MakeLayerControlOf(const LayerContext& layer, std::size_t part, std::size_t instance) {
    return std::make_unique<LayerController<Controller>>(static_cast<Record&>(layer.records.At(part, instance)),
                                                         layer.parameters);
}
