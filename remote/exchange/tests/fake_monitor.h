#pragma once
// A traffic monitor that records what the executive tells it, one line per
// call ("Clear", "MessageUnit:*IDN?\n", "StatusBytes:16,32", ...), and whose
// viewer presence the test sets. `failure` makes every call but
// IsClientPresent fail with that HRESULT (only those whose line begins with
// `failing` when that is set).
#include <mutex>
#include <string>
#include <vector>

#include "platform/com/object.h"
#include "platform/com/safearray.h"
#include "remote/monitor/wendril_interfaces.h"

namespace quor::remote::testing {

class FakeMonitor : public quor::com::ComObject<FakeMonitor, IWendrilObject> {
public:
    static CComPtr<FakeMonitor> Create() {
        CComPtr<FakeMonitor> monitor;
        FakeMonitor::CreateInstance(&monitor);
        return monitor;
    }

    HRESULT Initialize(BSTR*) override { return Record("Initialize"); }
    HRESULT RemoteState(VARIANT_BOOL state) override { return Record("RemoteState:" + std::to_string(state)); }
    HRESULT LockoutState(VARIANT_BOOL state) override { return Record("LockoutState:" + std::to_string(state)); }
    HRESULT NewMessage() override { return Record("NewMessage"); }
    HRESULT MessageUnit(VARIANT message) override { return Record("MessageUnit:" + Bytes(message)); }
    HRESULT MessageUnitResponse(VARIANT response) override {
        return Record("MessageUnitResponse:" + Bytes(response));
    }
    HRESULT MessageResult(BSTR*) override { return Record("MessageResult"); }
    HRESULT ConfigDescription(BSTR*) override { return Record("ConfigDescription"); }
    HRESULT DeviceTrigger() override { return Record("DeviceTrigger"); }
    HRESULT StatusBytes(BYTE stb, BYTE sre) override {
        return Record("StatusBytes:" + std::to_string(stb) + "," + std::to_string(sre));
    }
    HRESULT EventStatus(BYTE esr, BYTE ese) override {
        return Record("EventStatus:" + std::to_string(esr) + "," + std::to_string(ese));
    }
    HRESULT Clear() override { return Record("Clear"); }
    HRESULT put_ActivateMonitoring(LONG) override { return S_OK; }
    HRESULT get_IsClientPresent(LONG* present) override {
        *present = client_present ? 1 : 0;
        return S_OK;
    }

    // The calls so far, oldest first, and forgets them.
    std::vector<std::string> TakeCalls() {
        std::lock_guard guard(lock_);
        std::vector<std::string> calls;
        calls.swap(calls_);
        return calls;
    }
    // The calls so far whose line begins with `prefix`.
    std::vector<std::string> CallsStartingWith(const std::string& prefix) {
        std::lock_guard guard(lock_);
        std::vector<std::string> calls;
        for (const auto& call : calls_)
            if (call.rfind(prefix, 0) == 0) calls.push_back(call);
        return calls;
    }

    bool client_present = false;
    HRESULT failure = S_OK;
    std::string failing;

private:
    HRESULT Record(std::string call) {
        std::lock_guard guard(lock_);
        const bool fails = failing.empty() || call.rfind(failing, 0) == 0;
        calls_.push_back(std::move(call));
        return fails ? failure : S_OK;
    }
    // The bytes of a VT_ARRAY | VT_UI1 value, or "<bad VARIANT>".
    static std::string Bytes(const VARIANT& value) {
        if (value.vt != (VT_ARRAY | VT_UI1) || value.parray == nullptr) return "<bad VARIANT>";
        void* data = nullptr;
        if (FAILED(SafeArrayAccessData(value.parray, &data))) return "<bad VARIANT>";
        std::string bytes(static_cast<const char*>(data), value.parray->rgsabound[0].cElements);
        SafeArrayUnaccessData(value.parray);
        return bytes;
    }

    std::mutex lock_;
    std::vector<std::string> calls_;
};

}  // namespace quor::remote::testing
