#pragma once
// A unit of a link: its identity and type, its modules, its front panel
// (display, flashing, lock and remote LEDs, the return-to-local button) and,
// on the rack units, the trigger routing of its registers 13 and 15.
#include <vector>

#include "common/hardware_types/hardware_types.h"
#include "hardware_access/model/children.h"
#include "hardware_access/model/ha_module.h"
#include "hardware_access/model/handle.h"
#include "outside/dorvik/dorvik.h"
#include "platform/com/ccombstr.h"
#include "platform/com/com_ptr.h"

// Makes the return-to-local button sink that a unit registers with its
// controller's interrupt source, handing it the controller registers. The
// service gives the model this function, so that the model does not link it.
using ButtonSinkMaker = HRESULT (*)(Dorvik::IDorvikRegisters* controller_registers,
                                    Dorvik::IModuleInterruptNotify** sink);

class CHaUnit {
public:
    explicit CHaUnit(ULONG address);
    virtual ~CHaUnit();
    CHaUnit(const CHaUnit&) = delete;
    CHaUnit& operator=(const CHaUnit&) = delete;

    static void SetButtonSinkMaker(ButtonSinkMaker maker);

    void SetHardware(Dorvik::IDorvikPlatform* hardware) { hardware_ = hardware; }

    // A module added to a unit locked for removal is locked (switched off) too.
    CHaModule* AddModule(ULONG h);
    CHaModule* GetModule(ULONG h) const { return modules_.Get(h); }
    bool ModuleExists(ULONG h) const { return modules_.Exists(h); }
    ULONG GetModuleCount() const { return modules_.Count(); }
    CHaModule* GetModuleByIndex(ULONG i) const { return modules_.ByIndex(i); }
    void RemoveModule(ULONG h) { modules_.Remove(h); }

    ULONG GetAddress() const { return address_; }
    CindralLib::EUnitType GetUnitType() const { return unit_type_; }
    // Also rewrites the slot byte of the address: 0xFE for UNIT_TYPE_YV_36, else 0x0F.
    void SetUnitType(CindralLib::EUnitType type);
    BSTR GetSerialNumber() const { return serial_number_.Copy(); }
    void SetSerialNumber(const CComBSTR& serial) { serial_number_ = serial; }
    ULONG GetUnitId() const { return identity_number_; }
    void SetUnitId(ULONG id) { identity_number_ = id; }
    ULONG GetVersionNumber() const { return version_number_; }
    void SetVersionNumber(ULONG version) { version_number_ = version; }
    CindralLib::EReservationStatus GetReservationStatus() const { return reservation_status_; }
    void SetReservationStatus(CindralLib::EReservationStatus status) { reservation_status_ = status; }
    // No operation changes it.
    CindralLib::ESyncMode GetSyncMode() const { return sync_mode_; }
    // The unit number while no display number is set.
    ULONG GetDisplayNumber() const;
    void SetOptions(const BYTE* bytes, ULONG count) { options_.assign(bytes, bytes + count); }
    SAFEARRAY* GetOptions() const;
    const std::vector<BYTE>& Options() const { return options_; }
    void TurnLights(bool on);

    // Front panel.
    void InitializeHardware();
    void ShowText(const char (&text)[4]);
    void SetDisplayNumber(LONG number);
    void RequestFlash();
    void Flash();
    bool GetLockLed();
    void SetLockLed(bool on);
    bool GetRemoteLed();
    void SetRemoteLed(bool on);
    bool IsButtonArmed() const { return button_sink_ != nullptr; }

    // Trigger routing (register 15) and triggers (register 13).
    bool GetBncTrigIn();
    void SetBncTrigIn(bool on);
    bool GetBncTrigOut();
    void SetBncTrigOut(bool on);
    CindralLib::ETrigPolarity GetBncTrigInPolarity();
    void SelectBncTrigInPolarity(CindralLib::ETrigPolarity polarity);
    CindralLib::ETrigPolarity GetBncTrigOutPolarity();
    void SelectBncTrigOutPolarity(CindralLib::ETrigPolarity polarity);
    CindralLib::ETrigLine GetBncTrigInLine();
    void SelectBncTrigInLine(CindralLib::ETrigLine line);
    CindralLib::ETrigLine GetBncTrigOutLine();
    void SelectBncTrigOutLine(CindralLib::ETrigLine line);
    bool GetBncTrigLink();
    void SetBncTrigLink(bool on);
    void SendTrigger(bool line_a, bool line_b);
    [[noreturn]] void SelectSyncMode(CindralLib::ESyncMode mode);
    [[noreturn]] void ConfigureTrigger(bool first, bool second);

private:
    bool HasDisplay() const;
    bool HasLeds() const;
    bool Routes() const { return HasDisplay(); }
    ULONG ControllerAddress() const;
    ULONG OwnAddress() const;
    bool Led(BYTE mask);
    void SetLed(BYTE mask, bool on);
    void ShowNumber(ULONG number);
    void ArmButton();
    void DisarmButton() noexcept;
    void BindUnitRegisters();
    void WriteSlotPopulation();
    bool TriggerFlag(BYTE mask);
    void SetTriggerFlag(BYTE mask, bool on);
    // The enumerations whose value 0 is a set bit.
    LONG InvertedField(BYTE mask);
    void SelectInvertedField(BYTE mask, LONG value);

    CComPtr<Dorvik::IDorvikPlatform> hardware_;
    Children<CHaModule, SlotKey> modules_;
    ULONG address_;
    CindralLib::EUnitType unit_type_;
    CindralLib::EReservationStatus reservation_status_ = CindralLib::RES_STS_AVAILABLE;
    CindralLib::ESyncMode sync_mode_ = CindralLib::SYNC_USE_INTERNAL;
    CComBSTR serial_number_;
    ULONG identity_number_ = 0;
    ULONG display_number_;
    ULONG version_number_ = 0;
    std::vector<BYTE> options_;
    ULONG flash_state_ = 0;
    ULONG flash_countdown_ = 0;
    CComPtr<Dorvik::IDorvikRegisters> controller_registers_;
    CComPtr<Dorvik::IDorvikRegisters> unit_registers_;
    CComPtr<Dorvik::IModuleInterruptNotify> button_sink_;
};
