// The network model's connection to the hardware: connect, disconnect, the
// system's suspend and resume broadcasts and the "LedButton" switch.
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include "hardware_access/model/dorvik_access.h"
#include "hardware_access/service/keldrin.h"
#include "platform/win/registry.h"
#include "platform/win/service.h"

using Hold = quor::win::CriticalSectionLock;
using hardware_access::Check;

namespace {

// Opened under HKEY_LOCAL_MACHINE, so the switch kept there applies to the whole machine and not
// to one user.
constexpr char kSettingsKey[] = "SOFTWARE\\QUOR\\Hardware Access\\1.0";
constexpr UINT kSuspend = 4;
constexpr UINT kResumeCritical = 6;
constexpr UINT kResumeAutomatic = 18;

void LogDroppedPowerEvent(UINT event) {
    HANDLE source = RegisterEventSourceA(nullptr, "Ostran");
    // Logging is best effort: without an event source the event is dropped silently, and the
    // caller carries on the same way.
    if (!source) return;
    const std::string text = "Power event " + std::to_string(event) +
                             " dropped: \"OstranMutex\" could not be acquired in time.";
    LPCSTR strings[] = {text.c_str()};
    ReportEventA(source, EVENTLOG_WARNING_TYPE, 0, 0, nullptr, 1, 0, strings, nullptr);
    DeregisterEventSource(source);
}

// A connection that failed leaves the service without hardware; the log
// keeps why (a chassis or budget file it refused names file, line and cause).
void LogFailedConnection(const _com_error& e) {
    HANDLE source = RegisterEventSourceA(nullptr, "Ostran");
    if (!source) return;
    char code[16];
    // The cast makes the signed HRESULT fit %X; E_FAIL prints as 0x80004005, ten characters and
    // the terminator in a buffer of 16.
    std::snprintf(code, sizeof code, "0x%08X", static_cast<unsigned>(e.Error()));
    const _bstr_t description = e.Description();
    // An empty _bstr_t can convert to a null pointer, which must not be appended to a std::string;
    // hence the length test.
    const std::string text = std::string("No connection to the hardware: ") + code + " " +
                             (description.length() ? static_cast<const char*>(description) : "");
    LPCSTR strings[] = {text.c_str()};
    ReportEventA(source, EVENTLOG_ERROR_TYPE, 0, 0, nullptr, 1, 0, strings, nullptr);
    DeregisterEventSource(source);
}

}  // namespace

bool CKeldrin::IsLedButtonEnabled() const {
    HKEY key = nullptr;
    // A missing key or value, or one longer than the 255-byte buffer, counts as enabled.
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kSettingsKey, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) return true;
    BYTE value[255] = {};
    DWORD size = sizeof value;
    const LONG read = RegQueryValueExA(key, "LedButton", nullptr, nullptr, value, &size);
    RegCloseKey(key);
    if (read != ERROR_SUCCESS) return true;
    // The text as far as its first zero, whatever the value's type.
    const auto text = reinterpret_cast<const char*>(value);
    // The comparison is exact and bounded by the size read, so the terminator may be absent: "OFF"
    // gives length 3 and disables, while "off" or "OFFICE" (length 6) leaves the button enabled.
    return strnlen(text, size) != 3 || std::memcmp(text, "OFF", 3) != 0;
}

// Connecting again while connected returns S_OK without scanning. Otherwise the steps run under
// the object lock, and a failure is only noted there: withdrawing the callbacks, logging and
// filling in the error information wait until the lock is free.
HRESULT CKeldrin::ConnectToHardware(bool full_scan) {
    Hold connecting(connection_lock_);
    {
        Hold hold(lock_);
        if (system_.GetHardwareObject()) return S_OK;
    }
    // A task left by a failed connection.
    StopWatchTask();
    // Stays empty after a full scan, since ConnectSteps then gets a null pointer and rebuilds the
    // tree.
    RescanLists rescan;
    Registrations undone;
    std::optional<_com_error> failure;
    HRESULT failed = S_OK;
    {
        Hold hold(lock_);
        try {
            ConnectSteps(full_scan ? nullptr : &rescan);
        } catch (const _com_error& e) {
            undone = UndoConnect();
            failure.emplace(e);
        } catch (...) {
            undone = UndoConnect();
            failed = E_UNEXPECTED;
        }
    }
    undone.Withdraw();
    if (failure) {
        LogFailedConnection(*failure);
        return ComErrorToErrorInfo(clsid, GUID_NULL, *failure);
    }
    if (FAILED(failed)) return failed;
    AnnounceRescan(rescan);
    return S_OK;
}

