#pragma once
// The platform's module broker: selects a module by its logical number and
// reports the selected module's physical address, which names the module in
// the instrument moniker "QUOR.instrument:addr(<address>!<class id>):".
// Callers rely on two positions of its vtable (10: select, 18: address); the
// members between them are the platform's and answer E_NOTIMPL here.
#include "platform/com/automation_types.h"
#include "platform/com/unknown.h"

namespace Vesk {

inline constexpr CLSID CLSID_ModuleBroker = "{FF6427B2-4090-49C1-86AE-600613BD0C2D}"_guid;

struct IModuleBroker : IDispatch {
    static constexpr IID iid = "{EFDEEBED-DFB2-4FD5-84BB-A3732D262563}"_guid;
    virtual HRESULT Reserved7() = 0;
    virtual HRESULT Reserved8() = 0;
    virtual HRESULT Reserved9() = 0;
    virtual HRESULT SelectModule(LONG logical_number) = 0;  // position 10
    virtual HRESULT Reserved11() = 0;
    virtual HRESULT Reserved12() = 0;
    virtual HRESULT Reserved13() = 0;
    virtual HRESULT Reserved14() = 0;
    virtual HRESULT Reserved15() = 0;
    virtual HRESULT Reserved16() = 0;
    virtual HRESULT Reserved17() = 0;
    virtual HRESULT get_PhysicalAddress(BSTR* address) = 0;  // position 18

protected:
    ~IModuleBroker() = default;
};

}  // namespace Vesk
