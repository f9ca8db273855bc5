#pragma once
// An ordinary or contiguously concatenated high-order path below a line:
// its receiver, foreground and background transmitters, placed at the line
// timeslot the path starts on, and one payload child. The classes TmAu4,
// TmAu3, TmAu4nc, TmStsNc and TmSts1 are rows of its table.
#include <span>

#include "instruments/transport/test_model/layers/tm_layer_apps.h"
#include "instruments/transport/test_model/layers/tm_layer_row.h"
#include "instruments/transport/test_model/tm_composite.h"

struct TmHopRow {
    const char* class_name;
    std::span<const TmLayerKind> kinds;
    std::span<const TmLayerAttributes> attributes;  // by the parent line's type
    std::span<const TmLayerRule> rules;
    std::span<const TmLayerChild> children;
};

class TmHop : public TmLayerNode<TmComposite> {
public:
    static std::span<const TmHopRow> Rows();

    TmHop(TmComponent* parent, TmTest* test, const TmLayerInfo& info, const TmHopRow& row);
    ~TmHop() override;

    void CompleteTree() override;
    void Mount() override;
    void GetPositionLevels(std::vector<int>& out) override;
    TmComponent* CreateChild(TmLayerInfo& info) override;
    bool CanModifyChildren() override;

    int GetMaximumTimeslot();
    int GetStandard() const;
    void SetNextGenStatus(bool flag);
    int GetMapping() const { return mapping_; }
    const TmHopRow& GetRow() const { return row_; }

private:
    void ForApps(DbStream& stream, int dir, bool second, TmAppHook hook) override;

    const TmHopRow& row_;
    TmLayerApps apps_{*this};
    TmLayerApps::Slot* rx_;
    TmLayerApps::Slot* fg_;
    TmLayerApps::Slot* bg_;
    int mapping_;
    bool timeslot_listed_ = false;
    bool mapped_ = false;
    bool mountable_set_ = false;
};

// The Mapping of a kind in a row's table (the first kind's when not listed).
int TmMappingOf(std::span<const TmLayerKind> kinds, int nodeType);
// Whether the test state lets a layer's children change (1 or 8).
bool TmLayerMayChange(TmComponent& node);
