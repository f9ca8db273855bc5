// The connection's rescan: the tree compared with the chassis instead of
// rebuilt, and what changed announced once the object lock is released.
#include "hardware_access/service/keldrin.h"

#include "hardware_access/service/keldrin_frame.h"

void CKeldrin::Rescan(RescanLists& lists) {
    system_.ValidateModuleList(lists.changed_modules, lists.removed_modules, lists.new_modules,
                               lists.changed_units, lists.removed_units, lists.new_units);
    // Items that stayed keep their reservations and owners.
    ForgetRemovedOwners();
}

// A changed item is announced as removed, then added again; modules go
// before their units on the way out and after them on the way in.
void CKeldrin::AnnounceRescan(const RescanLists& lists) {
    auto fire = [&](DISPID event, const std::vector<ULONG>& handles) {
        for (const ULONG h : handles) FireEvent(event, h);
    };
    auto fire_reversed = [&](DISPID event, const std::vector<ULONG>& handles) {
        for (auto h = handles.rbegin(); h != handles.rend(); ++h) FireEvent(event, *h);
    };
    fire(kModuleRemovedEvent, lists.changed_modules);
    fire(kModuleRemovedEvent, lists.removed_modules);
    fire_reversed(kUnitRemovedEvent, lists.removed_units);
    fire_reversed(kUnitRemovedEvent, lists.changed_units);
    fire(kUnitAddedEvent, lists.changed_units);
    fire(kUnitAddedEvent, lists.new_units);
    fire(kModuleAddedEvent, lists.changed_modules);
    fire(kModuleAddedEvent, lists.new_modules);
}
