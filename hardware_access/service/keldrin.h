#pragma once
// The network model: the one object of the service through which every
// client reaches the platform hardware model. The service builds it once,
// before it registers its class objects; every activation hands out this
// instance (or its failed start-up result). AddRef and Release count on
// the module lock, not on the object: it lives as long as the service
// keeps it and is dismantled by DestroyKeldrinForService.
//
// Every method runs in one frame: the object lock around the body, hardware
// events fired after it is released, a _com_error completed with the class
// and the method's interface, anything else E_UNEXPECTED.
//
// A reservation belongs to the client that made it: another client's
// ReleaseModule is refused with E_ACCESSDENIED, and the reservations of a
// client process or remote link that ends are released, each announced.
// The reservations of client processes outlive the service: a model built
// again after the service died holds them for the holders that still live,
// and gives each back once its holder is found gone.
#include <functional>
#include <map>
#include <vector>
#include <memory>
#include <set>
#include <atomic>
#include <cstdint>

#include "common/report_error/report_error.h"
#include "hardware_access/model/ha_system.h"
#include "platform/win/model_clock.h"
#include "hardware_access/model/trig_sync_config_store.h"
#include "hardware_access/model/watch_task.h"
#include "hardware_access/service/model_gate.h"
#include "hardware_access/service/ostran_energy.h"
#include "hardware_access/service/reservation_ledger.h"
#include "hardware_access/service/ostran_lib.h"
#include "hardware_access/service/power_ledger.h"
#include "hardware_access/service/ostran_power.h"
#include "hardware_access/service/power_event_sink.h"
#include "outside/dorvik/dorvik.h"
#include "outside/vesk/vesk.h"
#include "platform/com/call_context.h"
#include "platform/com/coclass.h"
#include "platform/com/connection_point.h"
#include "platform/com/stream.h"
#include "platform/com/object.h"
#include "platform/win/sync.h"

class CKeldrin;
class CModuleReserveEnergy;

// What start-up creates to hear the system's power broadcasts; the program
// gives it, since the library opens no window of its own. Destroying it
// stops its thread.
struct PowerBroadcastListener {
    virtual ~PowerBroadcastListener() = default;
};
using PowerBroadcastListenerMaker = std::unique_ptr<PowerBroadcastListener> (*)(CKeldrin* owner);

// The service's network model: builds the instance and runs its start-up
// (named mutex, connect to the hardware, scan, event channel, listener,
// configuration store). *keldrin receives the instance whatever the result,
// so that the service can keep it and dismantle it at shutdown; the result
// is the start-up's, which every activation is to answer when it failed.
HRESULT CreateKeldrinForService(IUnknown** keldrin);
// Shutdown: disconnects the hardware under "OstranMutex", then destroys the
// listener and the instance. The service disconnects its remote clients
// (CoDisconnectObject) before.
void DestroyKeldrinForService(IUnknown* keldrin);

// A new "Quor.Ostran.ModuleReservation" acting for the calling client over
// `keldrin`; with a null `keldrin` it activates the Keldrin class, whose
// failed start-up then fails the creation with its result.
HRESULT CreateModuleReservation(IUnknown* keldrin, REFIID riid, void** object);

// The gate of the service's instance `keldrin` (null for anything else),
// through which the objects beside it call in.
std::shared_ptr<CModelGate> KeldrinGate(IUnknown* keldrin);

// CoCreateInstance whose failure is raised as _com_error carrying error
// information: the creation's own, else one naming the class (its ProgID,
// or its CLSID as text), IID_IClassFactory and the system's text.
void CreateInstanceWithErrorInfo(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID riid, void** object);

