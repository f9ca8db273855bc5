/*
 * Answers the inventory properties that are more than a plain text field. The hardware option's
 * getters run inside Frame and throw on a null output pointer, while the calibration date goes
 * through Answer with a function that builds the value from the record.
 */
#include "instruments/transport/link/inventory/com_inventory_items.h"

namespace quor::transport {

HRESULT ComModuleDescription::get_CalibrationDate(VARIANT* value) {
    return Answer(value, [](const ModuleDescriptionContainer& record) {
        VARIANT date;
        date.vt = VT_CY;
        // The number is stored unscaled, so 45000 reads as the currency 4.5.
        date.cyVal.int64 = static_cast<LONGLONG>(record.Number(ModuleDescriptionFields::CalibrationDate));
        return date;
    });
}

HRESULT ComHardwareOption::get_DeviceType(EDeviceType* type) {
    return Frame(IHardwareOption::iid, [&] {
        if (!type) ComInstrumentErrorInfo::Throw(E_POINTER);
        *type = type_;
    });
}

HRESULT ComHardwareOption::get_DeviceName(BSTR* name) {
    return Frame(IHardwareOption::iid, [&] {
        if (!name) ComInstrumentErrorInfo::Throw(E_POINTER);
        *name = quor::com::bstr_from_utf16(AnsiToWide(name_));
        if (!*name) ComInstrumentErrorInfo::Throw(E_OUTOFMEMORY);
    });
}

HRESULT ComHardwareOption::get_DeviceList(IDeviceList** list) {
    return Frame(IHardwareOption::iid, [&] {
        if (!list) ComInstrumentErrorInfo::Throw(E_POINTER);
        *list = nullptr;
        // Without a list the caller gets null and no error.
        if (list_) list_->QueryInterface(IDeviceList::iid, reinterpret_cast<void**>(list));
    });
}

}  // namespace quor::transport
