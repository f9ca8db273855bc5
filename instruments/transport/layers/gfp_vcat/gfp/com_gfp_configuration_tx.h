#pragma once
// The transmitted GFP settings for a client, over the application's
// DbGfpGlobalConfigurationTx, which it owns.
#include "instruments/transport/layers/common/layer_com.h"
#include "instruments/transport/layers/gfp_vcat/gfp/db_gfp_global_configuration_coupled.h"
#include "instruments/transport/layers/gfp_vcat/gfp/gfp_interfaces.h"

namespace quor::transport {

class ComGfpConfigurationTx : public LayerCom<ComGfpConfigurationTx, CLSID_ComGfpConfigurationTx, IGfpConfigurationTx,
                                              DbGfpGlobalConfigurationTx, LayerComKind::Owner> {
public:
    QUOR_LAYER_METHODS(IGfpConfigurationTx)
};

}  // namespace quor::transport

QUOR_LAYER_CLASS_TYPES(quor::transport::ComGfpConfigurationTx)
