#pragma once
// The receive group's configuration for a client, over the application's
// DbVcgConfigurationRx, which it owns.
#include "instruments/transport/layers/gfp_vcat/vcg/vcg_group_com.h"

namespace quor::transport {

class ComVcgConfigurationRx : public ComVcgConfiguration<ComVcgConfigurationRx, CLSID_ComVcgConfigurationRx,
                                                         IVcgConfigurationRx, DbVcgConfigurationRx> {
public:
    QUOR_LAYER_METHODS(IVcgConfigurationRx)
};

}  // namespace quor::transport

QUOR_LAYER_CLASS_TYPES(quor::transport::ComVcgConfigurationRx)
