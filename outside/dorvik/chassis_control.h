#pragma once
// The chassis controls that other processes reach: while a chassis is
// served, its control object runs in the running object table that the
// processes of the machine root share, under the name kChassisControlName.
// A program such as quor-chassis pulls a module, plugs it back and presses
// its button there; each call returns once the service's callback has.
//
//     CComPtr<Dorvik::IDorvikChassisControl> control;
//     Dorvik::find_chassis_control(&control);   // after share_running_object_table()
//     control->Pull(Dorvik::address_value({0, 0, 1, 2}));
//     control->Plug(Dorvik::address_value({0, 0, 1, 2}));
#include <string>

#include "outside/dorvik/dorvik.h"
#include "platform/com/dispatch.h"
#include "platform/com/marshal_table.h"
#include "platform/com/moniker.h"
#include "platform/com/object.h"
#include "platform/com/task_memory.h"

namespace Dorvik {

inline constexpr char16_t kChassisControlName[] = u"Dorvik.Chassis:control";
// Nothing to plug back or to pull at the address (ERROR_NOT_FOUND).
inline constexpr HRESULT kNothingThere = HRESULT_FROM_WIN32(1168);

struct IDorvikChassisControl : IUnknown {
    static constexpr IID iid = "{0F6A3C52-8D1E-4B7A-9E35-6C2D4B8A1F07}"_guid;
    // Plugs back the entry last pulled at the address (OnAdd);
    // kNothingThere when none was.
    virtual HRESULT Plug(ULONG address) = 0;
    // Removes the entry (OnRemove); kNothingThere when there is none.
    virtual HRESULT Pull(ULONG address) = 0;
    // The button of the module (OnPress).
    virtual HRESULT Press(ULONG address) = 0;

protected:
    ~IDorvikChassisControl() = default;
};

// The name under which the control object runs; it binds to nothing by
// itself: the running object table finds the object by the name.
class ChassisControlName : public quor::com::ComObject<ChassisControlName, quor::com::RunningObjectName> {
public:
    HRESULT GetClassID(CLSID* id) override {
        if (!id) return E_POINTER;
        *id = IDorvikChassisControl::iid;
        return S_OK;
    }

private:
    std::u16string RunningName() const override { return kChassisControlName; }
};

inline CComPtr<IMoniker> chassis_control_name() {
    CComPtr<ChassisControlName> name;
    if (FAILED(ChassisControlName::ComObject::CreateInstance(&name.p))) return nullptr;
    return CComPtr<IMoniker>(static_cast<IMoniker*>(name.p));
}

// The control object of the chassis served in this machine root;
// MK_E_UNAVAILABLE when none is.
inline HRESULT find_chassis_control(IDorvikChassisControl** control) {
    if (!control) return E_POINTER;
    *control = nullptr;
    const CComPtr<IMoniker> name = chassis_control_name();
    if (!name) return E_OUTOFMEMORY;
    return name->BindToObject(nullptr, nullptr, IDorvikChassisControl::iid, reinterpret_cast<void**>(control));
}

}  // namespace Dorvik

template <>
const quor::com::DispatchTable& quor::com::dispatch_table<Dorvik::IDorvikChassisControl>();

namespace Dorvik {
inline const quor::com::MarshalledInterfaces<IDorvikChassisControl> kMarshalledChassisControl;
}  // namespace Dorvik
