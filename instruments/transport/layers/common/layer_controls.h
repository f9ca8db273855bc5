#pragma once
// The controllers of one layer application, one per record whose part
// names a maker, reached part by part. Families counted by the line take
// part with their first `count` records only; those attached are kept, so
// that detach undoes exactly that set, whatever the line says by then.
#include <cstdint>
#include <memory>
#include <vector>

#include "instruments/transport/layers/common/layer_control.h"
#include "instruments/transport/layers/common/layer_records.h"

class LayerControls {
public:
    explicit LayerControls(const LayerRecords& records) : records_(records) {}
    LayerControls(const LayerControls&) = delete;
    LayerControls& operator=(const LayerControls&) = delete;
    ~LayerControls();

    // Made in table order.
    void Create(const LayerContext& layer);
    // Those of one part, made after those already made.
    void Create(const LayerContext& layer, std::size_t part);
    // All, the last made first.
    void Destroy();
    // Those of one part, in the order they were made.
    void Destroy(std::size_t part);
    void Attach(std::size_t part, TestCaseHandler* handler, std::uint32_t count);
    // Those attached; their counted family records are left unsupported.
    void Detach(std::size_t part);
    void Reset(std::size_t part, std::uint32_t count);

    // The controller of a part's record; null where the part has none.
    LayerControl* At(std::size_t part, std::size_t instance = 0) const;
    template <class Controller>
    Controller& Get(std::size_t part, std::size_t instance = 0) const {
        return static_cast<LayerController<Controller>&>(*At(part, instance)).Get();
    }

private:
    struct Entry {
        std::size_t part;
        std::size_t instance;
        std::unique_ptr<LayerControl> control;
        bool attached = false;
    };
    template <class Visit>
    void ForEachInUse(std::size_t part, std::uint32_t count, Visit visit);
    // Whether some controller of the part may be attached: a join finds
    // none, and need not look for them.
    bool MayHaveAttached(std::size_t part) const { return part >= 64 || (attached_parts_ >> part & 1) != 0; }
    void NoteAttached(std::size_t part, bool attached);

    const LayerRecords& records_;
    std::vector<Entry> controls_;
    // Bit p set while part p may have attached controllers; parts from 64
    // on are always looked through.
    std::uint64_t attached_parts_ = 0;
};
