#pragma once
// The IUnknown-based part of the instrument contract (type library Tavrick)
// that a mono-module instrument object implements: where its module sits and
// how it is prepared, its initialisation at a module location, its state
// events. The IUnknown-based form of IInstrument stands in `unknown_based`
// until the contract's dispatch form in instrument.h gives way to it; both
// name the same interface identifier.
#include "platform/com/unknown.h"

namespace Tavrick {

namespace unknown_based {
struct IInstrument : IUnknown {
    static constexpr IID iid = "{F70D073B-27BF-4047-9BAE-4D3A34A6458D}"_guid;
    virtual HRESULT get_State(LONG* state) = 0;
    virtual HRESULT get_StateText(BSTR* text) = 0;
    virtual HRESULT RestoreDefaultConfig() = 0;

protected:
    ~IInstrument() = default;
};
}  // namespace unknown_based

struct IMonoModuleInstrument : IUnknown {
    static constexpr IID iid = "{6E7ADC1F-C340-4E2A-B920-B68E5151B40F}"_guid;
    virtual HRESULT GetLocation(USHORT* card, USHORT* link, USHORT* unit, USHORT* slot) = 0;
    virtual HRESULT RestoreDefaultConfig() = 0;
    virtual HRESULT get_SerialNumber(BSTR* value) = 0;
    virtual HRESULT get_Identifier(BSTR* value) = 0;
    virtual HRESULT PrepareForRemoval() = 0;
    virtual HRESULT get_ModuleFlag(VARIANT_BOOL* value) = 0;
    virtual HRESULT put_ModuleFlag(VARIANT_BOOL value) = 0;
    virtual HRESULT get_DSPVersions(BSTR* value) = 0;

protected:
    ~IMonoModuleInstrument() = default;
};

struct IInitializeInstrumentLocation : IUnknown {
    static constexpr IID iid = "{2C489EB3-0972-4C6A-A15E-B7967537ABE7}"_guid;
    virtual HRESULT Initialize(SHORT card, SHORT link, SHORT unit, SHORT slot, BSTR name, BSTR options) = 0;

protected:
    ~IInitializeInstrumentLocation() = default;
};

struct IInstrumentEvents : IUnknown {
    static constexpr IID iid = "{0846AE18-750F-47A3-86E1-1231FD790AC5}"_guid;
    virtual HRESULT InstrumentStateChanged(LONG state) = 0;
    virtual HRESULT InstrumentStateTextChanged(BSTR text) = 0;

protected:
    ~IInstrumentEvents() = default;
};
inline constexpr const IID& IID_IInstrumentEvents = IInstrumentEvents::iid;

}  // namespace Tavrick
