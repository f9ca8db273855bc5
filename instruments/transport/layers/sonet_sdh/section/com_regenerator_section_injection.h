#pragma once
// The regenerator section's injection for a client: B1 errors, LOF and SEF
// alarms and the J0 section trace, over the application's DbRsInjection.
#include "instruments/transport/layers/common/layer_traced_com.h"
#include "instruments/transport/layers/sonet_sdh/section/db_rs_injection.h"
#include "instruments/transport/layers/sonet_sdh/section/section_interfaces.h"

namespace quor::transport {

class ComRegeneratorSectionInjection
    : public LayerTracedCom<ComRegeneratorSectionInjection, CLSID_ComRegeneratorSectionInjection,
                            IRegeneratorSectionInjection, DbRsInjection, ERegeneratorSectionErrorType,
                            ERegeneratorSectionAlarmType> {
public:
    QUOR_LAYER_METHODS(IRegeneratorSectionInjection)
};

}  // namespace quor::transport

QUOR_LAYER_CLASS_TYPES(quor::transport::ComRegeneratorSectionInjection)
