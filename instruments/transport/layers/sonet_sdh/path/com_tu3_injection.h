#pragma once
// The TU-3 transmitter's error and alarm injection and path trace, for a client,
// over the application's "Injection" record.
#include "instruments/transport/layers/sonet_sdh/path/com_base_path_injection.h"

namespace quor::transport {

class ComTu3Injection : public ComBasePathInjection<ComTu3Injection, CLSID_ComTu3Injection, ITu3Injection> {};

}  // namespace quor::transport

QUOR_LAYER_CLASS_TYPES(quor::transport::ComTu3Injection)
