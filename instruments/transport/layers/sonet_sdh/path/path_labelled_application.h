#pragma once
// A described path layer whose signal label follows the layer below it:
// adding a child gives the label its Mapping selects (path_child_labels.h)
// to the controller of part `Part`, removing one gives 0. The child is not
// kept in the child list.
#include "instruments/transport/layers/common/apf_layer_application.h"
#include "instruments/transport/layers/sonet_sdh/path/path_child_labels.h"

template <class Base, class Controller, std::uint8_t Part, const PathChildLabels& Table, const char* Source,
          const char* Refusal>
class PathLabelledApplication : public ApfLayerApplication<Base> {
public:
    PathLabelledApplication(const ApfIdentifier& identifier, const LayerDescription& layer)
        : ApfLayerApplication<Base>(identifier, layer) {}

    // ExceptionNotSupportedError (`Refusal`) for a Mapping the table
    // refuses, the label kept.
    void AddChildApplication(ApfTestApplication* child) override {
        DbAccessKey key(&this->GetDbManager());
        const std::uint8_t label = ChildLabel(Table, *child, Refusal, Source);
        if (Controller* labels = Labels()) labels->SetPathSignalLabel(label);
    }
    void RemoveChildApplication(ApfTestApplication*) override {
        DbAccessKey key(&this->GetDbManager());
        if (Controller* labels = Labels()) labels->SetPathSignalLabel(0);
    }

private:
    // Null once the controllers are gone, when the label has no one to send it.
    Controller* Labels() const { return this->template FindController<Controller>(Part); }
};
