#pragma once
// The TU-3 receiver's expected trace and signal label, TIM and PLM monitoring, for
// a client, over the application's "Injection" record.
#include "instruments/transport/layers/sonet_sdh/path/com_base_path_injection_rx.h"

namespace quor::transport {

class ComTu3InjectionRx : public ComBasePathInjectionRx<ComTu3InjectionRx, CLSID_ComTu3InjectionRx, ITu3InjectionRx> {};

}  // namespace quor::transport

QUOR_LAYER_CLASS_TYPES(quor::transport::ComTu3InjectionRx)
