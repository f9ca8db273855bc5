/*
 * Declares the identifiers, interfaces, dispatch tables and marshalling entry through which
 * clients see the inventory. The text macros are the shared source: a row expands here to a pure
 * virtual getter and in inventory_interfaces.cpp to a dispatch entry, so the two cannot drift
 * apart. Row order also fixes the vtable order, so moving or inserting a row changes the binary
 * interface for existing clients.
 */
#pragma once
// The COM face of the module inventory: IModuleInventory with its three
// lists, and the five item interfaces, each property one row of
// (DISPID, name, record field).
#include "instruments/transport/object_model/com_collection_interfaces.h"
#include "instruments/transport/object_model/object_model_interfaces.h"
#include "platform/com/dispatch.h"
#include "platform/com/marshal_table.h"

// The LONG base fixes the size of the value that get_DeviceType writes. The numbers are repeated
// as constants in db_mod_inv.cpp and must match them.
enum EDeviceType : LONG { EGenericDevice = 0, ESfpDevice = 1 };

// Clients create objects by these identifiers, so a changed value cuts off those built against the
// old one.
inline constexpr CLSID CLSID_ComModuleInventory = "{EAA1B05D-DC45-481F-9C6D-BBDF44107404}"_guid;
inline constexpr CLSID CLSID_ComModuleDescription = "{A18A60AD-2A99-4E7E-92D4-77B7F0BB3AAA}"_guid;
inline constexpr CLSID CLSID_ComSfpDevice = "{E874868A-0014-488C-88F2-F846A05A1CA4}"_guid;
inline constexpr CLSID CLSID_ComHardwareOption = "{2A77A938-F332-4C93-AE6E-D24E2D6920AB}"_guid;
inline constexpr CLSID CLSID_ComDevice = "{89B8CFFF-935F-48C3-BD53-7CEAD0446ECB}"_guid;
inline constexpr CLSID CLSID_ComSoftwarePackage = "{A6010298-335B-4BF7-A791-AB429ECE11FE}"_guid;

// Text properties as (DISPID, property, field of the record's description).
#define QUOR_MODULE_DESCRIPTION_TEXTS(X) \
    X(1, ModuleShortName, Name)          \
    X(2, Revision, Revision)             \
    X(3, SerialNumber, SerialNumber)
// All eleven are texts, PortNumber, Speed and Wavelength included. Each DISPID is one more than
// the field's index in SfpDeviceFields: Speed is 8 here and 7 there.
#define QUOR_SFP_DEVICE_TEXTS(X)                       \
    X(1, HostingModuleShortName, HostingModuleShortName) \
    X(2, PortNumber, PortNumber)                       \
    X(3, Vendor, Vendor)                               \
    X(4, PartNumber, PartNumber)                       \
    X(5, SerialNumber, SerialNumber)                   \
    X(6, Revision, Revision)                           \
    X(7, ConnectorType, ConnectorType)                 \
    X(8, Speed, Speed)                                 \
    X(9, ReachType, ReachType)                         \
    X(10, Wavelength, Wavelength)                      \
    X(11, FiberMode, FiberMode)
#define QUOR_DEVICE_TEXTS(X)                           \
    X(1, HostingModuleShortName, HostingModuleShortName) \
    X(2, PartNumber, PartNumber)                       \
    X(3, SerialNumber, SerialNumber)                   \
    X(4, Revision, Revision)
#define QUOR_SOFTWARE_PACKAGE_TEXTS(X) \
    X(1, Name, Name)                   \
    X(2, Version, Version)

// Expands (1, Name, Name) to a pure virtual get_Name(BSTR*); the DISPID and field columns are
// dropped.
#define QUOR_TEXT_GETTER(dispid, property, field) virtual HRESULT get_##property(BSTR* value) = 0;

