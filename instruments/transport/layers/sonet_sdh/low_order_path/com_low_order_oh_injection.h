#pragma once
// The low-order path's overhead bytes and V5 signal label for a client,
// over the application's DbLpOhInjection, which it owns; a byte's bounds
// are VT_I4.
#include "instruments/transport/layers/common/layer_com.h"
#include "instruments/transport/layers/sonet_sdh/low_order_path/db_lp_oh_injection.h"
#include "instruments/transport/layers/sonet_sdh/low_order_path/lop_interfaces.h"

namespace quor::transport {

class ComLowOrderOhInjection
    : public LayerCom<ComLowOrderOhInjection, CLSID_ComLowOrderOhInjection, ILowOrderOhInjection, DbLpOhInjection,
                      LayerComKind::Owner, VT_I4> {
public:
    QUOR_LAYER_METHODS(ILowOrderOhInjection)
    // The value as a signed number inside the byte's bounds ("Invalid Byte
    // value"), then the byte's own checks; V5 sets the label too.
    HRESULT SetOhByte(ELowOrderOhByte byte, LONG value) override;
    HRESULT RestoreDefaultOhBytes() override;
    // A listed label, which V5 then carries; sent.
    HRESULT put_PathSignalLabel(EVtSignalLabelSdh label) override;
};

}  // namespace quor::transport

QUOR_LAYER_CLASS_TYPES(quor::transport::ComLowOrderOhInjection)
