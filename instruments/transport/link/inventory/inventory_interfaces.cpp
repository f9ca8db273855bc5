// The dispatch tables of inventory_interfaces.h, and the types they add to
// the server's type library.
#include "instruments/transport/link/inventory/inventory_interfaces.h"

#include "instruments/transport/object_model/pirrow_type_library.h"

using namespace quor::com;

// Makes a table entry of a property row: (2, Version, Version) becomes prop_get(2, "Version",
// &I::get_Version) with a trailing comma. The field column is unused here, and each function using
// the macro must define the alias I.
#define QUOR_TEXT_ROW(dispid, property, field) prop_get(dispid, #property, &I::get_##property),

template <>
const DispatchTable& quor::com::dispatch_table<IModuleDescription>() {
    using I = IModuleDescription;
    // The last macro row ends in a comma, so the handwritten entry follows directly.
    // CalibrationDate is not a row because its getter takes a VARIANT rather than a BSTR. The
    // table is built on the first call and lives on, so returning a reference is valid.
    static const DispatchTable table{QUOR_MODULE_DESCRIPTION_TEXTS(QUOR_TEXT_ROW)
                                         prop_get(4, "CalibrationDate", &I::get_CalibrationDate)};
    return table;
}

template <>
const DispatchTable& quor::com::dispatch_table<ISfpDevice>() {
    using I = ISfpDevice;
    static const DispatchTable table{QUOR_SFP_DEVICE_TEXTS(QUOR_TEXT_ROW)};
    return table;
}

template <>
const DispatchTable& quor::com::dispatch_table<IDevice>() {
    using I = IDevice;
    static const DispatchTable table{QUOR_DEVICE_TEXTS(QUOR_TEXT_ROW)};
    return table;
}

template <>
const DispatchTable& quor::com::dispatch_table<ISoftwarePackage>() {
    using I = ISoftwarePackage;
    static const DispatchTable table{QUOR_SOFTWARE_PACKAGE_TEXTS(QUOR_TEXT_ROW)};
    return table;
}

#undef QUOR_TEXT_ROW

template <>
const DispatchTable& quor::com::dispatch_table<IHardwareOption>() {
    using I = IHardwareOption;
    // Written out by hand because the three getters have different result types, which the text
    // rows cannot express.
    static const DispatchTable table{prop_get(1, "DeviceType", &I::get_DeviceType),
                                     prop_get(2, "DeviceName", &I::get_DeviceName),
                                     prop_get(3, "DeviceList", &I::get_DeviceList)};
    return table;
}

template <>
const DispatchTable& quor::com::dispatch_table<IModuleInventory>() {
    using I = IModuleInventory;
    // Only the interface's own three properties are listed, not those of IBaseObject. Clients may
    // bind to the DISPIDs directly, so existing numbers must stay as they are.
    static const DispatchTable table{prop_get(25, "ModuleDescriptionList", &I::get_ModuleDescriptionList),
                                     prop_get(26, "HardwareOptionList", &I::get_HardwareOptionList),
                                     prop_get(27, "SoftwarePackageList", &I::get_SoftwarePackageList)};
    return table;
}

template <>
const DispatchTable& quor::com::dispatch_table<IModuleInventoryEvents>() {
    // The events interface has no members, but the header declares this specialization, so any use
    // of it needs this definition to link.
    static const DispatchTable table{};
    return table;
}

namespace {

template <class Itf>
CoclassDescription Item(const CLSID& clsid, const char* name) {
    // For coclasses with a single default interface and no event source, which fits the five item
    // classes.
    return {.clsid = clsid,
            .name = name,
            .interfaces = {{Itf::iid, IMPLTYPEFLAG_FDEFAULT}}};
}

void AddInventoryTypes(TypeLibrary& library) {
    // The values come from the C++ enumerators, so the type library follows any change to
    // EDeviceType.
    library.enumerations.push_back({.name = "EDeviceType",
                                    .values = {{"EGenericDevice", EGenericDevice}, {"ESfpDevice", ESfpDevice}}});
    using quor::transport::DescribeInterface;
    library.interfaces.push_back(DescribeInterface<IModuleInventory>());
    library.interfaces.push_back(DescribeInterface<IModuleInventoryEvents>(true));
    library.interfaces.push_back(DescribeInterface<IModuleDescription>());
    library.interfaces.push_back(DescribeInterface<ISfpDevice>());
    library.interfaces.push_back(DescribeInterface<IHardwareOption>());
    library.interfaces.push_back(DescribeInterface<IDevice>());
    library.interfaces.push_back(DescribeInterface<ISoftwarePackage>());
    // Two entries carry the default flag because COM keeps one default for incoming interfaces and
    // one for sources. IBaseObjectEvents is the default source and also the one that
    // FindConnectionPoint accepts.
    library.coclasses.push_back(
        {.clsid = CLSID_ComModuleInventory,
         .name = "ComModuleInventory",
         .interfaces = {{IModuleInventory::iid, IMPLTYPEFLAG_FDEFAULT},
                        {IBaseObjectEvents::iid, IMPLTYPEFLAG_FDEFAULT | IMPLTYPEFLAG_FSOURCE},
                        {IModuleInventoryEvents::iid, IMPLTYPEFLAG_FSOURCE}}});
    library.coclasses.push_back(Item<IModuleDescription>(CLSID_ComModuleDescription, "ComModuleDescription"));
    library.coclasses.push_back(Item<ISfpDevice>(CLSID_ComSfpDevice, "ComSfpDevice"));
    library.coclasses.push_back(Item<IHardwareOption>(CLSID_ComHardwareOption, "ComHardwareOption"));
    library.coclasses.push_back(Item<IDevice>(CLSID_ComDevice, "ComDevice"));
    library.coclasses.push_back(Item<ISoftwarePackage>(CLSID_ComSoftwarePackage, "ComSoftwarePackage"));
}

// This object ties AddInventoryTypes to the type library; nothing else here refers to the
// function.
const quor::transport::PirrowTypeLibraryPart kInventoryTypes{AddInventoryTypes};

}  // namespace
