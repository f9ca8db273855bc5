#pragma once
// The nine regenerator section overhead bytes of one timeslot for a client,
// over one DbRsOhInjection.
#include "instruments/transport/framework/com/com_base_configuration.h"
#include "instruments/transport/layers/sonet_sdh/section/section_interfaces.h"

namespace quor::transport {

class ComRegeneratorSectionOhInjection
    : public ComBaseOwner<ComBaseObject<ComRegeneratorSectionOhInjection, CLSID_ComRegeneratorSectionOhInjection,
                                        IRegeneratorSectionOhInjection>> {
public:
    // A byte member's bounds as 16-bit integers.
    HRESULT GetMemberMinValue(BSTR memberId, VARIANT* value) override;
    HRESULT GetMemberMaxValue(BSTR memberId, VARIANT* value) override;

    // The low byte of the key; "Invalid value" above 8.
    HRESULT GetOhByte(ERegeneratorSectionOhByte key, LONG* value) override;
    // The low byte of the value.
    HRESULT SetOhByte(ERegeneratorSectionOhByte key, LONG value) override;
    HRESULT RestoreDefaultOhBytes() override;

private:
    HRESULT ByteBound(BSTR memberId, VARIANT* value, bool maximum);
};

}  // namespace quor::transport
