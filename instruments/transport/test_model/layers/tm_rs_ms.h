#pragma once
// A SONET or SDH line: the regenerator and multiplex sections of one line
// signal on a physical interface, with its four section applications. It
// turns a child's position into the line timeslot it starts on, offers
// path children only where their timeslots fit, keeps virtual members and
// ordinary paths apart and keeps the group node's life and save order tied
// to its members. The eight line classes are rows of its table.
#include <span>
#include <string_view>
#include <vector>

#include "instruments/transport/test_model/layers/tm_layer_apps.h"
#include "instruments/transport/test_model/layers/tm_layer_row.h"
#include "instruments/transport/test_model/layers/tm_timeslots.h"
#include "instruments/transport/test_model/tm_composite.h"

class TmHopVcg;

struct TmRsMsRow {
    const char* class_name;
    std::span<const TmLayerKind> kinds;
    std::span<const TmLayerRule> rules;
    std::span<const TmLayerChild> children;
};

class TmRsMs : public TmLayerNode<TmComposite> {
public:
    // The row of a line type, or null.
    static const TmRsMsRow* RowOf(int nodeType);
    static std::span<const TmRsMsRow> Rows();

    TmRsMs(TmComponent* parent, TmTest* test, const TmLayerInfo& info, const TmRsMsRow& row);
    ~TmRsMs() override;

    void Mount() override;
    int GetChildTimeslot(int nodeType, const TmPosition& position) override;
    bool OrderChildForSave(TmComponent* child, std::map<int, TmComponent*>& ordered) override;
    bool IsChildSlotTaken(const std::list<TmComponent*>& active, int nodeType) override;
    void ComputeAvailablePositions(bool checkTaken, const TmChildAllowed& rule, TmChildLayerAvailability& availability,
                                   const std::list<TmComponent*>& active) override;
    TmComponent* CreateChild(TmLayerInfo& info) override;
    bool CanModifyChildren() override;

    TmHopVcg* GetVcgNode() const { return vcg_node_; }
    // Written by the group node itself.
    void SetVcgNode(TmHopVcg* node) { vcg_node_ = node; }
    // A group at (0) when the line has none; its result is not looked at.
    void EnsureVcgNode();
    int GetStandard() const;
    int GetMapping() const { return mapping_; }
    const TmRsMsRow& GetRow() const { return row_; }

private:
    void ForApps(DbStream& stream, int dir, bool second, TmAppHook hook) override;
    // The timeslots the active children take, which candidates are checked against.
    std::vector<tm_slots::SlotUse> SlotUsesOf(const std::list<TmComponent*>& active);

    const TmRsMsRow& row_;
    TmLayerApps apps_{*this};
    TmLayerApps::Slot* rs_rx_;
    TmLayerApps::Slot* ms_rx_;
    TmLayerApps::Slot* rs_tx_;
    TmLayerApps::Slot* ms_tx_;
    TmHopVcg* vcg_node_ = nullptr;
    int mapping_ = 0;
    bool mapped_ = false;
};
