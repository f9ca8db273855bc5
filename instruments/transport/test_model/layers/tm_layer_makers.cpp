/*
 * Fills the map from node type to maker function for the layer families, and lists the application
 * names that layer nodes may place. Each family supplies a table of rows, and every kind in a row
 * becomes one map entry that constructs the family's node with that row. The name list is kept by
 * hand, apart from those tables.
 */
#include "instruments/transport/test_model/layers/tm_layer_makers.h"

#include "instruments/transport/test_model/layers/tm_ext_ethernet.h"
#include "instruments/transport/test_model/layers/tm_gfp.h"
#include "instruments/transport/test_model/layers/tm_hop.h"
#include "instruments/transport/test_model/layers/tm_hop_v.h"
#include "instruments/transport/test_model/layers/tm_hop_vcg.h"
#include "instruments/transport/test_model/layers/tm_lop.h"
#include "instruments/transport/test_model/layers/tm_pdh.h"
#include "instruments/transport/test_model/layers/tm_rs_ms.h"
#include "instruments/transport/test_model/layers/tm_tu3.h"
#include "instruments/transport/test_model/tm_bulk_filled.h"

namespace {

// Each kind of each row of the family's table.
template <class Family>
void AddFamily(std::map<int, TmChildMaker>& makers) {
    // The maker captures the row by reference, so Rows() must span a table that outlives the map,
    // as the constexpr table of TmHopVcg does. Assignment through makers[] means a later entry for
    // the same node type replaces an earlier one.
    for (const auto& row : Family::Rows())
        for (const TmLayerKind& kind : row.kinds)
            makers[kind.node_type] = [&row](TmComponent* parent, TmTest* test, const TmLayerInfo& info) -> TmComponent* {
                return new Family(parent, test, info, row);
            };
}

}  // namespace

void TmAddLayerMakers(std::map<int, TmChildMaker>& makers) {
    AddFamily<TmRsMs>(makers);
    AddFamily<TmHop>(makers);
    AddFamily<TmHopVcg>(makers);
    AddFamily<TmHopV>(makers);
    AddFamily<TmPdh>(makers);
    AddFamily<TmLop>(makers);
    AddFamily<TmTu3>(makers);
    AddFamily<TmGfp>(makers);
    AddFamily<TmExtEthernet>(makers);
    // The payload node takes no row, so it is entered directly. Coming last, it wins over any
    // family kind registered as 46.
    makers[46] = [](TmComponent* parent, TmTest* test, const TmLayerInfo& info) -> TmComponent* {
        return new TmBulkFilled(parent, test, info);
    };
}

namespace {

// A fixed application name newly used by a layer node has to be added here too, since nothing
// derives this list from the slots.
constexpr const char* kFixedNames[] = {
    "SdhRsRx", "SdhMsRx", "SdhRsTx", "SdhMsTx", "SdhHpRx", "SdhHpFGTx", "SdhHpBGTx", "VcgRx", "VcgTx",
    "SdhLpRx", "SdhLpFGTx", "SdhLpBGTx", "SdhTu3Rx", "SdhTu3FGTx", "SdhTu3BGTx", "GfpRx", "GfpTx",
    "GfpSignalRx", "GfpSignalTx", "GfpFAdapterRx", "GfpFAdapterTx", "ExternalEthernetRx", "ExternalEthernetTx",
    "E1OhRx", "E1OhTx", "E1OhRx2", "E2OhRx", "E2OhTx", "E3OhRx", "E3OhTx", "E4OhRx", "E4OhTx",
    "Ds1OhRx", "Ds1OhTx", "Ds1OhRx2", "Ds3OhRx", "Ds3OhTx", "Ds3OhRx2",
    "PtrnSdhRx_1", "PtrnSdhTx_1", "PtrnE4Rx_1", "PtrnE4Tx_1", "PtrnDs3E3Rx_1", "PtrnDs3E3Tx_1", "PtrnDs3E3Rx_2",
    "PtrnDs2E2Rx_1", "PtrnDs2E2Tx_1", "PtrnDs1E1Rx_1", "PtrnDs1E1Tx_1", "PtrnDs1E1Rx_2", "PtrnVcatRx_1",
    "PtrnVcatTx_1", "PtrnGfpRx_1", "PtrnGfpTx_1"};
// These are stems that get a number appended. SdhHpRx and SdhHpFGTx also stand in the fixed list,
// because both the plain and the numbered forms are used as names.
constexpr const char* kNumberedNames[] = {"SdhHpRx", "SdhHpFGTx", "VcgMemberRx", "VcgMemberTx"};

}  // namespace

std::vector<std::string> TmLayerApplicationNames() {
    std::vector<std::string> names(std::begin(kFixedNames), std::end(kFixedNames));
    for (const char* name : kNumberedNames)
        for (int n = 1; n <= 21; ++n) names.push_back(std::string(name) + "_" + std::to_string(n));
    return names;
}
