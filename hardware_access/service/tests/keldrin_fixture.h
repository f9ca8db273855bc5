/*
 * Gives the tests a running service instance whose events they can record and whose surroundings
 * they can make fail. SetUp writes the registry values and the budget file, then links channel,
 * hub and class factory and registers the factory with COM, so an activation of EventManager ends
 * at the test's own channel. Start must follow before instance_, keldrin_ or As can be used; it
 * loads the chassis and creates the instance. Events then arrive on the service's threads and are
 * read as copies under the channel's lock. Free functions turn COM error objects and arrays into
 * plain values.
 */
#pragma once
// The network model in the test's own process: the transport stand-in over a
// chassis of the test's, an event hub of the test's registered as the
// EventManager class, the "ConfigPath" of the store, and the service's
// instance built as the service builds it.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "hardware_access/model/tests/event_recorder.h"
#include "hardware_access/model/tests/stand_in.h"
#include "hardware_access/service/keldrin.h"
#include "platform/com/activation.h"
#include "platform/com/errorinfo.h"
#include "platform/com/guid_text.h"
#include "platform/win/registry.h"
#include "platform/win/thread.h"

namespace keldrin_test {

using namespace CindralLib;

struct Event {
    DISPID id;
    ULONG handle;
    DWORD thread;
};

// The hardware-event channel: records each event with its thread; may fail them all.
class Channel : public quor::com::ComObject<Channel, fake::IHardwareEvents> {
public:
    // Returned only after the event is recorded, so a failed delivery still shows in Events().
    HRESULT fail = S_OK;
    // A C++ exception out of the call: what no COM peer may do, but code
    // inside the service might.
    bool throw_exception = false;

    HRESULT Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT*, EXCEPINFO*,
                   UINT*) override {
        // A call of another shape is refused and leaves no record, so it shows up in a test as a
        // missing event.
        if (flags != DISPATCH_METHOD || params->cArgs != 1 || params->rgvarg[0].vt != VT_I4) return E_INVALIDARG;
        std::lock_guard<std::mutex> hold(mutex_);
        // The handle travels as a signed VT_I4; the cast brings back values with the top bit set,
        // such as 0xFFFF0003.
        events_.push_back({id, ULONG(params->rgvarg[0].lVal), GetCurrentThreadId()});
        changed_.notify_all();
        if (throw_exception) throw std::runtime_error("channel");
        return fail;
    }
    // Returns a copy, so a test can walk the list while another thread is adding to it.
    std::vector<Event> Events() {
        std::lock_guard<std::mutex> hold(mutex_);
        return events_;
    }
    std::vector<std::pair<DISPID, ULONG>> Pairs() {
        std::vector<std::pair<DISPID, ULONG>> pairs;
        // Events() takes the lock itself. Holding the mutex here as well would deadlock, since it
        // is not recursive.
        for (const Event& e : Events()) pairs.emplace_back(e.id, e.handle);
        return pairs;
    }
    void Clear() {
        std::lock_guard<std::mutex> hold(mutex_);
        events_.clear();
    }
    // Waits, at most `bound`, for `count` events.
    bool WaitForCount(size_t count, std::chrono::milliseconds bound = std::chrono::seconds(5)) {
        std::unique_lock<std::mutex> hold(mutex_);
        // Events already recorded count too, as the condition is tested before any waiting. The
        // result is false when the bound passes first; Clear() starts the count anew.
        return changed_.wait_for(hold, bound, [&] { return events_.size() >= count; });
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Event> events_;
};

// The channel must be set before GetEventChannel is called, since it is used without a check;
// SetUp does so before the factory is registered.
class Hub : public quor::com::ComObject<Hub, IEventManager> {
public:
    HRESULT refuse_channel = S_OK;
    CComPtr<Channel> channel;

    HRESULT GetEventChannel(REFGUID set, IDispatch** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        // The set is checked before the refusal, so an unknown set gives E_INVALIDARG even while
        // refuse_channel holds an error.
        if (set != kHardwareEventSet) return E_INVALIDARG;
        if (FAILED(refuse_channel)) return refuse_channel;
        return channel->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(out));
    }
    HRESULT Subscribe(BSTR, IDispatch*, IUnknown** subscription) override {
        if (subscription) *subscription = nullptr;
        return E_NOTIMPL;
    }
};

// Each activation gets the one hub set here instead of a new object, so the test can change the
// hub that the service is using.
class HubFactory : public quor::com::ComObject<HubFactory, IClassFactory> {
public:
    HRESULT refuse = S_OK;
    CComPtr<Hub> hub;

    HRESULT CreateInstance(IUnknown*, REFIID riid, void** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (FAILED(refuse)) return refuse;
        return hub->QueryInterface(riid, out);
    }
    HRESULT LockServer(BOOL) override { return S_OK; }
};

