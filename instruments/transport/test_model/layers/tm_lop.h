#pragma once
// A tributary or virtual tributary below a high-order path: TU-11, TU-12,
// TU-2 (SDH) or VT1.5, VT2, VT6 (SONET), with the low-order path receiver
// and foreground transmitter mounted at the tributary's index, and the
// background transmitter told where the foreground sits. The six classes
// are rows of its table.
#include <span>

#include "instruments/transport/test_model/layers/tm_layer_apps.h"
#include "instruments/transport/test_model/layers/tm_layer_row.h"
#include "instruments/transport/test_model/tm_composite.h"

struct TmLopRow {
    const char* class_name;
    std::span<const TmLayerKind> kinds;
    int standard;
    std::span<const TmLayerAttributes> attributes;  // by the parent's type
    std::span<const TmLayerRule> rules;
    std::span<const TmLayerChild> children;
};

class TmLop : public TmLayerNode<TmComposite> {
public:
    static std::span<const TmLopRow> Rows();

    TmLop(TmComponent* parent, TmTest* test, const TmLayerInfo& info, const TmLopRow& row);
    ~TmLop() override;

    void CompleteTree() override;
    void Mount() override;
    void GetPositionLevels(std::vector<int>& out) override;
    TmComponent* CreateChild(TmLayerInfo& info) override;
    bool CanModifyChildren() override;

    int GetStandard() const { return row_.standard; }
    const TmLopRow& GetRow() const { return row_; }

private:
    void ForApps(DbStream& stream, int dir, bool second, TmAppHook hook) override;
    const TmLopRow& row_;
    TmLayerApps apps_{*this};
    TmLayerApps::Slot* rx_;
    TmLayerApps::Slot* fg_;
    TmLayerApps::Slot* bg_;
    int mapping_;
};

// What the low-order nodes share: the payload of an empty node, and the
// receiver's, then the foreground's and background's, save, report or
// restore before the children's.
void TmCompleteWithPayload(TmComposite& node);
void TmForPathDirection(DbStream& stream, int dir, TmAppHook hook, const TmLayerApps::Slot& rx,
                        const TmLayerApps::Slot& fg, const TmLayerApps::Slot& bg);
