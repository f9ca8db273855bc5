#pragma once
// The controllers of one layer application, one per record whose part
// names a maker. Families take part with their first `count` records
// only; the count used at attach is kept, so that detach undoes exactly
// that set, whatever the line says by then.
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
    void Destroy();
    void Attach(TestCaseHandler* handler, std::uint32_t count);
    // Those attached; their family records are left unsupported.
    void Detach();
    void Reset(std::uint32_t count);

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
    };
    template <class Visit>
    void ForEachInUse(std::uint32_t count, Visit visit);

    const LayerRecords& records_;
    std::vector<Entry> controls_;
    std::uint32_t attached_ = 0;
    bool is_attached_ = false;
};
