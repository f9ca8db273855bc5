/*
 * Answers the service's client calls on one shared hardware model and keeps track of which client
 * holds which module. The public methods run their work as a lambda inside Locked or Framed; the
 * lambda raises errors as exceptions and may return an Announce with the event and handle to
 * report. Work that needs both locks takes connection_lock_ before lock_. FinalConstruct must run
 * before the object is used, and Destroy ends it, since Release never does. Ownership of modules
 * lives in reservation_owners_, with restored_ marking the entries taken over from the ledger.
 */
#include "hardware_access/service/keldrin.h"

#include "hardware_access/service/keldrin_frame.h"

#include <atomic>
#include <chrono>
#include <cstring>
#include <vector>

#include "hardware_access/model/dorvik_access.h"
#include "hardware_access/service/return_to_local_button_interrupt.h"
#include "platform/com/activation.h"
#include "platform/com/bstr.h"
#include "platform/com/errorinfo.h"
#include "platform/com/format_message.h"
#include "platform/com/guid_text.h"
#include "platform/com/stream.h"
#include "platform/com/task_memory.h"
#include "platform/com/module.h"
#include "platform/win/debug_output.h"
#include "platform/win/thread.h"

using namespace CindralLib;
using quor::com::CallerIdentity;
using keldrin_frame::NeedOutputs;

namespace {

// The service's message table.
const quor::com::ModuleResources kMessages{
    {},
    {{DWORD(OSTRAN_E_NO_POWER), u"No power available for the module.%0"},
     {DWORD(OSTRAN_E_NO_POWER_FILE_KEY), u"No registry key exist to find the power information file.%0"},
     {DWORD(OSTRAN_E_NOT_YVS), u"This service is available only on the YVS platform (81P, 85P or 81E). %0"}}};

constexpr char kMutexName[] = "OstranMutex";

// Settings for the whole process. The wait and the clock are read once in the constructor and the
// listener maker in FinalConstruct, so a change reaches only objects built afterwards. A null
// clock means the system clock, and a null maker means no listener.
std::atomic<PowerBroadcastListenerMaker> g_listener_maker{nullptr};
std::atomic<DWORD> g_mutex_wait{CKeldrin::kDefaultMutexWait};
std::atomic<CModelClock*> g_clock{nullptr};

using Hold = quor::win::CriticalSectionLock;

// Takes the thread's error information and raises hr with it.
[[noreturn]] void RaiseWithThreadError(HRESULT hr) {
    // GetErrorInfo takes the information off the thread and passes its reference on, which the
    // _com_error then owns. With nothing there it returns S_FALSE, and the exception carries hr
    // alone.
    IErrorInfo* info = nullptr;
    if (GetErrorInfo(0, &info) != S_OK) info = nullptr;
    throw _com_error(hr, info);
}

// A module that another client holds: E_FAIL, saying who holds it.
[[noreturn]] void RefuseHeldModule(const CallerIdentity& holder) {
    const std::string text = "The module is reserved by another client: " + quor::com::DescribeCaller(holder) + ".";
    // The text goes onto the thread first because RaiseWithThreadError attaches whatever it finds
    // there.
    quor::com::set_error_info(IKeldrin::iid, u"", quor::com::to_utf16(text), E_FAIL);
    RaiseWithThreadError(E_FAIL);
}

// Handed to the notification thread on the heap. The channel is a marshalled stream rather than a
// usable pointer: it has to be unmarshalled exactly once, which also releases it.
struct Notification {
    ULONG handle;
    IStream* channel;
};

// Announces a reservation on a thread of its own, so that ReserveModule
// does not wait for the hub; every failure here is dropped.
DWORD NotifyReservationStatusThread(LPVOID parameter) {
    // From here the record belongs to this thread and is freed on return. The channel is released
    // before CoUninitialize, because an interface pointer must not outlive the apartment it was
    // unmarshalled in, and CoUninitialize runs only when CoInitializeEx succeeded, to keep the two
    // balanced.
    std::unique_ptr<Notification> record(static_cast<Notification*>(parameter));
    const HRESULT joined = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    CComPtr<IDispatch> channel;
    if (SUCCEEDED(CoGetInterfaceAndReleaseStream(record->channel, IID_IDispatch,
                                                 reinterpret_cast<void**>(&channel))))
        quor::com::fire(channel, kReservationStatusChangedEvent, LONG(record->handle));
    channel.Release();
    if (SUCCEEDED(joined)) CoUninitialize();
    return 0;
}

}  // namespace

// ---- creation and the error helpers ---------------------------------------------------

