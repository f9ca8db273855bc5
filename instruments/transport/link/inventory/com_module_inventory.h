#pragma once
// The client's view of the module inventory ("/Pirrow/ModuleInventory"):
// each read of a list property builds a new list of new items from the
// records of the host's "ModuleInventory", so a list read earlier keeps
// what it held. The inventory has no member ranges.
#include "instruments/transport/object_model/com_base_object.h"
#include "instruments/transport/link/inventory/inventory_interfaces.h"

class DbModInv;

namespace quor::transport {

class ComModuleInventory
    : public ComBaseObject<ComModuleInventory, CLSID_ComModuleInventory, IModuleInventory, IModuleInventory::iid,
                           LIBID_PirrowLib, IModuleInventoryEvents> {
public:
    HRESULT InterfaceSupportsErrorInfo(REFIID riid) override;
    // Only IBaseObjectEvents has a connection point.
    HRESULT FindConnectionPoint(REFIID riid, IConnectionPoint** point) override;

    HRESULT GetMemberMinValue(BSTR memberId, VARIANT* value) override;
    HRESULT GetMemberMaxValue(BSTR memberId, VARIANT* value) override;
    HRESULT get_ModuleDescriptionList(IModuleDescriptionList** list) override;
    HRESULT get_HardwareOptionList(IHardwareOptionList** list) override;
    HRESULT get_SoftwarePackageList(ISoftwarePackageList** list) override;

private:
    template <class List, class Item, class Itf, class Member, class Record>
    HRESULT ItemList(Itf** out, Member& (DbModInv::*member)(), void (Item::*set)(const Record&));
};

}  // namespace quor::transport
