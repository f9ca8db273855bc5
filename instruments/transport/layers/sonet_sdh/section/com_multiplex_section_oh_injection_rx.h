#pragma once
// The multiplex section receiver's APS switching mode (0 linear, 1 ring)
// for a client, over the application's DbMsOhInjectionRx, which it owns:
// the put takes the value's low byte and sends it.
#include "instruments/transport/layers/common/layer_com.h"
#include "instruments/transport/layers/sonet_sdh/section/db_ms_oh_injection_rx.h"
#include "instruments/transport/layers/sonet_sdh/section/section_interfaces.h"

namespace quor::transport {

class ComMultiplexSectionOhInjectionRx
    : public LayerCom<ComMultiplexSectionOhInjectionRx, CLSID_ComMultiplexSectionOhInjectionRx,
                      IMultiplexSectionOhInjectionRx, DbMsOhInjectionRx, LayerComKind::Owner> {
public:
    QUOR_LAYER_METHODS(IMultiplexSectionOhInjectionRx)
};

}  // namespace quor::transport

QUOR_LAYER_CLASS_TYPES(quor::transport::ComMultiplexSectionOhInjectionRx)
