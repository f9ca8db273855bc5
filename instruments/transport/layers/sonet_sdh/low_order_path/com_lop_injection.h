#pragma once
// The low-order path's injection for a client: BIP-2 and REI errors, its
// alarms and the J2 path trace, over the application's DbLpInjection.
#include "instruments/transport/layers/common/layer_injection_com.h"
#include "instruments/transport/layers/sonet_sdh/low_order_path/db_lp_injection.h"
#include "instruments/transport/layers/sonet_sdh/low_order_path/lop_interfaces.h"

namespace quor::transport {

class ComLopInjection : public LayerInjectionCom<ComLopInjection, CLSID_ComLopInjection, ILopInjection,
                                                 DbLpInjection, ELopErrorType, ELopAlarmType> {
public:
    QUOR_LAYER_METHODS(ILopInjection)
    // The new format's trace is applied again, cut to its length, and sent.
    HRESULT put_TraceFormat(ETraceFormat format) override;
    HRESULT GetTrace(ETraceFormat format, BSTR* trace) override;
    // Always the trace of the present format, cut to its length.
    HRESULT SetTrace(ETraceFormat format, BSTR trace) override;

protected:
    // The trace of the present format is bounded by its length: 0 to 15 or 62.
    bool OwnBound(DbLpInjection& injection, const std::string& member, bool maximum, VARIANT* value) override;
};

}  // namespace quor::transport

QUOR_LAYER_CLASS_TYPES(quor::transport::ComLopInjection)
