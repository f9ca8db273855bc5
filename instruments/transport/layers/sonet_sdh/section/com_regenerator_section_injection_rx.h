#pragma once
// The regenerator section receiver's expected trace and TIM monitoring for
// a client, over the application's DbRsInjectionRx, which it owns.
#include "instruments/transport/layers/common/layer_com.h"
#include "instruments/transport/layers/sonet_sdh/section/db_rs_injection_rx.h"
#include "instruments/transport/layers/sonet_sdh/section/section_interfaces.h"

namespace quor::transport {

class ComRegeneratorSectionInjectionRx
    : public LayerCom<ComRegeneratorSectionInjectionRx, CLSID_ComRegeneratorSectionInjectionRx,
                      IRegeneratorSectionInjectionRx, DbRsInjectionRx, LayerComKind::Owner> {
public:
    QUOR_LAYER_METHODS(IRegeneratorSectionInjectionRx)
    // The new format's trace is applied again, which decides the result.
    HRESULT put_ExpectedTraceFormat(ETraceFormat format) override;
    // Printable T.50 text only (" Trace is not T50 compliant."), cut to
    // the format's length (15 or 62), then editable or refused; sent.
    HRESULT SetExpectedTrace(ETraceFormat format, BSTR trace) override;

protected:
    // The expected trace of the present format: 0 to 15 or 62.
    bool OwnBound(DbRsInjectionRx& injection, const std::string& member, bool maximum, VARIANT* value) override;
};

}  // namespace quor::transport

QUOR_LAYER_CLASS_TYPES(quor::transport::ComRegeneratorSectionInjectionRx)
