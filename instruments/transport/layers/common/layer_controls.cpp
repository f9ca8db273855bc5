#include "instruments/transport/layers/common/layer_controls.h"

#include "instruments/transport/database/db_object.h"

LayerControls::~LayerControls() = default;

void LayerControls::Create(const LayerContext& layer) {
    const auto parts = records_.Description().parts;
    for (std::size_t part = 0; part < parts.size(); ++part) {
        if (!parts[part].make_control) continue;
        const std::size_t count = parts[part].family ? kLayerFamilySize : 1;
        for (std::size_t instance = 0; instance < count; ++instance)
            controls_.push_back({part, instance, parts[part].make_control(layer, part, instance)});
    }
}

void LayerControls::Destroy() {
    while (!controls_.empty()) controls_.pop_back();
    is_attached_ = false;
}

template <class Visit>
void LayerControls::ForEachInUse(std::uint32_t count, Visit visit) {
    for (Entry& entry : controls_)
        if (!records_.Description().parts[entry.part].family || entry.instance < count) visit(entry);
}

void LayerControls::Attach(TestCaseHandler* handler, std::uint32_t count) {
    if (is_attached_) Detach();
    attached_ = count;
    is_attached_ = true;
    ForEachInUse(count, [&](Entry& entry) { entry.control->Attach(handler); });
}

void LayerControls::Detach() {
    if (!is_attached_) return;
    ForEachInUse(attached_, [&](Entry& entry) {
        entry.control->Detach();
        if (records_.Description().parts[entry.part].family)
            records_.At(entry.part, entry.instance).SetState(ObjectStateUnsupported);
    });
    is_attached_ = false;
}

void LayerControls::Reset(std::uint32_t count) {
    ForEachInUse(count, [](Entry& entry) { entry.control->Reset(); });
}

LayerControl* LayerControls::At(std::size_t part, std::size_t instance) const {
    for (const Entry& entry : controls_)
        if (entry.part == part && entry.instance == instance) return entry.control.get();
    return nullptr;
}
