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
    makers[46] = [](TmComponent* parent, TmTest* test, const TmLayerInfo& info) -> TmComponent* {
        return new TmBulkFilled(parent, test, info);
    };
}
