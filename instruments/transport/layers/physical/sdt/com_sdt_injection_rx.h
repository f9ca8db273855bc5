#pragma once
// The service disruption measurement switch for a client, over the
// application's DbSdtInjectionRx, which it owns. Only VARIANT_TRUE starts
// the measurement; every put is sent, an unchanged value too, and a put
// whose update the module does not acknowledge still succeeds once the
// wait is over.
#include "instruments/transport/layers/common/layer_com.h"
#include "instruments/transport/layers/physical/sdt/db_sdt_injection_rx.h"
#include "instruments/transport/layers/physical/sdt/sdt_interfaces.h"

namespace quor::transport {

class ComSdtInjectionRx : public LayerCom<ComSdtInjectionRx, CLSID_ComSdtInjectionRx, ISdtInjectionRx,
                                          DbSdtInjectionRx, LayerComKind::Owner> {
public:
    QUOR_LAYER_METHODS(ISdtInjectionRx)
    HRESULT put_MeasurementStatus(VARIANT_BOOL status) override;
};

}  // namespace quor::transport

QUOR_LAYER_CLASS_TYPES(quor::transport::ComSdtInjectionRx)
