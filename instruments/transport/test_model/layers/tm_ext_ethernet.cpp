/*
 * Puts an Ethernet receiver and transmitter on the third path its parent keeps for each direction.
 * The constructor builds the paths and adds both slots, Mount places those the node's direction
 * covers and then sends once, and the destructor releases them. ForApps runs a hook on the one
 * slot of the direction it is asked for.
 */
#include "instruments/transport/test_model/layers/tm_ext_ethernet.h"

#include "instruments/transport/test_case/handler/apf_test_application.h"

namespace {

constexpr int kMapping = 47;
constexpr char kLayer[] = "ExternalEthernet";
constexpr TmLayerKind kKinds[] = {{47, kMapping}};
constexpr TmExtEthernetRow kRows[] = {{"TmExtEthernet", kKinds}};

}  // namespace

std::span<const TmExtEthernetRow> TmExtEthernet::Rows() { return kRows; }

TmExtEthernet::TmExtEthernet(TmComponent* parent, TmTest* test, const TmLayerInfo& info, const TmExtEthernetRow&)
    : TmLayerNode(parent, info, test) {
    BuildDataPaths();
    rx_ = &apps_.Add("ExternalEthernetRx", TmRx);
    tx_ = &apps_.Add("ExternalEthernetTx", TmTx);
}

TmExtEthernet::~TmExtEthernet() { apps_.ReleaseAll(); }

// On the adapter's path of each direction (the third of its triple).
void TmExtEthernet::BuildDataPaths() {
    // If the parent has no third path in a direction, this node gets none there either. From "P/"
    // it gets "P/", the element's text and a slash.
    for (const int dir : {TmRx, TmTx})
        if (const std::string* adapter = GetParent()->GetLayerInfo().GetDataPath(dir, 3))
            GetLayerInfo().AddDataPath(TmDataPathType(*adapter + ElementName().GetText() + "/", dir));
    RegisterDataPaths();
}

void TmExtEthernet::Mount() {
    const int dir = GetLayerInfo().GetDirection();
    for (TmLayerApps::Slot* slot : {rx_, tx_})
        if (dir == TmBoth || dir == slot->dir) apps_.Place(*slot, kMapping, kLayer, TmPathOf(*this, slot->dir), 0);
    if (dir == TmBoth) apps_.Couple({rx_, tx_});
    apps_.Send();
}

void TmExtEthernet::ForApps(DbStream& stream, int dir, bool, TmAppHook hook) {
    if (dir == TmRx || dir == TmTx) TmLayerApps::Run(dir == TmRx ? *rx_ : *tx_, hook, stream);
}



