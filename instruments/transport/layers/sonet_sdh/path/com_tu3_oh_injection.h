#pragma once
// The TU-3 transmitter's path overhead bytes and C2 signal label, for a client,
// over the application's "OhInjection" record.
#include "instruments/transport/layers/sonet_sdh/path/com_base_path_oh_injection.h"

namespace quor::transport {

class ComTu3OhInjection : public ComBasePathOhInjection<ComTu3OhInjection, CLSID_ComTu3OhInjection, ITu3OhInjection> {};

}  // namespace quor::transport

QUOR_LAYER_CLASS_TYPES(quor::transport::ComTu3OhInjection)
