#pragma once
// The external Ethernet client of a GFP-F adapter: a leaf whose receiver
// and transmitter sit on the adapter's paths.
#include <span>

#include "instruments/transport/test_model/layers/tm_layer_apps.h"
#include "instruments/transport/test_model/layers/tm_layer_row.h"
#include "instruments/transport/test_model/tm_leaf.h"

struct TmExtEthernetRow {
    const char* class_name;
    std::span<const TmLayerKind> kinds;
};

class TmExtEthernet : public TmLeaf {
public:
    static std::span<const TmExtEthernetRow> Rows();

    TmExtEthernet(TmComponent* parent, TmTest* test, const TmLayerInfo& info, const TmExtEthernetRow& row);
    ~TmExtEthernet() override;

    void Mount() override;
    void BuildDataPaths() override;
    void SaveContent(DbStream& stream, int dir, bool second) override;
    void WriteDescriptionContent(DbStream& stream, int dir, bool second) override;
    void RestoreContent(DbStream& stream, int dir, bool second) override;

private:
    void ForDirection(DbStream& stream, int dir, TmAppHook hook);

    TmLayerApps apps_{*this};
    TmLayerApps::Slot* rx_;
    TmLayerApps::Slot* tx_;
};