struct IModuleDescription : IDispatch {
    static constexpr IID iid = "{60095D3B-25F1-41CC-AAB7-2C2A33FFB820}"_guid;
    // Gives the three text getters. CalibrationDate is declared by hand after them because the
    // record keeps it as a number and the getter returns a VARIANT; its DISPID 4 is set in the
    // dispatch table.
    QUOR_MODULE_DESCRIPTION_TEXTS(QUOR_TEXT_GETTER)
    virtual HRESULT get_CalibrationDate(VARIANT* value) = 0;

protected:
    // Protected and not virtual: an object cannot be deleted through this interface, only
    // released, and no extra vtable slot appears. The other interfaces here do the same.
    ~IModuleDescription() = default;
};

struct ISfpDevice : IDispatch {
    static constexpr IID iid = "{A5533D9A-BE77-4649-A0BA-4D0DCBAE8411}"_guid;
    QUOR_SFP_DEVICE_TEXTS(QUOR_TEXT_GETTER)

protected:
    ~ISfpDevice() = default;
};

struct IHardwareOption : IDispatch {
    static constexpr IID iid = "{0454B9C1-EAE9-45E7-9EFA-F533BE116327}"_guid;
    virtual HRESULT get_DeviceType(EDeviceType* type) = 0;
    virtual HRESULT get_DeviceName(BSTR* name) = 0;
    // Transceivers and generic devices arrive in the same list type, so a client needs DeviceType
    // to tell which item interface to expect.
    virtual HRESULT get_DeviceList(IDeviceList** list) = 0;

protected:
    ~IHardwareOption() = default;
};

struct IDevice : IDispatch {
    static constexpr IID iid = "{AA722D45-DF98-40FD-8C16-8EA1CD9F8747}"_guid;
    QUOR_DEVICE_TEXTS(QUOR_TEXT_GETTER)

protected:
    ~IDevice() = default;
};

struct ISoftwarePackage : IDispatch {
    static constexpr IID iid = "{2C50FA0B-DF74-45F9-BB18-7BBF1DF93D87}"_guid;
    QUOR_SOFTWARE_PACKAGE_TEXTS(QUOR_TEXT_GETTER)

protected:
    ~ISoftwarePackage() = default;
};

#undef QUOR_TEXT_GETTER

struct IModuleInventory : IBaseObject {
    static constexpr IID iid = "{2406D605-758E-4208-9F11-01C50DFED0EA}"_guid;
    using base = IBaseObject;
    // These three follow the order of DISPIDs 25 to 27 in the dispatch table.
    virtual HRESULT get_ModuleDescriptionList(IModuleDescriptionList** list) = 0;
    virtual HRESULT get_HardwareOptionList(IHardwareOptionList** list) = 0;
    virtual HRESULT get_SoftwarePackageList(ISoftwarePackageList** list) = 0;

protected:
    ~IModuleInventory() = default;
};

// Has no events of its own, which is why its dispatch table is empty.
struct IModuleInventoryEvents : quor::com::DispInterface {
    static constexpr IID iid = "{3FA0CD18-417A-4C7B-8498-4B3D9105FB72}"_guid;

protected:
    ~IModuleInventoryEvents() = default;
};

// The specializations are declared here because C++ requires them to be visible before a use that
// would instantiate the primary template.
template <>
const quor::com::DispatchTable& quor::com::dispatch_table<IModuleDescription>();
template <>
const quor::com::DispatchTable& quor::com::dispatch_table<ISfpDevice>();
template <>
const quor::com::DispatchTable& quor::com::dispatch_table<IHardwareOption>();
template <>
const quor::com::DispatchTable& quor::com::dispatch_table<IDevice>();
template <>
const quor::com::DispatchTable& quor::com::dispatch_table<ISoftwarePackage>();
template <>
const quor::com::DispatchTable& quor::com::dispatch_table<IModuleInventory>();
template <>
const quor::com::DispatchTable& quor::com::dispatch_table<IModuleInventoryEvents>();

// Names all seven interfaces declared above; a new one has to be added here as well. Being inline,
// it is one object however many sources include the header.
inline const quor::com::MarshalledInterfaces<IModuleInventory, IModuleInventoryEvents, IModuleDescription, ISfpDevice,
                                             IHardwareOption, IDevice, ISoftwarePackage>
    kModuleInventoryInterfaces;
