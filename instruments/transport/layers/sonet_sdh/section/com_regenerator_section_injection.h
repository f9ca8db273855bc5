#pragma once
// The regenerator section's injection for a client: B1 errors, LOF and SEF
// alarms and the J0 section trace, over the application's DbRsInjection.
#include "instruments/transport/layers/common/layer_injection_com.h"
#include "instruments/transport/layers/sonet_sdh/section/db_rs_injection.h"
#include "instruments/transport/layers/sonet_sdh/section/section_interfaces.h"

namespace quor::transport {

class ComRegeneratorSectionInjection
    : public LayerInjectionCom<ComRegeneratorSectionInjection, CLSID_ComRegeneratorSectionInjection,
                               IRegeneratorSectionInjection, DbRsInjection, ERegeneratorSectionErrorType,
                               ERegeneratorSectionAlarmType> {
public:
    QUOR_LAYER_METHODS(IRegeneratorSectionInjection)
    // The new format's trace is applied again, cut to its length, and sent.
    HRESULT put_TraceFormat(ETraceFormat format) override;
    HRESULT GetTrace(ETraceFormat format, BSTR* trace) override;
    // Always the trace of the present format, cut to its length.
    HRESULT SetTrace(ETraceFormat format, BSTR trace) override;

protected:
    // The trace of the present format is bounded by its length: 0 to 15 or 62.
    bool OwnBound(DbRsInjection& injection, const std::string& member, bool maximum, VARIANT* value) override;
};

}  // namespace quor::transport

QUOR_LAYER_CLASS_TYPES(quor::transport::ComRegeneratorSectionInjection)
