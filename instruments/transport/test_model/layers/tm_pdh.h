#pragma once
// A PDH or DSn signal: E1, E2, E3, E4, DS1 or DS3, with its overhead
// receiver and transmitter and, where an interface's second receiver
// continues, a second receiver. Its children are the tributaries it
// multiplexes and the pattern payload; while the transmitter's framing
// reads 0 only the payload is offered. The six classes are rows of its
// table.
#include <span>
#include <string>

#include "instruments/transport/test_model/layers/tm_layer_apps.h"
#include "instruments/transport/test_model/layers/tm_layer_row.h"
#include "instruments/transport/test_model/tm_composite.h"

// When a node runs its second receiver: its parent is of `parent_type`,
// and that parent's parent of `grand_parent_type` (-1: any).
struct TmPdhSecondReceiver {
    int parent_type;
    int grand_parent_type;
};

struct TmPdhRow {
    const char* class_name;
    std::span<const TmLayerKind> kinds;
    int standard;
    const char* rx_app;
    const char* tx_app;
    const char* rx2_app;  // null: the class has none
    std::span<const TmPdhSecondReceiver> second_receiver_when;
    int leaf_branch;
    bool framing_gate;  // tributaries only while the transmitter's Framing is not 0
    std::span<const TmLayerAttributes> attributes;
    std::span<const TmLayerRule> rules;
    std::span<const TmLayerChild> children;
};

class TmPdh : public TmLayerNode<TmComposite> {
public:
    static const TmPdhRow* RowOf(int nodeType);
    static std::span<const TmPdhRow> Rows();

    TmPdh(TmComponent* parent, TmTest* test, const TmLayerInfo& info, const TmPdhRow& row);
    ~TmPdh() override;

    void Mount() override;
    void CompleteTree() override;
    bool IsChildSlotTaken(const std::list<TmComponent*>& active, int nodeType) override;
    TmComponent* CreateChild(TmLayerInfo& info) override;
    bool CanModifyChildren() override;

    void SetSecondReceiver(const std::string& name);
    bool HasSecondReceiver() const { return rx2_ != nullptr; }
    // The class's second-receiver name, whether or not this node runs it.
    std::string GetSecondReceiverName() const { return row_.rx2_app ? row_.rx2_app : ""; }
    // The transmitter's Framing, asked of its owner first; 0 when it has no
    // such record or member.
    int GetFraming();
    const TmPdhRow& GetRow() const { return row_; }

private:
    bool OnInterface();
    void ForApps(DbStream& stream, int dir, bool second, TmAppHook hook) override;

    const TmPdhRow& row_;
    TmLayerApps apps_{*this};
    TmLayerApps::Slot* rx_;
    TmLayerApps::Slot* tx_;
    TmLayerApps::Slot* rx2_ = nullptr;
    int mapping_;
    bool mountable_set_ = false;
    bool framing_traced_ = false;
};
