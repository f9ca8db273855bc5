#pragma once
// The high-order path receiver's expected trace and signal label, TIM and PLM
// monitoring, for a client, over the application's "Injection" record.
#include "instruments/transport/layers/sonet_sdh/path/com_base_path_injection_rx.h"

namespace quor::transport {

class ComHopInjectionRx : public ComBasePathInjectionRx<ComHopInjectionRx, CLSID_ComHopInjectionRx, IHopInjectionRx> {};

}  // namespace quor::transport

QUOR_LAYER_CLASS_TYPES(quor::transport::ComHopInjectionRx)
