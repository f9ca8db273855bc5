#pragma once
// The inventory's item objects: read-only snapshots of one record each
// (module description, SFP device, device, software package), and the
// hardware option that names a device list. Only the inventory object
// makes them; each text property is one row of its interface's table.
#include "instruments/transport/runtime/ansi_text.h"
#include "instruments/transport/object_model/com_collections.h"
#include "instruments/transport/object_model/com_statistic_item.h"
#include "instruments/transport/link/inventory/inventory_interfaces.h"
#include "instruments/transport/link/inventory/inventory_records.h"
#include "platform/com/bstr.h"

namespace quor::transport {

// An item over one record whose text fields answer BSTR properties.
template <class T, CLSID Clsid, class Itf, class Record>
class ComInventoryItem : public WithoutClassInfo<ComStatisticItem<T, Clsid, Itf, Record>> {
protected:
    HRESULT Text(BSTR* out, std::size_t field) {
        return this->Answer(out, [&](const Record& record) {
            // The text ends at its first NUL; an empty one is an empty BSTR.
            const std::string& text = record.Text(field);
            BSTR value = quor::com::bstr_from_utf16(AnsiToWide(text.c_str()));
            if (!value) ComInstrumentErrorInfo::Throw(E_OUTOFMEMORY);
            return value;
        });
    }
};

#define QUOR_TEXT_PROPERTY(dispid, property, field) \
    HRESULT get_##property(BSTR* value) override { return Text(value, Fields::field); }

class ComModuleDescription final : public ComInventoryItem<ComModuleDescription, CLSID_ComModuleDescription,
                                                           IModuleDescription, ModuleDescriptionContainer> {
    using Fields = ModuleDescriptionFields;

public:
    void SetModuleDescription(const ModuleDescriptionContainer& record) { SetRecord(record); }
    QUOR_MODULE_DESCRIPTION_TEXTS(QUOR_TEXT_PROPERTY)
    // A currency whose 64-bit value is the date number: read as currency, the number / 10000.
    HRESULT get_CalibrationDate(VARIANT* value) override;
};

class ComSfpDevice final : public ComInventoryItem<ComSfpDevice, CLSID_ComSfpDevice, ISfpDevice, SfpDeviceContainer> {
    using Fields = SfpDeviceFields;

public:
    void SetSfpDevice(const SfpDeviceContainer& record) { SetRecord(record); }
    QUOR_SFP_DEVICE_TEXTS(QUOR_TEXT_PROPERTY)
};

class ComDevice final : public ComInventoryItem<ComDevice, CLSID_ComDevice, IDevice, DeviceContainer> {
    using Fields = DeviceFields;

public:
    void SetDevice(const DeviceContainer& record) { SetRecord(record); }
    QUOR_DEVICE_TEXTS(QUOR_TEXT_PROPERTY)
};

class ComSoftwarePackage final : public ComInventoryItem<ComSoftwarePackage, CLSID_ComSoftwarePackage,
                                                         ISoftwarePackage, SoftwarePackageContainer> {
    using Fields = SoftwarePackageFields;

public:
    void SetSoftwarePackage(const SoftwarePackageContainer& record) { SetRecord(record); }
    QUOR_SOFTWARE_PACKAGE_TEXTS(QUOR_TEXT_PROPERTY)
};

#undef QUOR_TEXT_PROPERTY

class ComHardwareOption final
    : public WithoutClassInfo<ComBase<ComHardwareOption, CLSID_ComHardwareOption, IHardwareOption>> {
public:
    const char* GetProgId() override { return LayerProgId<ComHardwareOption>(); }
    void SetDeviceType(EDeviceType type) { type_ = type; }
    void SetDeviceName(std::string name) { name_ = std::move(name); }
    void SetDeviceList(ComDeviceList* list) { list_ = list; }

    HRESULT get_DeviceType(EDeviceType* type) override;
    HRESULT get_DeviceName(BSTR* name) override;
    HRESULT get_DeviceList(IDeviceList** list) override;

private:
    EDeviceType type_ = EGenericDevice;
    std::string name_;
    CComPtr<ComDeviceList> list_;
};

}  // namespace quor::transport