// The rack of the tests: card 0 with two units of two modules each (unit 1
// of ten slots, so the platform is Yvs81p), and card 1 with one unit.
inline const char kRack[] = R"(
  <entry address="0.0.0.15" id="0x4001" serial="CARD-0"/>
  <entry address="0.0.1.15" id="0x4000" serial="UNIT-1" options="1=1 4=10"/>
  <entry address="0.0.1.14"/>
  <entry address="0.0.1.1" id="0x2001" serial="MOD-11"/>
  <entry address="0.0.1.2" id="0x2002" serial="MOD-12"/>
  <entry address="0.0.2.15" id="0x4000" serial="UNIT-2"/>
  <entry address="0.0.2.14"/>
  <entry address="0.0.2.1" id="0x2001" serial="MOD-21"/>
  <entry address="0.0.2.2" id="0x2002" serial="MOD-22"/>
  <entry address="1.0.0.15" id="0x4001" serial="CARD-1"/>
  <entry address="1.0.1.15" id="0x4000" serial="UNIT-3"/>
  <entry address="1.0.1.14"/>
  <entry address="1.0.1.2" id="0x2003" serial="MOD-32"/>)";

// The portable chassis: its own card, one other card and the backplane's unit last.
inline const char kPortable[] = R"(
  <entry address="0.0.0.15" id="0x1335" serial="VKT-0"/>
  <entry address="0.0.1.15" id="0x4000" serial="UNIT-1"/>
  <entry address="0.0.1.14"/>
  <entry address="0.0.1.2" id="0x2001" serial="MOD-12"/>
  <entry address="1.0.0.15" id="0x4001"/>
  <entry address="1.0.1.14"/>
  <entry address="1.0.1.15" id="0x4000"/>)";

// For card 0 a handle is the unit times 256 plus the slot: unit 1, slot 2 gives 0x102. A unit's
// own handle uses slot 15, hence 0x10F.
inline constexpr ULONG kModule11 = 0x00000101;
inline constexpr ULONG kModule12 = 0x00000102;
inline constexpr ULONG kModule21 = 0x00000201;
inline constexpr ULONG kUnit1 = 0x0000010F;
inline constexpr ULONG kUnit2 = 0x0000020F;

class KeldrinTest : public stand_in::StandInTest {
protected:
    void SetUp() override {
        StandInTest::SetUp();
        SetConfigPath("C:\\Quor");
        // The power budgets of the portable platform: none listed.
        SetValue("SOFTWARE\\QUOR\\Hardware Access\\1.0", "ConfigPath", "C:\\Quor\\");
        // What the service's registration writes: the source of its errors.
        RegisterProgId(CLSID_Keldrin, kKeldrinProgId);
        RegisterProgId(CLSID_ModuleReservation, kModuleReservationProgId);
        std::filesystem::create_directories(root_ / "C" / "Quor");
        // The temporary stream is closed at the end of this statement, so the file is complete
        // before the service can read it.
        std::ofstream(root_ / "C" / "Quor" / "ModuleMinPower.xml") << "<ModuleMinPower><Modules/></ModuleMinPower>";
        ASSERT_EQ(Channel::CreateInstance(&channel_), S_OK);
        ASSERT_EQ(Hub::CreateInstance(&hub_), S_OK);
        hub_->channel = channel_;
        // The qualified name is needed because the factory's own CreateInstance, from
        // IClassFactory, hides the static one of its base.
        ASSERT_EQ(HubFactory::ComObject::CreateInstance(&factory_), S_OK);
        factory_->hub = hub_;
        // REGCLS_MULTIPLEUSE lets one registration serve repeated activations, as when a test
        // starts the service again. The cookie is needed to revoke it.
        ASSERT_EQ(CoRegisterClassObject(EventManager::clsid, static_cast<IClassFactory*>(factory_), CLSCTX_INPROC_SERVER,
                                        REGCLS_MULTIPLEUSE, &cookie_),
                  S_OK);
        // These settings are static and outlive a test, so they are put back both here and in
        // TearDown.
        CKeldrin::SetMutexWait(CKeldrin::kDefaultMutexWait);
        CKeldrin::SetModelClock(nullptr);
    }
    void TearDown() override {
        // The instance goes first, while the hub and its channel are still registered and alive
        // for anything it sends as it stops.
        Stop();
        CoRevokeClassObject(cookie_);
        factory_ = nullptr;
        hub_ = nullptr;
        channel_ = nullptr;
        CKeldrin::SetMutexWait(CKeldrin::kDefaultMutexWait);
        CKeldrin::SetModelClock(nullptr);
        StandInTest::TearDown();
    }

    // A failed ASSERT leaves only this helper; the caller carries on unless it checks
    // HasFatalFailure().
    static void RegisterProgId(REFCLSID clsid, const char* prog_id) {
        HKEY key = nullptr;
        const std::string path = "CLSID\\" + quor::com::to_string(clsid) + "\\ProgID";
        ASSERT_EQ(RegCreateKeyExA(HKEY_CLASSES_ROOT, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                                  nullptr),
                  ERROR_SUCCESS);
        // The null name writes the key's default value, and the size counts the closing zero.
        ASSERT_EQ(RegSetValueExA(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(prog_id),
                                 DWORD(std::strlen(prog_id) + 1)),
                  ERROR_SUCCESS);
        RegCloseKey(key);
    }
    void SetConfigPath(const std::string& value) { SetValue("SOFTWARE\\QUOR\\Shell\\1.0", "ConfigPath", value); }
    // Without with_zero the text is stored with no closing zero: "ON" takes 2 bytes instead of 3.
    static void SetValue(const char* path, const char* name, const std::string& value, DWORD type = REG_SZ,
                         bool with_zero = true) {
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        ASSERT_EQ(RegSetValueExA(key, name, 0, type, reinterpret_cast<const BYTE*>(value.c_str()),
                                 DWORD(value.size() + (with_zero ? 1 : 0))),
                  ERROR_SUCCESS);
        RegCloseKey(key);
    }

