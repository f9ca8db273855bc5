#pragma once
// A module of a unit: its identity, status and reservation, and the
// switching of its power and lights through the transport component.
#include <vector>

#include "common/hardware_types/hardware_types.h"
#include "outside/dorvik/dorvik.h"
#include "platform/com/ccombstr.h"
#include "platform/com/com_ptr.h"
#include "platform/com/safearray.h"

class CHaModule {
public:
    explicit CHaModule(ULONG address);
    virtual ~CHaModule();
    CHaModule(const CHaModule&) = delete;
    CHaModule& operator=(const CHaModule&) = delete;

    void SetHardware(Dorvik::IDorvikPlatform* hardware) { hardware_ = hardware; }

    ULONG GetAddress() const { return address_; }
    CindralLib::EModuleType GetModuleType() const { return module_type_; }
    void SetModuleType(CindralLib::EModuleType type) { module_type_ = type; }
    CindralLib::EModuleStatus GetModuleStatus() const { return module_status_; }
    void SetModuleStatus(CindralLib::EModuleStatus status) { module_status_ = status; }
    CindralLib::EReservationStatus GetReservationStatus() const { return reservation_status_; }
    // Locking a real module for removal switches it off (lights, then
    // power), releasing the lock switches it on (power, then lights); a
    // failed switch leaves the status as it was.
    void SetReservationStatus(CindralLib::EReservationStatus status);
    BSTR GetSerialNumber() const { return serial_number_.Copy(); }
    void SetSerialNumber(const CComBSTR& serial) { serial_number_ = serial; }
    ULONG GetVersionNumber() const { return version_number_; }
    void SetVersionNumber(ULONG version) { version_number_ = version; }
    ULONG GetModuleId() const { return identity_number_; }
    void SetModuleId(ULONG id) { identity_number_ = id; }
    void SetOptions(const BYTE* bytes, ULONG count) { options_.assign(bytes, bytes + count); }
    void AppendOptions(const BYTE* bytes, ULONG count) { options_.insert(options_.end(), bytes, bytes + count); }
    // Null when there are no option bytes; the caller owns the array.
    SAFEARRAY* GetOptions() const;
    const std::vector<BYTE>& Options() const { return options_; }

    // Virtual modules are never switched.
    void PowerOn();
    void SetLights(bool on);

private:
    CComPtr<Dorvik::IDorvikModule> FetchModule() const;

    CComPtr<Dorvik::IDorvikPlatform> hardware_;
    CindralLib::EModuleType module_type_ = CindralLib::MODULE_TYPE_REAL;
    CindralLib::EModuleStatus module_status_ = CindralLib::MODULE_STS_OK;
    CindralLib::EReservationStatus reservation_status_ = CindralLib::RES_STS_AVAILABLE;
    CComBSTR serial_number_;
    ULONG version_number_ = 0;
    ULONG identity_number_ = 0;
    ULONG address_;
    std::vector<BYTE> options_;
};
