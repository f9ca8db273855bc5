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

class TmExtEthernet : public TmLayerNode<TmLeaf> {
public:
    static std::span<const TmExtEthernetRow> Rows();

    TmExtEthernet(TmComponent* parent, TmTest* test, const TmLayerInfo& info, const TmExtEthernetRow& row);
    ~TmExtEthernet() override;

    void Mount() override;
    void BuildDataPaths() override;

private:
    void ForApps(DbStream& stream, int dir, bool second, TmAppHook hook) override;

    TmLayerApps apps_{*this};
    TmLayerApps::Slot* rx_;
    TmLayerApps::Slot* tx_;
};
