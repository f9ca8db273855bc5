#pragma once
// The nine regenerator section overhead bytes of one timeslot for a client,
// over one DbRsOhInjection; a byte's bounds are 16-bit integers.
#include "instruments/transport/layers/sonet_sdh/section/com_section_overhead.h"
#include "instruments/transport/layers/sonet_sdh/section/db_rs_oh_injection.h"
#include "instruments/transport/layers/sonet_sdh/section/section_interfaces.h"

namespace quor::transport {

class ComRegeneratorSectionOhInjection
    : public ComSectionOverhead<ComRegeneratorSectionOhInjection, CLSID_ComRegeneratorSectionOhInjection,
                                IRegeneratorSectionOhInjection, DbRsOhInjection, ERegeneratorSectionOhByte, VT_I2> {
public:
    HRESULT RestoreDefaultOhBytes() override;
};

}  // namespace quor::transport