class CKeldrin : public quor::com::ComObject<CKeldrin, IKeldrin4, IHaTrigger, IHaWatch, IKeldrinDispatch,
                                             quor::com::ProvideClassInfo<CKeldrin>, Dorvik::IButtonPressNotify,
                                             Dorvik::IHotPlugNotify, ILaserLed, IPlatformLed, IPowerManagement,
                                             quor::com::ConnectionPoints<_IKeldrinEvents, _IKeldrinSpyEvents>,
                                             IConfigSync, IConfigTrigger, ISupportErrorInfo, IReserveEnergy, IReserveVPower, IModuleEnergy>,
                 public QuorReportError::CReportErrorImpl<CKeldrin, QuorReportError::ReportForm::Service> {
    using Base = quor::com::ComObject<CKeldrin, IKeldrin4, IHaTrigger, IHaWatch, IKeldrinDispatch,
                                      quor::com::ProvideClassInfo<CKeldrin>, Dorvik::IButtonPressNotify,
                                      Dorvik::IHotPlugNotify, ILaserLed, IPlatformLed, IPowerManagement,
                                      quor::com::ConnectionPoints<_IKeldrinEvents, _IKeldrinSpyEvents>,
                                      IConfigSync, IConfigTrigger, ISupportErrorInfo, IReserveEnergy, IReserveVPower, IModuleEnergy>;

public:
    static constexpr CLSID clsid = CLSID_Keldrin;
    static constexpr bool locks_module = false;
    using coclass = quor::com::Coclass<
        quor::com::Implements<IKeldrinDispatch, IMPLTYPEFLAG_FDEFAULT>, quor::com::Implements<IKeldrin>,
        quor::com::Implements<IKeldrin2>, quor::com::Implements<IKeldrin3>, quor::com::Implements<IKeldrin4>,
        quor::com::Implements<IHaTrigger>, quor::com::Implements<IHaWatch>,
        quor::com::Implements<IReserveEnergy>, quor::com::Implements<IReserveVPower>,
        quor::com::Implements<IModuleEnergy>, quor::com::Implements<ILaserLed>,
        quor::com::Implements<IPlatformLed>, quor::com::Implements<IPowerManagement>,
        quor::com::Implements<_IKeldrinEvents, IMPLTYPEFLAG_FDEFAULT | IMPLTYPEFLAG_FSOURCE>,
        quor::com::Implements<_IKeldrinSpyEvents, IMPLTYPEFLAG_FSOURCE>>;
    // The default bound of every wait for "OstranMutex".
    static constexpr DWORD kDefaultMutexWait = 30000;

    // Settings of the process, read when an instance is built.
    static void SetPowerBroadcastListenerMaker(PowerBroadcastListenerMaker maker);
    static void SetMutexWait(DWORD milliseconds);
    // The clock of the model's fixed waits and of the watch thread; null
    // for the system's.
    static void SetModelClock(CModelClock* clock);

    CKeldrin();
    ~CKeldrin() override;

    HRESULT FinalConstruct();
    void FinalRelease();
    // Closes the gate (waiting for the calls under way within the mutex
    // wait), FinalRelease, then the members' destruction.
    void Destroy();
    const std::shared_ptr<CModelGate>& Gate() const { return gate_; }

    HRESULT QueryInterface(REFIID riid, void** object) override;
    ULONG AddRef() override;
    ULONG Release() override;
    HRESULT InterfaceSupportsErrorInfo(REFIID riid) override;

#define QUOR_KELDRIN_OVERRIDE(kind, id, name, params, vts, when) HRESULT name params override;
    QUOR_IKELDRINDISPATCH_METHODS(QUOR_KELDRIN_OVERRIDE)
#undef QUOR_KELDRIN_OVERRIDE

    // IHaWatch: the watch thread's steps; refused to other processes.
    HRESULT Watch() override;
    HRESULT Flash() override;

    // The transport component's callbacks (keldrin_callbacks.cpp); they
    // serve the component in this process and refuse every other caller.
    HRESULT OnPress(Dorvik::ScanAddress address) override;
    HRESULT OnAdd(Dorvik::ScanAddress address) override;
    HRESULT OnRemove(Dorvik::ScanAddress address) override;

    // The lights (keldrin_leds.cpp).
    HRESULT ChangeLaserLedState(VARIANT_BOOL NewState, SHORT card, SHORT link, SHORT unit, SHORT slot) override;
    HRESULT get_LockLed(VARIANT_BOOL* pVal) override;
    HRESULT put_LockLed(VARIANT_BOOL newVal) override;
    HRESULT get_RemoteLed(VARIANT_BOOL* pVal) override;
    HRESULT put_RemoteLed(VARIANT_BOOL newVal) override;

    // The trigger and synchronisation settings (keldrin_trig_sync.cpp).
#define QUOR_KELDRIN_SETTING_OVERRIDE(handle, get_id, get, set_id, set, type, vts, value) \
    HRESULT get(LONG handle, type* pVal) override;                              \
    HRESULT set(LONG handle, type newVal) override;
    QUOR_ICONFIGSYNC_SETTINGS(QUOR_KELDRIN_SETTING_OVERRIDE)
    QUOR_ICONFIGTRIGGER_SETTINGS(QUOR_KELDRIN_SETTING_OVERRIDE)
#undef QUOR_KELDRIN_SETTING_OVERRIDE
    // The batteries and mains (keldrin_power.cpp).
#define QUOR_KELDRIN_POWER_OVERRIDE(id, name, params, vts) HRESULT get_##name params override;
    QUOR_IPOWERMANAGEMENT_PROPERTIES(QUOR_KELDRIN_POWER_OVERRIDE)
#undef QUOR_KELDRIN_POWER_OVERRIDE

    // The power manager's events, relayed to every connected client
    // (keldrin_power.cpp); a failing client keeps the event from no other.
    void PowerMngVkt70_OnAcLineStatusChanged(VARIANT_BOOL on_line);
    void PowerMngVkt70_OnCurrentCapacityChanged(LONG percent);
    void PowerMngVkt70_OnEstimatedTimeLeftChanged(LONG seconds);
    void PowerMngVkt70_OnDeviceChanged();
    void PowerMngVkt70_OnCriticalTemperature();
    void PowerMngVkt70_SpyPlatformAvailable(SHORT vcc3, SHORT vcc5, SHORT vcc12P, SHORT vcc12N, LONG total);
    void PowerMngVkt70_OnPowerPlatformUse(SHORT vcc3, SHORT vcc5, SHORT vcc12P, SHORT vcc12N, LONG total);
    void PowerMngVkt70_SpyModuleReserve(LONG module, SHORT vcc3, SHORT vcc5, SHORT vcc12P, SHORT vcc12N, LONG total);
    void PowerMngVkt70_SpyModuleRelease(LONG module, SHORT vcc3, SHORT vcc5, SHORT vcc12P, SHORT vcc12N, LONG total);
    void PowerMngVkt70_SpyModuleFailed(LONG module, SHORT vcc3, SHORT vcc5, SHORT vcc12P, SHORT vcc12N, LONG total);
    void PowerMngVkt70_SpyChargerFailed();
    void PowerMngVkt70_SpyCharger(LONG milliwatts);
    void PowerMngVkt70_SpyFanSpeed(LONG fan, LONG speed);
    void PowerMngVkt70_SpyRoomTemperature(LONG temperature);
    // The sinks of the portable platform's connection, for tests.
    CPowerMngEventSink* PowerSink() const { return power_sink_; }
    CThermalEventSink* ThermalSink() const { return thermal_sink_; }

    // Internal: the module's status, in the method frame.
    HRESULT GetModuleStatus(LONG handle, CindralLib::EModuleStatus* status);

    // Power reserved under a module identifier belongs to its caller: only
    // that caller releases it, and what a client still holds when it ends
    // is given back (keldrin_energy.cpp).
    HRESULT ReservePower(USHORT moduleId, SHORT vcc3, SHORT vcc5, SHORT vcc12P, SHORT vcc12N) override;
    HRESULT ReleasePower(USHORT moduleId, SHORT vcc3, SHORT vcc5, SHORT vcc12P, SHORT vcc12N) override;
    HRESULT ReserveVPower(USHORT moduleId, LONG lVPower) override;
    HRESULT ReleaseVPower(USHORT moduleId, LONG lVPower) override;
    HRESULT CreateModuleReserveEnergy(LONG card, LONG link, LONG unit, LONG slot, LONG slotQty,
                                      IModuleReserveEnergy** pVal) override;
    // Internal energy operations of the module energy accounts, in-process only.
    virtual HRESULT CreateModuleEnergy(LONG card, LONG link, LONG unit, LONG slot, LONG slotQty, LONG* pId);
    virtual HRESULT ReserveModulePower(LONG id, SHORT vcc3, SHORT vcc5, SHORT vcc12P, SHORT vcc12N);
    virtual HRESULT ReleaseModulePower(LONG id, SHORT vcc3, SHORT vcc5, SHORT vcc12P, SHORT vcc12N);
    virtual HRESULT SetModulePowerThreshold(LONG id, LONG threshold);
    virtual HRESULT DeleteModuleEnergy(LONG id);
    // The last release of a module energy object: its account is closed.
    void EnergyObjectGone(CModuleReserveEnergy* object);

    // The connection lifecycle. A failure leaves its error information on
    // the calling thread; the result says which. Without a full scan the
    // tree is compared with the chassis and the differences announced.
    HRESULT ConnectToHardware(bool full_scan = true);
    HRESULT DisconnectFromHardware(bool stop_hardware);
    // The power-broadcast listener's call: suspend (4) disconnects without
    // stopping the hardware, resume (6, 18) connects; under "OstranMutex",
    // or dropped with an event-log line when that cannot be had in time.
    void PowerBroadcastMessage(UINT event, ULONG_PTR data);
    // True unless "LedButton" holds exactly "OFF".
    bool IsLedButtonEnabled() const;

    // Makes the calls of this thread count as the given client's while it
    // lives: a ModuleReservation acts for the client that created it.
    class ActingFor {
    public:
        explicit ActingFor(const quor::com::CallerIdentity& client);
        ~ActingFor();
        ActingFor(const ActingFor&) = delete;
        ActingFor& operator=(const ActingFor&) = delete;

    private:
        const quor::com::CallerIdentity* previous_;
    };
    // The client the calls of this thread count for.
    static quor::com::CallerIdentity Caller();

    // For tests inside the service's process.
    CHaSystem& System() { return system_; }
    bool IsConnected() const;
    bool HasWatchTask() const;
    bool IsButtonCallbackRegistered() const;

private:
    // An event to fire once the object lock is released.
    struct Announce {
        DISPID event = 0;
        ULONG handle = 0;
    };

    template <class Body>
    HRESULT Locked(REFIID iid, Body body);
    template <class Body>
    HRESULT Framed(REFIID iid, Body body);
    HRESULT NotYet(REFIID iid);
    // One setting of a card (IConfigSync) or a unit (IConfigTrigger).
    template <class Node, class Wire, class Value>
    HRESULT ReadSetting(LONG handle, Wire* out, Value (Node::*getter)());
    template <class Node, class Wire, class Value>
    HRESULT WriteSetting(LONG handle, Wire value, void (Node::*setter)(Value));
    CTrigSyncConfigStore& Store();
    void FireEvent(DISPID event, ULONG handle);
    CComPtr<IStream> MarshalChannel();
    static void StartNotification(ULONG handle, IStream* marshalled_channel);
    // What a rescan found, in the order the comparison appended it.
    struct RescanLists {
        std::vector<ULONG> changed_modules, removed_modules, new_modules;
        std::vector<ULONG> changed_units, removed_units, new_units;
    };
    // With `rescan` the tree is compared instead of rebuilt.
    void ConnectSteps(RescanLists* rescan);
    void Rescan(RescanLists& lists);
    void AnnounceRescan(const RescanLists& lists);
    void ForgetRemovedOwners();
    template <class Source, class... Args>
    void Relay(DISPID id, Args... arguments) noexcept;
    template <class Value, class Read>
    HRESULT PowerValue(Value* out, Read read);
    // Under the lock: the sinks of the portable platform, made and connected
    // (a failure raised), or disconnected, cleared and released.
    void ConnectPowerSinks();
    void DisconnectPowerSinks();
    // What a failed connection registered, withdrawn once the object lock
    // is released: a withdrawal waits for the callbacks under way, which
    // take that lock.
    struct Registrations {
        CComPtr<Dorvik::IDorvikPlatform> hardware;
        bool button = false;
        bool hot_plug = false;
        void Withdraw() noexcept;
    };
    Registrations UndoConnect() noexcept;
    // Takes the watch task out under the object lock and stops it without.
    void StopWatchTask();
    void DisconnectSteps(bool stop_hardware);
    bool WaitForMutex();
    void ClientEnded(const quor::com::CallerIdentity& client);
    bool OwnedByOther(ULONG handle, const quor::com::CallerIdentity& caller) const;
    // Under the object lock: the reservations of the file, and a restored
    // one given back when its holder is gone.
    void RestoreReservations() noexcept;
    void ForgetEndedHolder(ULONG handle);
    void KeepReservations() const { ledger_.Save(reservation_owners_); }
    // The energy methods' frame: the body under the object lock; with
    // `refusal_is_ours`, the power manager's refusal is told in the
    // service's own words.
    HRESULT EnergyFrame(REFIID iid, bool refusal_is_ours, const std::function<void()>& body);
    void CheckMayRelease(CPowerLedger::Kind kind, USHORT module_id, const quor::com::CallerIdentity& caller,
                         const CPowerLedger::Amounts& amounts) const;
    void ReleasePowerOf(const quor::com::CallerIdentity& client) noexcept;
    // Dismantling: the module energy objects still alive lose their owner.
    void DetachEnergyObjects() noexcept;
    static void RefuseOutsideCallers();

    mutable CRITICAL_SECTION lock_;
    // Connection and disconnection run under it, one at a time, each whole;
    // taken before the object lock, never while holding it.
    CRITICAL_SECTION connection_lock_;
    CHaSystem system_;
    CComPtr<IDispatch> event_channel_;
    CComPtr<IEventManager> event_hub_;
    std::unique_ptr<CWatchTask> watch_task_;
    std::unique_ptr<PowerBroadcastListener> listener_;
    HANDLE mutex_ = nullptr;
    std::unique_ptr<CTrigSyncConfigStore> store_;
    CComPtr<CPowerMngEventSink> power_sink_;
    CComPtr<CThermalEventSink> thermal_sink_;
    // Set by shutdown: a power event that was waiting for the mutex then
    // leaves the hardware disconnected.
    std::atomic<bool> shutting_down_{false};
    bool button_registered_ = false;
    bool hot_plug_registered_ = false;
    // The client that reserved each module.
    std::map<ULONG, quor::com::CallerIdentity> reservation_owners_;
    CReservationLedger ledger_{CReservationLedger::DefaultFile()};
    // Those held for processes of the service before this one.
    std::map<ULONG, CReservationLedger::Held> restored_;
    // The power each client reserved under its module identifiers.
    CPowerLedger power_ledger_;
    std::set<CModuleReserveEnergy*> energy_objects_;
    const std::shared_ptr<CModelGate> gate_ = std::make_shared<CModelGate>();
    std::uint64_t client_ended_cookie_ = 0;
    CModelClock* clock_;
    DWORD mutex_wait_;
};
