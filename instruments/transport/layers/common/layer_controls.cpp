/*
 * Makes controllers from the record table's makers and keeps them in one flat vector, which later
 * calls scan by part and instance. Attach marks each entry it attaches and sets the part's bit in
 * attached_parts_. Detach works from those marks, using the bit to skip the scan when nothing can
 * be attached.
 */
#include "instruments/transport/layers/common/layer_controls.h"

#include "instruments/transport/database/db_object.h"

LayerControls::~LayerControls() = default;

void LayerControls::Create(const LayerContext& layer) {
    for (std::size_t part = 0; part < records_.Description().parts.size(); ++part) Create(layer, part);
}

void LayerControls::Create(const LayerContext& layer, std::size_t part) {
    const LayerPart& row = records_.Description().parts[part];
    if (!row.make_control) return;
    for (std::size_t instance = 0; instance < row.family.Size(); ++instance)
        controls_.push_back({part, instance, row.make_control(layer, part, instance)});
}

// Popped one by one because vector::clear does not promise an order of destruction.
void LayerControls::Destroy() {
    while (!controls_.empty()) controls_.pop_back();
}

void LayerControls::Destroy(std::size_t part) {
    // Released in a pass of its own, so the order does not depend on how erase_if shifts entries.
    for (Entry& entry : controls_)
        if (entry.part == part) entry.control.reset();
    std::erase_if(controls_, [](const Entry& entry) { return !entry.control; });
}

template <class Visit>
void LayerControls::ForEachInUse(std::size_t part, std::uint32_t count, Visit visit) {
    for (Entry& entry : controls_)
        if (entry.part == part && LayerInUse(records_.Description().parts[part], entry.instance, count)) visit(entry);
}

void LayerControls::NoteAttached(std::size_t part, bool attached) {
    // Shifting a 64-bit value by 64 or more is undefined.
    if (part >= 64) return;
    const std::uint64_t bit = std::uint64_t{1} << part;
    attached_parts_ = attached ? attached_parts_ | bit : attached_parts_ & ~bit;
}

void LayerControls::Attach(std::size_t part, TestCaseHandler* handler, std::uint32_t count) {
    // Without this, a count falling from 4 to 2 would leave a counted family's instances 2 and 3
    // attached.
    Detach(part);
    ForEachInUse(part, count, [&](Entry& entry) {
        entry.control->Attach(handler);
        entry.attached = true;
        // Set per visit, so a part with nothing in use keeps its bit clear.
        NoteAttached(part, true);
    });
}

void LayerControls::Detach(std::size_t part) {
    if (!MayHaveAttached(part)) return;
    for (Entry& entry : controls_) {
        if (entry.part != part || !entry.attached) continue;
        entry.control->Detach();
        entry.attached = false;
        if (records_.Description().parts[part].family.active)
            records_.At(part, entry.instance).SetState(ObjectStateUnsupported);
    }
    NoteAttached(part, false);
}

void LayerControls::Reset(std::size_t part, std::uint32_t count) {
    ForEachInUse(part, count, [](Entry& entry) { entry.control->Reset(); });
}

// The pointer is borrowed and dies with its entry in either Destroy.
LayerControl* LayerControls::At(std::size_t part, std::size_t instance) const {
    for (const Entry& entry : controls_)
        if (entry.part == part && entry.instance == instance) return entry.control.get();
    return nullptr;
}
