#pragma once
// The high-order path transmitter's path overhead bytes and C2 signal label,
// for a client, over the application's "OhInjection" record.
#include "instruments/transport/layers/sonet_sdh/path/com_base_path_oh_injection.h"

namespace quor::transport {

class ComHighOrderOhInjection : public ComBasePathOhInjection<ComHighOrderOhInjection, CLSID_ComHighOrderOhInjection, IHighOrderOhInjection> {};

}  // namespace quor::transport

QUOR_LAYER_CLASS_TYPES(quor::transport::ComHighOrderOhInjection)
