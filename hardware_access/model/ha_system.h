#pragma once
// The platform hardware model: the tree of cards, links, units and modules
// built from what the transport component reports, its lookups and handle
// validations, the virtual items and the hot-plug additions and removals.
//
// The model has no lock: every caller holds the lock of the service object.
#include <atomic>
#include <map>
#include <memory>
#include <vector>

#include "common/hardware_types/hardware_types.h"
#include "hardware_access/model/ec_device.h"
#include "hardware_access/model/ha_card.h"
#include "hardware_access/model/handle.h"
#include "platform/win/model_clock.h"
#include "outside/dorvik/dorvik.h"
#include "outside/power_manager/power_manager.h"
#include "platform/com/com_ptr.h"
#include "platform/com/safearray.h"

class CHaSystem {
public:
    // The DISPIDs of the hardware-event channel that the model fires.
    static constexpr DISPID kModuleRemovedEvent = 2;
    static constexpr DISPID kUnitRemovedEvent = 4;

    CHaSystem();
    virtual ~CHaSystem();
    CHaSystem(const CHaSystem&) = delete;
    CHaSystem& operator=(const CHaSystem&) = delete;

    void SetHardwareObject(Dorvik::IDorvikPlatform* hardware) { hardware_ = hardware; }
    Dorvik::IDorvikPlatform* GetHardwareObject() const { return hardware_; }
    void SetEventChannel(IDispatch* channel) { event_channel_ = channel; }
    // Read without the service's lock too: the type is one atomic value.
    CindralLib::EPlatformType GetPlatformType() const { return platform_type_.load(); }

    // Lookups; they do not validate, the callers do.
    ULONG GetCardCount() const { return ULONG(cards_.size()); }
    CHaCard* GetCardByIndex(ULONG i) const;
    CHaCard* GetCard(ULONG h) const;
    bool CardExist(ULONG h) const { return GetCard(h) != nullptr; }
    bool LinkExist(ULONG h) const { return GetLinkIfPresent(h) != nullptr; }
    bool UnitExist(ULONG h) const { return GetUnit(h) != nullptr; }
    bool ModuleExist(ULONG h) const { return GetModule(h) != nullptr; }
    CHaLink* GetLinkIfPresent(ULONG h) const;
    CHaUnit* GetUnit(ULONG h) const;
    CHaModule* GetModule(ULONG h) const;
    ULONG GetUnitCount() const;
    ULONG GetModuleCount() const;
    ULONG GetUnitHandle(ULONG card, ULONG link, ULONG unit) const;

    void CreateCard(ULONG h);
    void CreateLink(ULONG h);
    void CreateUnit(ULONG h);
    CHaModule* CreateModule(ULONG h);
    void RemoveCard(ULONG h) { cards_.erase(CardKey(h)); }
    void RemoveLink(ULONG h);
    void RemoveUnit(ULONG h);
    void RemoveModuleFromUnit(ULONG h);
    void ClearCards();

    // E_HANDLE unless the item exists (cards and units: with this very handle).
    void ValidateCardHandle(ULONG h) const;
    void ValidateUnitHandle(ULONG h) const;
    void ValidateModuleHandle(ULONG h) const;

    // One-dimensional VT_I4 arrays of the stored handles in tree order.
    void GetCardList(SAFEARRAY** list) const;
    void GetUnitList(SAFEARRAY** list) const;
    void GetModuleList(SAFEARRAY** list) const;

