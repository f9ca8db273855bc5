#pragma once
// A PDH layer's application: a described layer whose configuration (part
// 0) follows its twin's "Configuration" while the directions are coupled,
// and whose configuration controller learns the child application's
// placement. A twin without that record leaves the copy stopped; a mount
// at a new path first removes the keys of the earlier one.
#include "instruments/transport/layers/common/apf_layer_application.h"
#include "instruments/transport/layers/pdh/common/pdh_controls.h"

template <class Base>
class PdhApplication : public ApfLayerApplication<Base> {
public:
    PdhApplication(const LayerDescription& layer, const ApfIdentifier& identifier)
        : ApfLayerApplication<Base>(identifier, layer) {}

    void AddChildApplication(ApfTestApplication* child) override {
        if (auto* control = Configuration()) control->SetChildAppParam(child ? child->GetAppParam() : nullptr);
        ApfLayerApplication<Base>::AddChildApplication(child);
    }
    void RemoveChildApplication(ApfTestApplication* child) override {
        if (auto* control = Configuration()) control->ClearChildAppParam();
        ApfLayerApplication<Base>::RemoveChildApplication(child);
    }
    void SetCoupledApplication(ApfTestApplication* coupled) override {
        const DbObjectIdentifier configuration(this->GetIdentifier().GetName(), "Configuration");
        if (coupled && coupled->FindCoupledObject(configuration)) {
            ApfLayerApplication<Base>::SetCoupledApplication(coupled);
            return;
        }
        ApfLayerApplication<Base>::ClearCoupledApplication();
        Base::SetCoupledApplication(coupled);
    }
    void Mount(const std::string& path, std::uint32_t value) override {
        const std::string mounted = this->GetDescription();
        if (!mounted.empty() && mounted != "INVALID" && mounted != path) this->Unmount();
        ApfLayerApplication<Base>::Mount(path, value);
    }

    // The configuration controller, once the controllers exist.
    PdhConfigurationControl* Configuration() const {
        LayerControl* control = this->Controls().At(kPdhConfigurationPart);
        return control ? &static_cast<LayerController<PdhConfigurationControl>&>(*control).Get() : nullptr;
    }
};
