#pragma once
// The received GFP settings for a client, over the application's
// DbGfpGlobalConfigurationRx, which it owns.
#include "instruments/transport/layers/common/layer_com.h"
#include "instruments/transport/layers/gfp_vcat/gfp/db_gfp_global_configuration_coupled.h"
#include "instruments/transport/layers/gfp_vcat/gfp/gfp_interfaces.h"

namespace quor::transport {

class ComGfpConfigurationRx : public LayerCom<ComGfpConfigurationRx, CLSID_ComGfpConfigurationRx, IGfpConfigurationRx,
                                              DbGfpGlobalConfigurationRx, LayerComKind::Owner> {
public:
    QUOR_LAYER_METHODS(IGfpConfigurationRx)
};

}  // namespace quor::transport

QUOR_LAYER_CLASS_TYPES(quor::transport::ComGfpConfigurationRx)
