#pragma once
// The transmit group's configuration for a client, over the application's
// DbVcgConfigurationTx, which it owns.
#include "instruments/transport/layers/gfp_vcat/vcg/vcg_group_com.h"

namespace quor::transport {

class ComVcgConfigurationTx : public ComVcgConfiguration<ComVcgConfigurationTx, CLSID_ComVcgConfigurationTx,
                                                         IVcgConfigurationTx, DbVcgConfigurationTx> {
public:
    QUOR_LAYER_METHODS(IVcgConfigurationTx)
};

}  // namespace quor::transport

QUOR_LAYER_CLASS_TYPES(quor::transport::ComVcgConfigurationTx)
