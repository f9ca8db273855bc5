#pragma once
// The low-order path receiver's expected trace and label, TIM and PLM
// monitoring, for a client, over the application's DbLpInjectionRx, which
// it owns.
#include "instruments/transport/layers/common/layer_com.h"
#include "instruments/transport/layers/sonet_sdh/low_order_path/db_lp_injection_rx.h"
#include "instruments/transport/layers/sonet_sdh/low_order_path/lop_interfaces.h"

namespace quor::transport {

class ComLopInjectionRx : public LayerCom<ComLopInjectionRx, CLSID_ComLopInjectionRx, ILopInjectionRx,
                                          DbLpInjectionRx, LayerComKind::Owner> {
public:
    QUOR_LAYER_METHODS(ILopInjectionRx)
    HRESULT GetExpectedTrace(ETraceFormat format, BSTR* trace) override;
    // Stored as it comes, whatever its length; editable or refused; sent.
    HRESULT SetExpectedTrace(ETraceFormat format, BSTR trace) override;

protected:
    // The expected trace of the present format: 0 to 15 or 62.
    bool OwnBound(DbLpInjectionRx& injection, const std::string& member, bool maximum, VARIANT* value) override;
};

}  // namespace quor::transport

QUOR_LAYER_CLASS_TYPES(quor::transport::ComLopInjectionRx)