void CreateInstanceWithErrorInfo(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID riid, void** object) {
    // Only what the creation itself leaves describes its failure.
    SetErrorInfo(0, nullptr);
    // On failure, error information left by the creation is thrown as it is. Only when there is
    // none does the code below build its own, with the ProgID as source (the CLSID text when the
    // class has no ProgID) and the system's message for hr as description, if there is one.
    const HRESULT hr = CoCreateInstance(clsid, outer, context, riid, object);
    if (SUCCEEDED(hr)) return;
    IErrorInfo* left = nullptr;
    if (GetErrorInfo(0, &left) == S_OK && left) throw _com_error(hr, left);
    CComPtr<ICreateErrorInfo> made;
    if (FAILED(CreateErrorInfo(&made))) throw _com_error(hr);
    LPOLESTR source = nullptr;
    if (FAILED(ProgIDFromCLSID(clsid, &source))) StringFromCLSID(clsid, &source);
    made->SetSource(source);
    CoTaskMemFree(source);
    made->SetGUID(IID_IClassFactory);
    if (const auto text = quor::com::system_message_text(hr)) {
        CComBSTR description(text->c_str());
        made->SetDescription(description);
    }
    // The finished information is read through another interface than the one that filled it in.
    // Detach gives the reference to the exception, so info must not release it as well.
    CComQIPtr<IErrorInfo> info(made.p);
    throw _com_error(hr, info.Detach());
}

