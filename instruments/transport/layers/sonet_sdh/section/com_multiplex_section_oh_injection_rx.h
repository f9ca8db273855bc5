#pragma once
// The multiplex section receiver's APS switching mode (0 linear, 1 ring)
// for a client, over the application's DbMsOhInjectionRx, which it owns:
// the put takes the value's low byte and sends it.
#include "instruments/transport/layers/common/layer_com.h"
#include "instruments/transport/layers/sonet_sdh/section/db_ms_oh_injection_rx.h"
#include "instruments/transport/layers/sonet_sdh/section/section_interfaces.h"

QUOR_LAYER_COM_CLASS(MultiplexSectionOhInjectionRx, DbMsOhInjectionRx, LayerComKind::Owner)
