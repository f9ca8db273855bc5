#pragma once
// The high-order path transmitter's error and alarm injection and path trace,
// for a client, over the application's "Injection" record.
#include "instruments/transport/layers/sonet_sdh/path/com_base_path_injection.h"

namespace quor::transport {

class ComHopInjection : public ComBasePathInjection<ComHopInjection, CLSID_ComHopInjection, IHopInjection> {};

}  // namespace quor::transport

QUOR_LAYER_CLASS_TYPES(quor::transport::ComHopInjection)
