// The transport component's callbacks: a button pressed, a unit or module
// plugged in or pulled out while the service runs. Each brings the model up
// to date and announces the change on the hardware-event channel.
//
// They serve the component loaded in this process only: a client of another
// process or link that asks for these interfaces is refused, so that no
// client can remove units from the model or fake a button press.
#include "hardware_access/service/keldrin.h"

#include "hardware_access/service/keldrin_frame.h"

using Hold = quor::win::CriticalSectionLock;

namespace {
ULONG HandleOf(Dorvik::ScanAddress a) { return MakeHandle(a.card, a.link, a.unit, a.slot); }
}  // namespace

HRESULT CKeldrin::OnPress(Dorvik::ScanAddress address) {
    return Locked(IKeldrin::iid, [&] {
        RefuseOutsideCallers();
        const ULONG h = HandleOf(address);
        system_.ValidateModuleHandle(h);
        return Announce{kButtonPressedEvent, h};
    });
}

HRESULT CKeldrin::OnAdd(Dorvik::ScanAddress address) {
    return Locked(IKeldrin::iid, [&] {
        RefuseOutsideCallers();
        bool unit_added = false;
        bool module_added = false;
        system_.AddModule(&address, &unit_added, &module_added);
        // The model adds a unit or a module, never both.
        const DISPID event = unit_added ? kUnitAddedEvent : module_added ? kModuleAddedEvent : 0;
        return Announce{event, HandleOf(address)};
    });
}

HRESULT CKeldrin::OnRemove(Dorvik::ScanAddress address) {
    // The model fires the removals itself, under the lock.
    return Locked(IKeldrin::iid, [&] {
        RefuseOutsideCallers();
        system_.RemoveModule(&address);
        ForgetRemovedOwners();
    });
}

// Who reserved a module that is gone holds nothing any more.
void CKeldrin::ForgetRemovedOwners() {
    std::erase_if(reservation_owners_, [&](const auto& owner) { return !system_.ModuleExist(owner.first); });
}