// The order matters to UndoConnect: the hardware object is handed to the model first, and each
// registration flag is set only once its call has succeeded, so a failure at any step undoes just
// what was done.
void CKeldrin::ConnectSteps(RescanLists* rescan) {
    CComPtr<Dorvik::IDorvikPlatform> hardware;
    CreateInstanceWithErrorInfo(Dorvik::CLSID_Dorvik, nullptr, CLSCTX_ALL, Dorvik::IDorvikPlatform::iid,
                                reinterpret_cast<void**>(&hardware));
    system_.SetHardwareObject(hardware);
    system_.StartHardware();
    if (system_.GetPlatformType() == CindralLib::Vkt70) ConnectPowerSinks();
    if (IsLedButtonEnabled()) {
        Check(hardware->RegisterButtonPressNotify(this), hardware, Dorvik::IDorvikPlatform::iid);
        button_registered_ = true;
    }
    Check(hardware->RegisterHotPlugNotify(this), hardware, Dorvik::IDorvikPlatform::iid);
    hot_plug_registered_ = true;
    if (rescan) {
        Rescan(*rescan);
    } else {
        system_.BuildInfoList();
        // A full scan made every module available again.
        reservation_owners_.clear();
    }
    system_.InitializeUnits();
    system_.NumberUnits();
    system_.TurnLights(true);
    watch_task_ = std::make_unique<CWatchTask>(GetUnknown(), *clock_);
    watch_task_->Start();
}

// A failed connection leaves no hardware object, and no callback
// registered once its registrations are withdrawn.
CKeldrin::Registrations CKeldrin::UndoConnect() noexcept {
    system_.ReleasePowerOldModule();
    // Copied before the members are cleared; the copy's own reference keeps the component alive
    // until Withdraw has run.
    Registrations made{system_.GetHardwareObject(), button_registered_, hot_plug_registered_};
    button_registered_ = false;
    hot_plug_registered_ = false;
    try {
        DisconnectPowerSinks();
    } catch (...) {
        // The connection's own failure is the one reported.
    }
    system_.SetHardwareObject(nullptr);
    return made;
}

// Results are ignored because the connection has already failed. Without a hardware object, as
// when its creation failed, there is nothing to withdraw.
void CKeldrin::Registrations::Withdraw() noexcept {
    if (!hardware) return;
    if (button) hardware->UnregisterButtonPressNotify();
    if (hot_plug) hardware->UnregisterHotPlugNotify();
    hardware.Release();
}

void CKeldrin::StopWatchTask() {
    std::unique_ptr<CWatchTask> task;
    {
        Hold hold(lock_);
        // Moving the pointer out under the lock leaves the member null, so a second call finds
        // nothing to stop.
        task = std::move(watch_task_);
    }
    if (task) task->Stop();
}

HRESULT CKeldrin::DisconnectFromHardware(bool stop_hardware) {
    Hold connecting(connection_lock_);
    try {
        DisconnectSteps(stop_hardware);
        return S_OK;
    } catch (const _com_error& e) {
        return ComErrorToErrorInfo(clsid, GUID_NULL, e);
    } catch (...) {
        return E_UNEXPECTED;
    }
}

// The model lets go of the hardware under the object lock, then the component is called without
// it, because unregistering waits for callbacks that take that lock. If one of those calls fails,
// the model is already disconnected.
void CKeldrin::DisconnectSteps(bool stop_hardware) {
    // The watch thread calls in under the lock: it is stopped without it.
    StopWatchTask();
    CComPtr<Dorvik::IDorvikPlatform> hardware;
    {
        Hold hold(lock_);
        // The older modules' power is booked again at the next first scan.
        system_.ReleasePowerOldModule();
        DisconnectPowerSinks();
        system_.UpdateBackplanePower(false);
        hardware = system_.GetHardwareObject();
        system_.SetHardwareObject(nullptr);
        button_registered_ = false;
        hot_plug_registered_ = false;
    }
    if (!hardware) return;
    const REFIID iid = Dorvik::IDorvikPlatform::iid;
    Check(hardware->UnregisterButtonPressNotify(), hardware, iid);
    Check(hardware->UnregisterHotPlugNotify(), hardware, iid);
    // A suspend ends here, with the hardware's started state in the model left as it was.
    if (!stop_hardware) return;
    Check(hardware->Stop(), hardware, iid);
    Check(hardware->Shutdown(), hardware, iid);
    // Taken afresh for the model's state; the caller's connection lock has kept any new connection
    // out meanwhile.
    Hold hold(lock_);
    system_.ClearHardwareStarted();
}

void CKeldrin::PowerBroadcastMessage(UINT event, ULONG_PTR) {
    if (event != kSuspend && event != kResumeCritical && event != kResumeAutomatic) return;
    if (!WaitForMutex()) {
        LogDroppedPowerEvent(event);
        return;
    }
    // Tested only after the wait, since shutdown may have begun while this thread was waiting for
    // the mutex.
    if (shutting_down_) {
        // Shutdown has disconnected for good.
    } else if (event == kSuspend) {
        DisconnectFromHardware(false);
    } else {
        // A full scan, which clears the reservation owners. When 6 is followed by 18, the second
        // finds the hardware connected and changes nothing, or tries again if the first failed.
        ConnectToHardware();
    }
    ReleaseMutex(mutex_);
}
