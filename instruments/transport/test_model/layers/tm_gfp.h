#pragma once
// A GFP channel below a high-order path or a group: the GFP global,
// channel and GFP-F adapter applications of each direction stacked on
// three nested paths, and an external Ethernet or pattern payload below
// the adapter, none in through mode while the transmitter's CdfUpi is
// set.
#include <span>

#include "instruments/transport/database/db_identifier.h"
#include "instruments/transport/test_model/layers/tm_layer_apps.h"
#include "instruments/transport/test_model/layers/tm_layer_row.h"
#include "instruments/transport/test_model/tm_composite.h"

struct TmGfpRow {
    const char* class_name;
    std::span<const TmLayerKind> kinds;
    std::span<const TmLayerRule> rules;
    std::span<const TmLayerChild> children;
};

class TmGfp : public TmComposite {
public:
    static std::span<const TmGfpRow> Rows();

    TmGfp(TmComponent* parent, TmTest* test, const TmLayerInfo& info, const TmGfpRow& row);
    ~TmGfp() override;

    void CompleteTree() override;
    void Mount() override;
    void BuildDataPaths() override;
    void SaveContent(DbStream& stream, int dir, bool second) override;
    void WriteDescriptionContent(DbStream& stream, int dir, bool second) override;
    void RestoreContent(DbStream& stream, int dir, bool second) override;
    bool IsChildSlotTaken(const std::list<TmComponent*>& active, int nodeType) override;
    TmComponent* CreateChild(TmLayerInfo& info) override;
    bool CanModifyChildren() override;

    // The transmitter's CdfUpi, asked of its owner first; 0 without one.
    int GetCdfUpi();

private:
    // In through mode with CdfUpi set the channel carries no payload.
    bool CarriesNoPayload();
    // The three applications of a direction, in stack order.
    TmLayerApps::Slot* const* Stack(int dir) const { return dir == TmRx ? rx_ : tx_; }

    const TmGfpRow& row_;
    TmLayerApps apps_{*this};
    TmLayerApps::Slot* rx_[3];
    TmLayerApps::Slot* tx_[3];
    DbIdentifier channel_element_{"GfpChannel"};
    DbIdentifier adapter_element_{"GfpFAdapter"};
    bool cdf_traced_ = false;
};
