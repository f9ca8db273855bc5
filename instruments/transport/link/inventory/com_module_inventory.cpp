/*
 * Turns the records of a DbModInv into COM objects for a client. A list getter finds the database
 * object, clears the caller's pointer, takes a DbAccessKey and reads the records through a
 * refreshing accessor, and AddItems then makes one item per record. Hardware options nest one
 * level deeper: AddOption wraps a filled device list in an option and adds that to the option
 * list. The new list is handed over by Detach as the last step, so a creation failure on the way
 * leaves the caller with null.
 */
#include "instruments/transport/link/inventory/com_module_inventory.h"

#include "instruments/transport/database/db_access_lock.h"
#include "instruments/transport/link/inventory/com_inventory_items.h"
#include "instruments/transport/link/inventory/db_mod_inv.h"

namespace quor::transport {
namespace {

// Appends one new item per record to `list`; the first failure's HRESULT.
template <class Item, class Record, class List>
HRESULT AddItems(List& list, const std::vector<Record>& records, void (Item::*set)(const Record&)) {
    // An empty vector adds nothing and gives S_OK. After a failure the items already added stay in
    // the list, so callers drop the whole list.
    for (const Record& record : records) {
        CComPtr<Item> item;
        const HRESULT made = Item::CreateInstance(&item.p);
        if (FAILED(made)) return made;
        ((*item).*set)(record);
        list.Add(item);
    }
    return S_OK;
}

// A hardware option over a new device list of the records' items.
template <class Item, class Record>
HRESULT AddOption(ComHardwareOptionList& options, const char* name, EDeviceType type,
                  const std::vector<Record>& records, void (Item::*set)(const Record&)) {
    // `made` carries the first failure past the later steps to one check, which comes before
    // `option` is used because its pointer is still null if creation failed or was skipped.
    CComPtr<ComDeviceList> devices;
    HRESULT made = ComDeviceList::CreateInstance(&devices.p);
    if (SUCCEEDED(made)) made = AddItems<Item>(*devices, records, set);
    CComPtr<ComHardwareOption> option;
    if (SUCCEEDED(made)) made = ComHardwareOption::CreateInstance(&option.p);
    if (FAILED(made)) return made;
    option->SetDeviceName(name);
    option->SetDeviceType(type);
    option->SetDeviceList(devices);
    // Added last, so a failure above leaves no half-filled option in `options`.
    options.Add(option);
    return S_OK;
}

}  // namespace

HRESULT ComModuleInventory::InterfaceSupportsErrorInfo(REFIID riid) {
    return riid == IModuleInventory::iid ? S_OK : S_FALSE;
}

HRESULT ComModuleInventory::FindConnectionPoint(REFIID riid, IConnectionPoint** point) {
    // Any other interface is refused here, IModuleInventoryEvents included. The caller's pointer
    // is nulled first so that it holds no stale value next to the error.
    if (riid != IBaseObjectEvents::iid) {
        if (point) *point = nullptr;
        return point ? CONNECT_E_NOCONNECTION : E_POINTER;
    }
    return ComBaseObject::FindConnectionPoint(riid, point);
}

HRESULT ComModuleInventory::GetMemberMinValue(BSTR, VARIANT*) {
    return Frame(IModuleInventory::iid, [] { ComInstrumentErrorInfo::Throw(E_NOTIMPL); });
}

HRESULT ComModuleInventory::GetMemberMaxValue(BSTR, VARIANT*) {
    return Frame(IModuleInventory::iid, [] { ComInstrumentErrorInfo::Throw(E_NOTIMPL); });
}

// A new list of one new item per record of `member`.
template <class List, class Item, class Itf, class Member, class Record>
HRESULT ComModuleInventory::ItemList(Itf** out, Member& (DbModInv::*member)(), void (Item::*set)(const Record&)) {
    // Callers name only List; the other template parameters are deduced from the accessor and the
    // setter passed in.
    return Frame(IModuleInventory::iid, [&]() -> HRESULT {
        DbModInv* inventory = RequireDbObjectAs<DbModInv>();
        if (!out) ComInstrumentErrorInfo::Throw(E_POINTER);
        *out = nullptr;
        CComPtr<List> made;
        HRESULT result = List::CreateInstance(&made.p);
        if (FAILED(result)) return result;
        // Lives to the end of the lambda, so the accessor's update request and the walk over the
        // records both happen while the key is held.
        DbAccessKey key(inventory);
        result = AddItems<Item>(*made, (inventory->*member)().GetValue().GetList(), set);
        if (FAILED(result)) return result;
        *out = made.Detach();
        return S_OK;
    });
}

HRESULT ComModuleInventory::get_ModuleDescriptionList(IModuleDescriptionList** list) {
    return ItemList<ComModuleDescriptionList>(list, &DbModInv::ModuleDescriptionList,
                                              &ComModuleDescription::SetModuleDescription);
}

HRESULT ComModuleInventory::get_SoftwarePackageList(ISoftwarePackageList** list) {
    return ItemList<ComSoftwarePackageList>(list, &DbModInv::SoftwarePackageList,
                                            &ComSoftwarePackage::SetSoftwarePackage);
}

// "SFP" always, "NG Extended Memory" only with memory records.
HRESULT ComModuleInventory::get_HardwareOptionList(IHardwareOptionList** list) {
    return Frame(IModuleInventory::iid, [&]() -> HRESULT {
        DbModInv* inventory = RequireDbObjectAs<DbModInv>();
        if (!list) ComInstrumentErrorInfo::Throw(E_POINTER);
        *list = nullptr;
        CComPtr<ComHardwareOptionList> options;
        HRESULT result = ComHardwareOptionList::CreateInstance(&options.p);
        if (FAILED(result)) return result;
        DbAccessKey key(inventory);
        // Added even without transceiver records; the option then holds an empty device list.
        result = AddOption<ComSfpDevice>(*options, "SFP", ESfpDevice, inventory->SfpDeviceList().GetValue().GetList(),
                                         &ComSfpDevice::SetSfpDevice);
        // Plain `auto` makes this a copy of the records, used for both the empty test and the
        // items.
        const auto memory = inventory->DdrDeviceList().GetValue().GetList();
        // With two memory records the client gets two options, the second holding two devices;
        // with none it gets the SFP option alone. The local text form in DbModInv writes both
        // options in either case.
        if (SUCCEEDED(result) && !memory.empty())
            result = AddOption<ComDevice>(*options, "NG Extended Memory", EGenericDevice, memory, &ComDevice::SetDevice);
        if (FAILED(result)) return result;
        *list = options.Detach();
        return S_OK;
    });
}

}  // namespace quor::transport
