#pragma once
// The GFP-F adapter transmitter's internal packet size for a client, over
// the application's DbGfpFAdapterConfigurationTx, which it owns. A put
// outside what 16 bits hold is "too high" before the record's range and
// state are asked; it does not wait for the module.
#include <cstdint>

#include "instruments/transport/layers/common/layer_com.h"
#include "instruments/transport/layers/gfp_vcat/gfp/db_gfp_f_adapter_configuration_tx.h"
#include "instruments/transport/layers/gfp_vcat/gfp/gfp_adapter_interfaces.h"
#include "instruments/transport/layers/gfp_vcat/gfp/gfp_client_limit.h"

namespace quor::transport {

class ComGfpFAdapterConfigurationTx
    : public LayerCom<ComGfpFAdapterConfigurationTx, CLSID_ComGfpFAdapterConfigurationTx, IGfpFAdapterConfigurationTx,
                      DbGfpFAdapterConfigurationTx, LayerComKind::Owner> {
public:
    QUOR_LAYER_METHODS(IGfpFAdapterConfigurationTx)

    HRESULT put_InternalPacketSize(LONG size) override {
        return Change(Interface::iid, [&] {
            DbGfpFAdapterConfigurationTx* record = RequireDbObjectAs<DbGfpFAdapterConfigurationTx>();
            CheckClientLimit(size, 0xFFFF, "The given internal packet size is too high.",
                             ClassNameOf<ComGfpFAdapterConfigurationTx>());
            record->SetInternalPacketSize(static_cast<std::uint16_t>(size));
        });
    }
};

}  // namespace quor::transport

QUOR_LAYER_CLASS_TYPES(quor::transport::ComGfpFAdapterConfigurationTx)