HRESULT CreateKeldrinForService(IUnknown** keldrin) {
    if (!keldrin) return E_POINTER;
    *keldrin = nullptr;
    CKeldrin* made = nullptr;
    try {
        made = new CKeldrin;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    // The object is handed out even when FinalConstruct fails, so a failure code can come with a
    // non-null pointer. Such an object still has to go through DestroyKeldrinForService, as
    // releasing it frees nothing. Only the null-argument and out-of-memory returns leave no object
    // behind.
    const HRESULT started = made->FinalConstruct();
    *keldrin = made->GetUnknown();
    return started;
}

// Gives null for an object that does not offer IKeldrin. The gate is shared, so a holder can keep
// it after the object itself has been deleted. The cast needs the CKeldrin itself, not a proxy to
// it.
std::shared_ptr<CModelGate> KeldrinGate(IUnknown* keldrin) {
    CComQIPtr<IKeldrin> model(keldrin);
    if (!model) return nullptr;
    return static_cast<CKeldrin*>(static_cast<IKeldrin4*>(model.p))->Gate();
}

void DestroyKeldrinForService(IUnknown* keldrin) {
    CComQIPtr<IKeldrin> model(keldrin);
    if (!model) return;
    static_cast<CKeldrin*>(static_cast<IKeldrin4*>(model.p))->Destroy();
    model.p = nullptr;  // the object is gone; its Release counts nothing anyway
}

// ---- the object -----------------------------------------------------------------------

namespace {
// The client on whose behalf this thread is working, or null when the thread's COM caller counts.
thread_local const CallerIdentity* t_acting_for = nullptr;
}  // namespace

// Only the address is kept, so the identity must outlive the scope. Scopes nest: acting for A and
// then for B makes Caller() answer B, and A again once the inner scope ends. They have to end on
// the thread that opened them, in reverse order.
CKeldrin::ActingFor::ActingFor(const CallerIdentity& client) : previous_(t_acting_for) { t_acting_for = &client; }
CKeldrin::ActingFor::~ActingFor() { t_acting_for = previous_; }

CallerIdentity CKeldrin::Caller() { return t_acting_for ? *t_acting_for : quor::com::CurrentCaller(); }

void CKeldrin::SetPowerBroadcastListenerMaker(PowerBroadcastListenerMaker maker) { g_listener_maker = maker; }
void CKeldrin::SetMutexWait(DWORD milliseconds) { g_mutex_wait = milliseconds; }
void CKeldrin::SetModelClock(CModelClock* clock) { g_clock = clock; }

CKeldrin::CKeldrin() : clock_(g_clock.load()), mutex_wait_(g_mutex_wait.load()) {
    InitializeCriticalSection(&lock_);
    InitializeCriticalSection(&connection_lock_);
    if (!clock_) clock_ = &CModelClock::System();
    system_.SetClock(clock_);
    CHaUnit::SetButtonSinkMaker(&CReturnToLocalButtonInterrupt::Create);
    // The handler captures this, so it has to be removed before the object goes. Destroy does so
    // first of all, and the destructor covers an object deleted without Destroy.
    client_ended_cookie_ =
        quor::com::AddClientEndedHandler([this](const CallerIdentity& client) { ClientEnded(client); });
}

CKeldrin::~CKeldrin() {
    quor::com::RemoveClientEndedHandler(client_ended_cookie_);
    DeleteCriticalSection(&connection_lock_);
    DeleteCriticalSection(&lock_);
}

void CKeldrin::Destroy() {
    quor::com::RemoveClientEndedHandler(client_ended_cookie_);
    client_ended_cookie_ = 0;
    // The reservation and energy objects and the power events' sinks are
    // cut off first; what they have under way ends before the model goes.
    const bool drained = gate_->Close(std::chrono::milliseconds(mutex_wait_));
    // Runs whether or not the calls have drained: the hardware is disconnected and the listener
    // dropped in both cases. Only the delete at the end depends on drained.
    FinalRelease();
    DetachEnergyObjects();
    if (!drained) {
        // Freed under a call, the model would be used after its end: it is
        // left to the process's end instead.
        OutputDebugStringA("Ostran: calls still under way at shutdown; the network model is not freed");
        return;
    }
    delete this;
}

HRESULT CKeldrin::FinalConstruct() {
    // connection_lock_ comes before lock_, as in SetBackplane8PowerState. Taking them the other
    // way round in one place could deadlock the two.
    Hold connecting(connection_lock_);
    Hold hold(lock_);
    mutex_ = OpenMutexA(MUTEX_ALL_ACCESS, FALSE, kMutexName);
    // If another process creates the mutex between the two calls, CreateMutexA opens that one, so
    // both still end up with the same mutex.
    if (!mutex_) mutex_ = CreateMutexA(nullptr, FALSE, kMutexName);
    if (!mutex_) return E_FAIL;
    // A timeout ends the construction before anything is connected. ERROR_TIMEOUT is 1460, so the
    // caller sees 0x800705B4.
    if (!WaitForMutex()) return ReportError(IKeldrin::iid, HRESULT_FROM_WIN32(ERROR_TIMEOUT));
    HRESULT result = S_OK;
    // The order matters: reservations can be restored only once the connection has filled the tree
    // with modules, and the configuration store comes last because building it applies settings to
    // that tree. Both catch blocks fall through to ReleaseMutex, so a failure does not leave other
    // processes waiting for the mutex.
    try {
        ConnectToHardware();
        RestoreReservations();
        event_hub_.Release();
        CreateInstanceWithErrorInfo(EventManager::clsid, nullptr, CLSCTX_ALL, IEventManager::iid,
                                    reinterpret_cast<void**>(&event_hub_));
        if (!event_hub_) _com_issue_error(E_POINTER);
        CComPtr<IDispatch> channel;
        const HRESULT got = event_hub_->GetEventChannel(kHardwareEventSet, &channel);
        if (FAILED(got)) _com_issue_errorex(got, event_hub_, IEventManager::iid);
        event_channel_ = channel;
        system_.SetEventChannel(channel);
        if (const auto maker = g_listener_maker.load()) listener_ = maker(this);
        store_ = std::make_unique<CTrigSyncConfigStore>(&system_);
    } catch (const _com_error& e) {
        result = ComErrorToErrorInfo(clsid, IKeldrin::iid, e);
    } catch (...) {
        result = ReportError(IKeldrin::iid, E_UNEXPECTED);
    }
    ReleaseMutex(mutex_);
    return result;
}

void CKeldrin::FinalRelease() {
    // Shutdown disconnects even when the mutex cannot be had in time.
    shutting_down_ = true;
    // mutex_ is null when FinalConstruct could not open or create it. Whether the wait succeeded
    // is remembered because only the thread that owns a mutex may release it.
    const bool held = mutex_ && WaitForMutex();
    DisconnectFromHardware(true);
    if (held) ReleaseMutex(mutex_);
    // After the mutex: a broadcast that waits for it can then finish.
    listener_.reset();
    if (mutex_) CloseHandle(mutex_);
    mutex_ = nullptr;
}

bool CKeldrin::WaitForMutex() {
    const DWORD waited = WaitForSingleObject(mutex_, mutex_wait_);
    // WAIT_ABANDONED means that the previous owner ended without releasing the mutex. The wait has
    // still made this thread the owner, so it counts as success and must be paired with
    // ReleaseMutex.
    return waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED;
}

HRESULT CKeldrin::QueryInterface(REFIID riid, void** object) {
    // Late-binding clients ask for IKeldrinDispatch.
    if (object && riid == IID_IDispatch) {
        *object = nullptr;
        return E_NOINTERFACE;
    }
    return Base::QueryInterface(riid, object);
}

// The instance is not counted: it lives as long as the service keeps it.
ULONG CKeldrin::AddRef() { return ULONG(quor::com::LockModule()); }
ULONG CKeldrin::Release() { return 1; }

HRESULT CKeldrin::InterfaceSupportsErrorInfo(REFIID riid) {
    // An interface that reports errors has to be listed here: clients that ask first, and get
    // S_FALSE, do not read the error information its methods leave.
    static const IID* const kSupported[] = {
        &IKeldrinDispatch::iid, &IKeldrin::iid,       &IKeldrin2::iid,         &IKeldrin3::iid,
        &IKeldrin4::iid,        &IHaTrigger::iid,     &IHaWatch::iid,          &IID_IReserveEnergy,
        &IID_IReserveVPower,    &IID_IModuleEnergy,   &IID_IPowerManagement,   &IID_ILaserLed,
        &IID_IPlatformLed,      &IID_IConfigSync,     &IID_IConfigTrigger,
    };
    for (const IID* iid : kSupported)
        if (riid == *iid) return S_OK;
    return S_FALSE;
}

bool CKeldrin::IsConnected() const {
    Hold hold(lock_);
    return system_.GetHardwareObject() != nullptr;
}

bool CKeldrin::HasWatchTask() const {
    Hold hold(lock_);
    return watch_task_ != nullptr;
}

bool CKeldrin::IsButtonCallbackRegistered() const {
    Hold hold(lock_);
    return button_registered_;
}

// ---- the method frame ---------------------------------------------------------------------

HRESULT CKeldrin::NotYet(REFIID iid) { return ReportError(iid, E_NOTIMPL); }

void CKeldrin::FireEvent(DISPID event, ULONG handle) {
    // The channel is copied under the lock and called after this hold has ended, so that a slow
    // subscriber does not block other calls. The copy also keeps the channel alive if
    // event_channel_ is replaced meanwhile.
    CComPtr<IDispatch> channel;
    {
        Hold hold(lock_);
        channel = event_channel_;
    }
    const HRESULT fired = channel ? quor::com::fire(channel, event, LONG(handle)) : E_POINTER;
    if (SUCCEEDED(fired)) return;
    // The failed call's error information (or none) is left on the thread;
    // the operation keeps its own result.
    CComPtr<IErrorInfo> info;
    // Reading the information clears it from the thread, hence the call that puts it back. When
    // there was none, this sets null.
    GetErrorInfo(0, &info);
    SetErrorInfo(0, info);
}

// ---- lists, addresses, handles and information --------------------------------------------

HRESULT CKeldrin::GetUnitList(SAFEARRAY** pUnitList) {
    return Locked(IKeldrin::iid, [&] { system_.GetUnitList(pUnitList); });
}

HRESULT CKeldrin::GetModuleList(SAFEARRAY** ppModuleList) {
    return Locked(IKeldrin::iid, [&] { system_.GetModuleList(ppModuleList); });
}

namespace {
// Writes through the pointers without a check. Both callers run NeedOutputs and validate the
// handle first, so a refused handle leaves the outputs unwritten here.
void StoreAddress(ULONG h, LONG* card, LONG* link, LONG* unit, LONG* slot) {
    const HandleParts parts = SplitHandle(h);
    *card = LONG(parts.card);
    *link = LONG(parts.link);
    *unit = LONG(parts.unit);
    *slot = LONG(parts.slot);
}
}  // namespace

HRESULT CKeldrin::GetUnitAddress(LONG unitHandle, LONG* pCard, LONG* pLink, LONG* pUnit, LONG* pSlot) {
    return Locked(IKeldrin::iid, [&] {
        NeedOutputs(pCard, pLink, pUnit, pSlot);
        system_.ValidateUnitHandle(ULONG(unitHandle));
        StoreAddress(ULONG(unitHandle), pCard, pLink, pUnit, pSlot);
    });
}

HRESULT CKeldrin::GetModuleAddress(LONG moduleHandle, LONG* pCard, LONG* pLink, LONG* pUnit, LONG* pSlot) {
    return Locked(IKeldrin::iid, [&] {
        NeedOutputs(pCard, pLink, pUnit, pSlot);
        system_.ValidateModuleHandle(ULONG(moduleHandle));
        StoreAddress(ULONG(moduleHandle), pCard, pLink, pUnit, pSlot);
    });
}

HRESULT CKeldrin::GetUnitHandle(LONG* pUnitHandle, LONG card, LONG link, LONG unit) {
    return Locked(IKeldrin::iid, [&] {
        NeedOutputs(pUnitHandle);
        // An address that does not fit a handle is E_HANDLE; one that fits but has no unit behind
        // it is E_FAIL below.
        if (!AddressFits(ULONG(card), ULONG(link), ULONG(unit), 0)) QuorReportError::RaiseError(E_HANDLE);
        const ULONG h = system_.GetUnitHandle(ULONG(card), ULONG(link), ULONG(unit));
        if (h == kMissingHandle) QuorReportError::RaiseError(E_FAIL);
        *pUnitHandle = LONG(h);
    });
}

HRESULT CKeldrin::GetModuleHandle(LONG* pModuleHandle, LONG card, LONG link, LONG unit, LONG slot) {
    return Locked(IKeldrin::iid, [&] {
        NeedOutputs(pModuleHandle);
        if (!AddressFits(ULONG(card), ULONG(link), ULONG(unit), ULONG(slot))) QuorReportError::RaiseError(E_HANDLE);
        const ULONG h = MakeHandle(ULONG(card), ULONG(link), ULONG(unit), ULONG(slot));
        // The handle is computed from the four numbers without a look at the tree, so this check
        // is what refuses an address with no module. The output is written only after it.
        system_.ValidateModuleHandle(h);
        *pModuleHandle = LONG(h);
    });
}

HRESULT CKeldrin::GetUnitInfo(LONG unitHandle, EUnitType* pUnitType, BSTR* pSerialNumber, LONG* pVersionNumber,
                              LONG* pUnitId, LONG* pUnitDisplayNumber, EReservationStatus* pReservationStatus,
                              ESyncMode* pSyncMode) {
    // Every output is optional here, and a null pointer just skips its value. The reservation
    // status comes from a public method that enters Locked a second time on the same thread, so
    // the frame has to allow re-entry.
    return Locked(IKeldrin::iid, [&] {
        const ULONG h = ULONG(unitHandle);
        system_.ValidateUnitHandle(h);
        const CHaUnit* unit = system_.GetUnit(h);
        if (pUnitType) *pUnitType = unit->GetUnitType();
        if (pSerialNumber) *pSerialNumber = unit->GetSerialNumber();
        if (pVersionNumber) *pVersionNumber = LONG(unit->GetVersionNumber());
        if (pUnitId) *pUnitId = LONG(unit->GetUnitId());
        if (pUnitDisplayNumber) *pUnitDisplayNumber = LONG(unit->GetDisplayNumber());
        // Its own method, whose result is not looked at.
        if (pReservationStatus) GetUnitReservationStatus(unitHandle, pReservationStatus);
        if (pSyncMode) *pSyncMode = unit->GetSyncMode();
    });
}

HRESULT CKeldrin::GetModuleInfo(LONG moduleHandle, EModuleType* pmoduleType, BSTR* pSerialNumber,
                                LONG* pVersionNumber, LONG* pModuleId, EReservationStatus* pReservationStatus,
                                EModuleStatus* pModuleStatus) {
    return Locked(IKeldrin::iid, [&] {
        const ULONG h = ULONG(moduleHandle);
        system_.ValidateModuleHandle(h);
        const CHaModule* module = system_.GetModule(h);
        if (pModuleId) *pModuleId = LONG(module->GetModuleId());
        if (pmoduleType) *pmoduleType = module->GetModuleType();
        if (pSerialNumber) *pSerialNumber = module->GetSerialNumber();
        if (pVersionNumber) *pVersionNumber = LONG(module->GetVersionNumber());
        if (pReservationStatus) *pReservationStatus = module->GetReservationStatus();
        if (pModuleStatus) *pModuleStatus = module->GetModuleStatus();
    });
}

// ---- virtual items --------------------------------------------------------------------------

HRESULT CKeldrin::AddVirtualUnit() {
    return Locked(IKeldrin::iid, [&] {
        const ULONG h = system_.AddVirtualUnit();
        if (h == kMissingHandle) QuorReportError::RaiseError(E_FAIL);
        return Announce{kUnitAddedEvent, h};
    });
}

HRESULT CKeldrin::AddVirtualModule(LONG moduleId, LONG slot) {
    return Locked(IKeldrin::iid, [&] {
        // Slot 1999 goes on to the model, while 2000 is refused before anything is added.
        if (slot >= 2000) QuorReportError::RaiseError(E_INVALIDARG);
        const ULONG h = system_.AddVirtualModule(ULONG(moduleId), ULONG(slot));
        if (h == kMissingHandle) QuorReportError::RaiseError(E_FAIL);
        return Announce{kModuleAddedEvent, h};
    });
}

// ---- reservation and status ----------------------------------------------------------------

// The holders of the last service that still live keep their modules; a
// module that is not there or not free any more is nobody's to restore.
void CKeldrin::RestoreReservations() noexcept {
    // A restored module gets two entries: reservation_owners_ decides who may use it, and
    // restored_ remembers that its holder has to be checked for life. All of them come back as
    // RES_STS_IN_USE. The methods here that change these maps finish with KeepReservations, and
    // new ones should do the same.
    restored_.clear();
    try {
        for (const CReservationLedger::Held& held : ledger_.Living()) {
            if (!system_.ModuleExist(held.handle) || !system_.IsModuleAvailable(held.handle)) continue;
            system_.ReserveModule(held.handle, RES_STS_IN_USE);
            reservation_owners_[held.handle] = held.holder;
            restored_.emplace(held.handle, held);
        }
        KeepReservations();
    } catch (...) {
        // What could not be restored is free, as it was before the file.
    }
}

// A holder of the last service is no client of this one, whose end would
// say when it is gone: it is asked for when its module is.
void CKeldrin::ForgetEndedHolder(ULONG handle) {
    // Handles that were not restored, and holders that still live, are left alone. Otherwise both
    // entries go and the module is freed, unless it has vanished or is free already. No event is
    // announced for this.
    const auto restored = restored_.find(handle);
    if (restored == restored_.end() || CReservationLedger::Lives(restored->second)) return;
    restored_.erase(restored);
    reservation_owners_.erase(handle);
    if (system_.ModuleExist(handle) && !system_.IsModuleAvailable(handle)) system_.ReleaseModule(handle);
    KeepReservations();
}

// An entry in the map alone does not make a module taken. ReserveModule with RES_STS_AVAILABLE,
// for example, leaves the old entry in place; when the model reports the module as available,
// another client gets past this check and its own reservation then replaces the entry.
bool CKeldrin::OwnedByOther(ULONG handle, const CallerIdentity& caller) const {
    const auto owner = reservation_owners_.find(handle);
    return owner != reservation_owners_.end() && !(owner->second == caller) &&
           !system_.IsModuleAvailable(handle);
}

HRESULT CKeldrin::ReserveUnit(LONG unitHandle) {
    return Locked(IKeldrin::iid, [&] {
        system_.ValidateUnitHandle(ULONG(unitHandle));
        system_.ReserveUnit(ULONG(unitHandle));
    });
}

// The channel pointer may not simply be used on another thread, so it travels as a stream. Whoever
// receives the stream must unmarshal it once, which releases it.
CComPtr<IStream> CKeldrin::MarshalChannel() {
    if (!event_channel_) QuorReportError::RaiseError(E_POINTER);
    CComPtr<IStream> stream;
    const HRESULT marshalled = CoMarshalInterThreadInterfaceInStream(IID_IDispatch, event_channel_, &stream);
    if (FAILED(marshalled)) QuorReportError::RaiseError(marshalled);
    return stream;
}

void CKeldrin::StartNotification(ULONG handle, IStream* marshalled_channel) {
    auto record = std::make_unique<Notification>(Notification{handle, marshalled_channel});
    HANDLE thread = CreateThread(nullptr, 0, &NotifyReservationStatusThread, record.get(), 0, nullptr);
    if (!thread) {
        // Nothing announces it then; the reservation stands.
        CComPtr<IDispatch> dropped;
        // With no thread to consume the stream, it is unmarshalled here and the result dropped,
        // which frees the stream and the reference marshalled in it.
        CoGetInterfaceAndReleaseStream(marshalled_channel, IID_IDispatch, reinterpret_cast<void**>(&dropped));
        return;
    }
    // The running thread owns the record now and may already have deleted it. release() only
    // forgets the pointer, so it does not matter which comes first; nothing after this line may
    // read the record.
    record.release();
    CloseHandle(thread);
}

HRESULT CKeldrin::ReserveModule(LONG moduleHandle, EReservationStatus resType) {
    // Framed instead of Locked, because the lock is taken for the inner block only and the
    // notification starts after it has been let go.
    return Framed(IKeldrin::iid, [&] {
        const ULONG h = ULONG(moduleHandle);
        const CallerIdentity caller = Caller();
        CComPtr<IStream> stream;
        {
            Hold hold(lock_);
            system_.ValidateModuleHandle(h);
            if (resType < RES_STS_AVAILABLE || resType > RES_STS_LOCKED_FOR_REMOVAL)
                QuorReportError::RaiseError(E_INVALIDARG);
            // Marshalled first, so that its failure reserves nothing.
            stream = MarshalChannel();
            // Comes before the ownership check, so that a module restored for a process that has
            // since ended is not refused in that process's name.
            ForgetEndedHolder(h);
            if (OwnedByOther(h, caller)) RefuseHeldModule(reservation_owners_.at(h));
            system_.ReserveModule(h, resType);
            // A virtual module locked for removal is gone: nobody holds it.
            if (resType != RES_STS_AVAILABLE && system_.ModuleExist(h)) reservation_owners_[h] = caller;
            KeepReservations();
        }
        StartNotification(h, stream.Detach());
    });
}

HRESULT CKeldrin::ReleaseModule(LONG moduleHandle) {
    return Locked(IKeldrin::iid, [&] {
        const ULONG h = ULONG(moduleHandle);
        system_.ValidateModuleHandle(h);
        // A module with no recorded owner, or one that is free, passes this check. The model
        // releases it before the entries are erased, so when that throws, the holder keeps its
        // claim.
        if (OwnedByOther(h, Caller())) QuorReportError::RaiseError(E_ACCESSDENIED);
        system_.ReleaseModule(h);
        reservation_owners_.erase(h);
        restored_.erase(h);
        KeepReservations();
        return Announce{kReservationStatusChangedEvent, h};
    });
}

void CKeldrin::ClientEnded(const CallerIdentity& client) {
    ReleasePowerOf(client);
    std::vector<ULONG> released;
    {
        Hold hold(lock_);
        // erase returns the next entry, so the iterator is advanced by hand only for entries of
        // other clients. The try block sits inside the loop: if one of three modules cannot be
        // released, the other two still are. Its entry is erased all the same, but no event is
        // sent for it.
        for (auto owner = reservation_owners_.begin(); owner != reservation_owners_.end();) {
            if (!(owner->second == client)) {
                ++owner;
                continue;
            }
            try {
                if (system_.ModuleExist(owner->first) && !system_.IsModuleAvailable(owner->first)) {
                    system_.ReleaseModule(owner->first);
                    released.push_back(owner->first);
                }
            } catch (...) {
                // A module its unit keeps locked stays so.
            }
            restored_.erase(owner->first);
            owner = reservation_owners_.erase(owner);
        }
        KeepReservations();
    }
    // Events go out after the lock is released, and only for modules that were really freed.
    for (const ULONG h : released) FireEvent(kReservationStatusChangedEvent, h);
}

HRESULT CKeldrin::GetModuleReservationStatus(LONG moduleHandle, EReservationStatus* pReservationStatus) {
    return Locked(IKeldrin::iid, [&] {
        NeedOutputs(pReservationStatus);
        // Asking can therefore free a module: if its restored holder has ended, the status
        // reported is the one after the release.
        ForgetEndedHolder(ULONG(moduleHandle));
        system_.GetModuleReservationStatus(ULONG(moduleHandle), pReservationStatus);
    });
}

HRESULT CKeldrin::GetUnitReservationStatus(LONG unitHandle, EReservationStatus* pReservationStatus) {
    return Locked(IKeldrin::iid, [&] {
        NeedOutputs(pReservationStatus);
        system_.GetUnitReservationStatus(ULONG(unitHandle), pReservationStatus);
    });
}

HRESULT CKeldrin::SetModuleStatus(LONG moduleHandle, EModuleStatus moduleStatus) {
    return Locked(IKeldrin::iid, [&] {
        const ULONG h = ULONG(moduleHandle);
        EModuleStatus current = MODULE_STS_OK;
        system_.GetModuleStatus(h, &current);
        // Setting the status a module already has writes nothing, and the empty Announce names no
        // event.
        if (current == moduleStatus) return Announce{};
        system_.SetModuleStatus(h, moduleStatus);
        return Announce{kModuleStatusChangedEvent, h};
    });
}

HRESULT CKeldrin::GetModuleStatus(LONG handle, EModuleStatus* status) {
    return Locked(IKeldrin::iid, [&] {
        NeedOutputs(status);
        system_.GetModuleStatus(ULONG(handle), status);
    });
}

// ---- display, sync mode, lights, triggers ---------------------------------------------------

HRESULT CKeldrin::SetUnitDisplayNumber(LONG unitHandle, LONG displaynumber) {
    return Locked(IKeldrin::iid, [&] { system_.SetUnitDisplayNumber(ULONG(unitHandle), displaynumber); });
}

HRESULT CKeldrin::SelectSyncMode(LONG, ESyncMode) {
    return Locked(IKeldrin::iid, [&] { QuorReportError::RaiseError(E_NOTIMPL); });
}

HRESULT CKeldrin::TurnLightsOn() {
    return Locked(IKeldrin::iid, [&] { system_.TurnLights(true); });
}

HRESULT CKeldrin::TurnLightsOff() {
    return Locked(IKeldrin::iid, [&] { system_.TurnLights(false); });
}

HRESULT CKeldrin::SendTrigger(LONG unitHandle, VARIANT_BOOL bTrigA, VARIANT_BOOL bTrigB) {
    // Any non-zero value counts as true, so VARIANT_TRUE, which is -1, and a plain 1 both send the
    // trigger.
    return Locked(IKeldrin::iid, [&] { system_.SendTrigger(ULONG(unitHandle), bTrigA != 0, bTrigB != 0); });
}

HRESULT CKeldrin::ConfigureTrigger(LONG unitHandle, VARIANT_BOOL bTrigBInputPolarity,
                                   VARIANT_BOOL bTrigBOutputPolarity) {
    return Locked(IKeldrin::iid, [&] {
        system_.ConfigureTrigger(ULONG(unitHandle), bTrigBInputPolarity != 0, bTrigBOutputPolarity != 0);
    });
}

// ---- the watch thread's steps -----------------------------------------------------------------

// Used internally only: a client of another process or link is refused.
void CKeldrin::RefuseOutsideCallers() {
    // Caller() honours ActingFor, so a thread of this process that works for an outside client is
    // refused as well. The refusal is an exception, so this has to be called before the step it
    // guards.
    if (Caller().kind != CallerIdentity::Kind::InProcess) QuorReportError::RaiseError(E_ACCESSDENIED);
}

HRESULT CKeldrin::Watch() {
    return Locked(IHaWatch::iid, [&] {
        RefuseOutsideCallers();
        system_.Watch();
    });
}

HRESULT CKeldrin::Flash() {
    return Locked(IHaWatch::iid, [&] {
        RefuseOutsideCallers();
        system_.Flash();
    });
}

// ---- backplane power -----------------------------------------------------------------------------

HRESULT CKeldrin::SetBackplane8PowerState(VARIANT_BOOL bOn) {
    return Framed(IKeldrin4::iid, [&] {
        bool supported = false;
        bool powered = false;
        // What it finds stays so until its switch is done.
        Hold connecting(connection_lock_);
        {
            // lock_ is held for these two reads only. The watch thread's calls need the object's
            // lock, so whoever waits for that thread to stop must not be holding it;
            // connection_lock_ alone keeps the answer valid until the switch.
            Hold hold(lock_);
            supported = system_.SupportsBackplanePower();
            powered = system_.IsBackplanePowered();
        }
        if (!supported) return;
        HRESULT switched = S_OK;
        // powered is the state from before the switch, so at most one of the two calls runs: a
        // disconnect here does not make the next line connect again. Asking for on while powered
        // does nothing either.
        if (powered && bOn == 0) switched = DisconnectFromHardware(true);
        if (!powered && bOn != 0) switched = ConnectToHardware();
        // Unpowered and asked for off: nothing to do.
        if (FAILED(switched)) RaiseWithThreadError(switched);
    });
}

// ---- the methods of the next step ------------------------------------------------------------------

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-parameter"
#define QUOR_KELDRIN_LATER_now(I, name, params)
// Gives a method marked later a body that reports E_NOTIMPL under its interface; one marked now
// expands to nothing and needs its definition elsewhere. Marking a method now without writing it
// leaves it undefined, and writing it while it is still marked later defines it twice.
#define QUOR_KELDRIN_LATER_later(I, name, params) \
    HRESULT CKeldrin::name params { return NotYet(I::iid); }
// The last field of a list entry is pasted onto the macro name, so an entry ending in later picks
// QUOR_KELDRIN_LATER_later. Each interface has its own wrapper because the list entries do not
// carry the interface whose iid the error needs.
#define QUOR_KELDRIN_LATER_IKeldrin(kind, id, name, params, vts, when) QUOR_KELDRIN_LATER_##when(IKeldrin, name, params)
#define QUOR_KELDRIN_LATER_IKeldrin2(kind, id, name, params, vts, when) \
    QUOR_KELDRIN_LATER_##when(IKeldrin2, name, params)
#define QUOR_KELDRIN_LATER_IKeldrin3(kind, id, name, params, vts, when) \
    QUOR_KELDRIN_LATER_##when(IKeldrin3, name, params)
// Expanding the full method lists here means that a method added to one of them is either given
// its stub or left out by its own marker, with no second list to maintain.
QUOR_IKELDRIN_METHODS(QUOR_KELDRIN_LATER_IKeldrin)
QUOR_IKELDRIN2_METHODS(QUOR_KELDRIN_LATER_IKeldrin2)
QUOR_IKELDRIN3_HEAD(QUOR_KELDRIN_LATER_IKeldrin3)
QUOR_IKELDRIN3_NAME(QUOR_KELDRIN_LATER_IKeldrin3)
QUOR_IKELDRIN3_ALL(QUOR_KELDRIN_LATER_IKeldrin3)
QUOR_IKELDRIN3_TAIL(QUOR_KELDRIN_LATER_IKeldrin3)
#pragma GCC diagnostic pop
