#pragma once
// A virtual concatenation member: a leaf beside the group under a line. It
// takes the lowest free pair of member applications and the lowest free
// pair of high-order path applications, joins the line's group (made first
// when the line has none) and mounts them; the background transmitter
// stays the group's. The four member classes are rows of its table.
#include <span>
#include <string>
#include <string_view>

#include "instruments/transport/test_model/layers/tm_layer_apps.h"
#include "instruments/transport/test_model/layers/tm_layer_row.h"
#include "instruments/transport/test_model/tm_leaf.h"

class TmHopVcg;
class TmRsMs;

struct TmHopVRow {
    const char* class_name;
    std::span<const TmLayerKind> kinds;
    int standard;
    std::span<const TmLayerAttributes> attributes;
};

class TmHopV : public TmLayerNode<TmLeaf> {
public:
    static const TmHopVRow* RowOf(int nodeType);
    static std::span<const TmHopVRow> Rows();

    // ExceptionRuntimeError "Could not find application" when no pair is
    // free; ExceptionUnexpectedFailure "Cannot create required child HoVcg"
    // when the line could not make its group.
    TmHopV(TmComponent* parent, TmTest* test, const TmLayerInfo& info, const TmHopVRow& row);
    ~TmHopV() override;

    void Mount() override;
    void GetPositionLevels(std::vector<int>& out) override;

    // "hpRx", "hpTx", "memberRx", "memberTx".
    std::string GetChosenName(std::string_view which) const;
    int GetMapping() const { return mapping_; }
    const TmHopVRow& GetRow() const { return row_; }

private:
    void SelectFreeApplications();
    TmRsMs* Line();
    TmHopVcg* Group();
    void ForApps(DbStream& stream, int dir, bool second, TmAppHook hook) override;

    const TmHopVRow& row_;
    TmLayerApps apps_{*this};
    std::string hp_rx_name_, hp_tx_name_, member_rx_name_, member_tx_name_;
    TmLayerApps::Slot* hp_rx_ = nullptr;
    TmLayerApps::Slot* hp_tx_ = nullptr;
    TmLayerApps::Slot* member_rx_ = nullptr;
    TmLayerApps::Slot* member_tx_ = nullptr;
    TmLayerApps::Slot* bg_ = nullptr;
    int mapping_;
    bool joined_rx_ = false;
    bool joined_tx_ = false;
};
