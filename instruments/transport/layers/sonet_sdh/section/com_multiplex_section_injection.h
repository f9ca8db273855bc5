#pragma once
// The multiplex section's injection for a client, over the application's
// DbMsInjection: its alarm and error types beside IBaseInjection.
#include "instruments/transport/layers/common/layer_injection_com.h"
#include "instruments/transport/layers/sonet_sdh/section/db_ms_injection.h"
#include "instruments/transport/layers/sonet_sdh/section/section_interfaces.h"

namespace quor::transport {

class ComMultiplexSectionInjection
    : public LayerInjectionCom<ComMultiplexSectionInjection, CLSID_ComMultiplexSectionInjection,
                               IMultiplexSectionInjection, DbMsInjection, EMultiplexSectionErrorType,
                               EMultiplexSectionAlarmType> {};

}  // namespace quor::transport

QUOR_LAYER_CLASS_TYPES(quor::transport::ComMultiplexSectionInjection)