    // The first scan: the tree is rebuilt from the component's addresses.
    void BuildInfoList();
    // The rescan (ha_system_rescan.cpp): the tree is brought up to date with
    // what the component reports, keeping the items that did not change;
    // the handles of what changed are appended to the lists.
    void ValidateModuleList(std::vector<ULONG>& changed_modules, std::vector<ULONG>& removed_modules,
                            std::vector<ULONG>& new_modules, std::vector<ULONG>& changed_units,
                            std::vector<ULONG>& removed_units, std::vector<ULONG>& new_units);
    void FillUnitInfo(ULONG h);
    // Never fails: a failing step ends it.
    void FillModuleInfo(ULONG h) noexcept;
    void ReadModuleInfo(Dorvik::IDorvikIdentity* identity, CHaModule* module);
    void ReadSubModuleInfo(BYTE group, Dorvik::IDorvikIdentity* identity, CHaModule* module);
    // Each unit's own initialisation, in tree order; the first failure ends the walk.
    void InitializeUnits();

    // Reservation and module status (ha_system_reservation.cpp). The
    // operations that do not validate their handle rely on their callers.
    bool CanReserveUnit(ULONG h) const;
    void ReserveUnit(ULONG h);
    void GetUnitReservationStatus(ULONG h, CindralLib::EReservationStatus* status) const;
    bool IsModuleAvailable(ULONG h) const;
    // A status outside the enumeration is E_INVALIDARG: stored, it would
    // lock the module until the next full scan.
    void ReserveModule(ULONG h, CindralLib::EReservationStatus status);
    void ReleaseModule(ULONG h);
    void GetModuleReservationStatus(ULONG h, CindralLib::EReservationStatus* status) const;
    void SetModuleStatus(ULONG h, CindralLib::EModuleStatus status);
    void GetModuleStatus(ULONG h, CindralLib::EModuleStatus* status) const;

    // Hardware start and platform detection (ha_system_start.cpp): Initialize,
    // the detection, and Start on the platforms that need it.
    void StartHardware();
    void DetectPlatform() noexcept;
    bool IsHardwareStarted() const { return hardware_started_; }
    bool HasEcDevice() const { return ec_device_ != nullptr; }

    ULONG AddVirtualUnit();
    ULONG AddVirtualModule(ULONG module_id, ULONG slot);

    // Hot-plug: an item appeared or disappeared at an address.
    void AddModule(const Dorvik::ScanAddress* address, bool* unit_added, bool* module_added);
    void RemoveModule(const Dorvik::ScanAddress* address);

    // The clock of the model's fixed waits; the system clock unless given one.
    void SetClock(CModelClock* clock) { clock_ = clock; }
    void SetPlatformType(CindralLib::EPlatformType type) { platform_type_ = type; }

    // Backplane power of the portable chassis (ha_system_backplane.cpp).
    void PowerOnBackplane();
    void PowerOffBackplane();
    void UpdateBackplanePower(bool on);
    bool SupportsBackplanePower() const { return backplane_supported_; }
    bool IsBackplanePowered() const { return backplane_powered_; }
    void ClearHardwareStarted() { hardware_started_ = false; }

    // The portable platform's power manager and its fan and temperature
    // object (ha_system_power.cpp): made again by each detection of the
    // platform; the information getters give neutral answers without it.
    void CreatePowerManager();
    PowerMng::IPowerMngInfo* GetPowerManager() const { return power_manager_; }
    PowerMng::IPowerMngFanTemperature* GetFanTemperature() const { return fan_temperature_; }
    LONG GetDeviceQuantity() const;
    bool GetAcLineStatus() const;
    LONG GetCurrentCapacity() const;
    LONG GetEstimatedTimeLeft() const;
    bool GetBatteryPresent(LONG index) const;
    BSTR GetBatteryName(LONG index) const;  // the caller's own copy
    BSTR GetBatteryManufacturer(LONG index) const;
    BSTR GetBatteryChemistry(LONG index) const;
    LONG GetBatteryDesignedCapacity(LONG index) const;
    LONG GetBatteryFullChargedCapacity(LONG index) const;
    LONG GetBatteryCurrentCapacity(LONG index) const;
    LONG GetBatteryPowerState(LONG index) const;
    // The sinks' connections: each part with its cookie (kNoCookie while
    // not connected).
    static constexpr DWORD kNoCookie = 0xFEFEFEFE;
    void AdvisePowerEventSink(IUnknown* general, DWORD& general_cookie, IUnknown* spy, DWORD& spy_cookie);
    void UnadvisePowerEventSink(DWORD& general_cookie, DWORD& spy_cookie);
    void AdviseThermalEventSink(IUnknown* sink, DWORD& cookie);
    void UnadviseThermalEventSink(DWORD& cookie);

