#pragma once
// The nine regenerator section overhead bytes of one timeslot for a client,
// over one DbRsOhInjection, which it owns; a byte's bounds are 16-bit integers.
#include "instruments/transport/layers/common/layer_com.h"
#include "instruments/transport/layers/sonet_sdh/section/db_rs_oh_injection.h"
#include "instruments/transport/layers/sonet_sdh/section/section_interfaces.h"

namespace quor::transport {

class ComRegeneratorSectionOhInjection
    : public LayerCom<ComRegeneratorSectionOhInjection, CLSID_ComRegeneratorSectionOhInjection,
                      IRegeneratorSectionOhInjection, DbRsOhInjection, LayerComKind::Owner, VT_I2> {
public:
    QUOR_LAYER_METHODS(IRegeneratorSectionOhInjection)
    HRESULT RestoreDefaultOhBytes() override;
};

}  // namespace quor::transport

QUOR_LAYER_CLASS_TYPES(quor::transport::ComRegeneratorSectionOhInjection)