    // The chassis, then the service's instance over it.
    void Start(const std::string& entries = kRack) {
        Load(entries);
        // The result is kept for the test to judge. Only a missing instance is fatal here, because
        // some tests examine one that could not connect to the hardware.
        started_ = CreateKeldrinForService(&instance_);
        ASSERT_NE(instance_, nullptr);
        // The downcast holds because the object lives in this process and is a CKeldrin. The
        // temporary's reference ends with the statement, so keldrin_ owns nothing and is valid
        // only until Stop().
        keldrin_ = static_cast<CKeldrin*>(static_cast<IKeldrin4*>(CComQIPtr<IKeldrin>(instance_).p));
        // Forgets the events of the start, so a test sees only those it causes.
        channel_->Clear();
    }
    void Stop() {
        // Harmless when nothing runs, so a test may stop the service itself and TearDown may call
        // this again.
        if (instance_) DestroyKeldrinForService(instance_);
        instance_ = nullptr;
        keldrin_ = nullptr;
    }
    // Stops the instance while a thread of its own keeps making `call`
    // (given the call's number), once the calls are under way; how many it made.
    int StopWhileCalling(const std::function<void(int)>& call) {
        using Clock = std::chrono::steady_clock;
        std::atomic<int> calls{0};
        std::atomic<bool> stopped{false};
        std::thread caller([&] {
            CoInitializeEx(nullptr, COINIT_MULTITHREADED);
            const auto deadline = Clock::now() + std::chrono::seconds(10);
            // The count rises after a call has returned, so it holds finished calls. The deadline
            // ends the loop even if the flag is never set.
            for (int i = 0; !stopped && Clock::now() < deadline; ++i, ++calls) call(i);
            CoUninitialize();
        });
        const auto deadline = Clock::now() + std::chrono::seconds(10);
        while (calls < 20 && Clock::now() < deadline) std::this_thread::yield();
        // The flag is set only after the stop, so calls go on before, during and after it.
        Stop();
        stopped = true;
        // The thread uses this function's locals by reference and must end before they do.
        caller.join();
        return calls;
    }
    // An interface the instance lacks is recorded as a test failure and comes back as a null
    // pointer.
    template <class I>
    CComPtr<I> As() {
        CComPtr<I> result;
        EXPECT_EQ(instance_->QueryInterface(I::iid, reinterpret_cast<void**>(&result)), S_OK);
        return result;
    }

    CComPtr<Channel> channel_;
    CComPtr<Hub> hub_;
    CComPtr<HubFactory> factory_;
    DWORD cookie_ = 0;
    IUnknown* instance_ = nullptr;
    CKeldrin* keldrin_ = nullptr;
    // Until Start has run this is an error, so a test that asserts S_OK cannot pass by accident.
    HRESULT started_ = E_UNEXPECTED;
};

// The thread's error information: source, description, GUID.
struct PostedError {
    std::u16string source;
    std::u16string description;
    GUID guid{};
};
// Reading clears the thread's error object, so a second call gives empty fields, as does a thread
// with none posted. It must run on the thread that made the failing call.
inline PostedError TakeError() {
    PostedError posted;
    CComPtr<IErrorInfo> info;
    if (GetErrorInfo(0, &info) != S_OK || !info) return posted;
    BSTR text = nullptr;
    info->GetSource(&text);
    posted.source = text ? std::u16string(text) : u"";
    SysFreeString(text);
    // Reset after the free, so a GetDescription that fails without writing cannot leave the old
    // string to be read and freed again.
    text = nullptr;
    info->GetDescription(&text);
    posted.description = text ? std::u16string(text) : u"";
    SysFreeString(text);
    info->GetGUID(&posted.guid);
    return posted;
}

// Takes ownership: the array is destroyed here and the caller must not use it again.
inline std::vector<ULONG> Handles(SAFEARRAY* array) {
    std::vector<ULONG> result;
    if (!array) return result;
    LONG lower = 0;
    // With these starting values the loop runs zero times if the bounds cannot be read.
    LONG upper = -1;
    SafeArrayGetLBound(array, 1, &lower);
    SafeArrayGetUBound(array, 1, &upper);
    LONG* data = nullptr;
    SafeArrayAccessData(array, reinterpret_cast<void**>(&data));
    // The data is indexed from zero whatever the lower bound: bounds 1 to 3 read data[0] to
    // data[2].
    for (LONG i = 0; i <= upper - lower; ++i) result.push_back(ULONG(data[i]));
    SafeArrayUnaccessData(array);
    SafeArrayDestroy(array);
    return result;
}

}  // namespace keldrin_test