    // Numbering, logical indexes, flashing, watching, lights and triggers
    // (ha_system_panel.cpp).
    void GetModuleLogicalIndex(ULONG h, LONG* index) const;
    void SetUnitDisplayNumber(ULONG h, LONG number);
    void NumberUnits();
    void FlashUnit(ULONG h);
    void Flash();
    void Watch();
    void TurnLights(bool on);
    bool LightsAreOn() const { return lights_on_; }
    void SendTrigger(ULONG h, LONG line_a, LONG line_b);
    void ConfigureTrigger(ULONG h, bool input_polarity, bool output_polarity);
    void SelectSyncMode(ULONG h, CindralLib::ESyncMode mode);

    // Power budgets (ha_system_energy.cpp): each operation forwards its
    // values unchanged to the power manager, and does nothing without one.
    // Rail currents are in the order 3.3 V, 5 V, +12 V, -12 V.
    struct RailCurrents {
        SHORT vcc3 = 0, vcc5 = 0, vcc12p = 0, vcc12n = 0;
        bool operator==(const RailCurrents&) const = default;
    };
    void SetPowerManager(PowerMng::IPowerMngInfo* manager) { power_manager_ = manager; }
    void ReservePower(USHORT module_id, SHORT vcc3, SHORT vcc5, SHORT vcc12p, SHORT vcc12n);
    void ReleasePower(USHORT module_id, SHORT vcc3, SHORT vcc5, SHORT vcc12p, SHORT vcc12n);
    LONG CreateModuleEnergy(LONG card, LONG link, LONG unit, LONG slot, LONG slot_count);
    void SetModulePowerThreshold(LONG id, LONG watts);
    void ReserveModulePower(LONG id, SHORT vcc3, SHORT vcc5, SHORT vcc12p, SHORT vcc12n);
    void ReleaseModulePower(LONG id, SHORT vcc3, SHORT vcc5, SHORT vcc12p, SHORT vcc12n);
    void DeleteModuleEnergy(LONG id);
    void ReserveVPower(USHORT module_id, LONG power);
    void ReleaseVPower(USHORT module_id, LONG power);
    // "ModuleMinPower.xml" into the budget table; entries read before a
    // failure stay, an identity already there keeps its first currents.
    void LoadModuleMinPower();
    const std::map<LONG, RailCurrents>& GetModuleMinPower() const { return module_min_power_; }
    // Reserves the budget of every present module that the table lists and
    // remembers each reservation; ReleasePowerOldModule gives back what is
    // remembered, so that reconnecting does not book the modules again.
    void ReservePowerOldModule();
    void ReleasePowerOldModule() noexcept;
    bool HoldsOldModulePower(USHORT module_id) const;
    // The laser LED and the units' lock and remote LEDs (ha_system_leds.cpp).
    // The location of the module whose laser changed is not looked at.
    void ChangeLaserLedState(bool newState, SHORT card, SHORT link, SHORT unit, SHORT slot);
    ULONG GetLaserUsageCount() const { return laser_usage_count_; }
    bool GetLockLed() const;
    void SetLockLed(bool state);
    bool GetRemoteLed() const;
    void SetRemoteLed(bool state);

private:
    bool IsPortable() const;
    template <class Visit>
    void ForEachUnit(Visit visit) const;
    template <class Visit>
    void ForEachModule(Visit visit) const;
    void GetList(SAFEARRAY** list, ULONG count, void (CHaSystem::*fill)(LONG*) const) const;
    void FillCardHandles(LONG* at) const;
    void FillUnitHandles(LONG* at) const;
    void FillModuleHandles(LONG* at) const;
    void EnsureCardAndLink(ULONG h);
    // The component's addresses and records; none without a hardware object.
    struct ScanList {
        std::vector<Dorvik::ScanAddress> addresses;
        std::vector<Dorvik::ScanRecord> records;
        size_t entries = 0;
    };
    ScanList ReadScanList() const;
    void ScanCard(ULONG h, const Dorvik::ScanRecord& record);
    void FillCard(ULONG h, const Dorvik::ScanRecord& record);
    void CompareWithScan(const ScanList& scan, std::vector<ULONG>& changed_modules,
                         std::vector<ULONG>& removed_modules, std::vector<ULONG>& changed_units,
                         std::vector<ULONG>& removed_units);
    void CompareModule(CHaModule& module, const ScanList& scan, std::vector<ULONG>& changed,
                       std::vector<ULONG>& removed);
    void CompareUnit(CHaUnit& unit, const ScanList& scan, std::vector<ULONG>& changed, std::vector<ULONG>& removed);
    static const Dorvik::ScanRecord* FindScanEntry(ULONG key, const ScanList& scan);
    void AddScannedItems(const ScanList& scan, std::vector<ULONG>& new_modules, std::vector<ULONG>& new_units);
    void ScanUnit(ULONG h, BYTE card, BYTE unit);
    void ScanModule(ULONG h);
    CindralLib::EUnitType UnitTypeOf(ULONG h, ULONG id, const BYTE* options) const;
    void RemoveUnitWithModules(CHaUnit* unit);
    void Fire(DISPID event, ULONG h) const;
    // The later units of the chain that h heads; none unless h is a UNIT_TYPE_YV_36.
    std::vector<CHaUnit*> ChainAfter(ULONG h) const;
    static bool HasModuleInUse(const CHaUnit& unit);
    void DetectRackUnit(Dorvik::IDorvikModule* card);
    void OpenEcDevice();

    CComPtr<Dorvik::IDorvikPlatform> hardware_;
    CComPtr<IDispatch> event_channel_;
    bool lights_on_ = false;
    bool hardware_started_ = false;
    std::map<ULONG, std::unique_ptr<CHaCard>> cards_;
    std::atomic<CindralLib::EPlatformType> platform_type_{CindralLib::PcPlatform};
    CModelClock* clock_ = &CModelClock::System();
    bool backplane_supported_ = false;
    bool backplane_powered_ = false;
    std::unique_ptr<CEcDevice> ec_device_;
    CComPtr<PowerMng::IPowerMngInfo> power_manager_;
    std::map<LONG, RailCurrents> module_min_power_;
    struct OldModuleReservation {
        USHORT module_id;
        RailCurrents currents;
    };
    std::vector<OldModuleReservation> old_module_reservations_;
    // Lasers reported on against lasers reported off, over the whole
    // platform; never reset, a new connection keeps it.
    ULONG laser_usage_count_ = 0;
    CComPtr<PowerMng::IPowerMngFanTemperature> fan_temperature_;
};

// The walks in tree order: cards by number, then links, units and modules by index.
template <class Visit>
void CHaSystem::ForEachUnit(Visit visit) const {
    for (const auto& [number, card] : cards_) {
        for (ULONG l = 0; l < card->GetLinkCount(); ++l) {
            const CHaLink* link = card->GetLinkByIndex(l);
            for (ULONG u = 0; u < link->GetUnitCount(); ++u) visit(*link->GetUnitByIndex(u));
        }
    }
}

template <class Visit>
void CHaSystem::ForEachModule(Visit visit) const {
    ForEachUnit([&](const CHaUnit& unit) {
        for (ULONG m = 0; m < unit.GetModuleCount(); ++m) visit(*unit.GetModuleByIndex(m));
    });
}
