#pragma once
// What the client binding tests share: a temporary machine root with every
// server registered from its module (the executive's and the client's), the
// settings and command-tree files installed as set-up does, the platform
// stand-in's object for InitializeSubsystem, and a running object table
// that records what is registered, so that each test leaves it empty.
#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <string>
#include <vector>

#include "ErrorHandling/Common/tests/log_viewer.h"
#include "outside/vesk/platform_stand_in.h"
#include "outside/vesk/vesk.h"
#include "platform/com/activation.h"
#include "platform/com/connection_point.h"
#include "platform/com/moniker.h"
#include "platform/com/safearray.h"
#include "platform/win/tests/temp_root.h"
#include "remote/executive/telemand_interfaces.h"
#include "remote/executive/tests/event_sink.h"
#include "remote/executive/tests/executive_installation.h"
#include "remote/settings/settings_interfaces.h"

namespace quor::remote::testing {

using namespace std::chrono_literals;

inline constexpr char16_t kMainName[] = u"Quor.Zoltrane:QUOR.Morvane.KvMain";
inline constexpr char16_t kMonitorName[] = u"Quor.Zoltrane:QUOR.Morvane.KvMain:Monitor";

inline std::string Text(SAFEARRAY* array) {
    void* data = nullptr;
    SafeArrayAccessData(array, &data);
    std::string text(static_cast<const char*>(data), array->rgsabound[0].cElements);
    SafeArrayUnaccessData(array);
    return text;
}

// The process's table behind a recorder: it counts and remembers every
// registration (revoked again by Clear) and can refuse one.
class RecordingTable : public quor::com::ComObject<RecordingTable, IRunningObjectTable> {
public:
    explicit RecordingTable(IRunningObjectTable* inner) : inner_(inner) {}

    HRESULT Register(DWORD flags, IUnknown* object, IMoniker* name, DWORD* cookie) override {
        std::lock_guard guard(lock_);
        if (++registrations_ == refuse_at_) return E_OUTOFMEMORY;
        const HRESULT hr = inner_->Register(flags, object, name, cookie);
        if (SUCCEEDED(hr)) cookies_.push_back(*cookie);
        return hr;
    }
    HRESULT Revoke(DWORD cookie) override {
        std::lock_guard guard(lock_);
        std::erase(cookies_, cookie);
        ++revocations_;
        return inner_->Revoke(cookie);
    }
    HRESULT IsRunning(IMoniker* name) override { return inner_->IsRunning(name); }
    HRESULT GetObject(IMoniker* name, IUnknown** object) override { return inner_->GetObject(name, object); }
    HRESULT NoteChangeTime(DWORD cookie, FILETIME* time) override { return inner_->NoteChangeTime(cookie, time); }
    HRESULT GetTimeOfLastChange(IMoniker* name, FILETIME* time) override {
        return inner_->GetTimeOfLastChange(name, time);
    }
    HRESULT EnumRunning(IEnumMoniker** monikers) override { return inner_->EnumRunning(monikers); }

    // The n-th registration from now on (1 = the next) fails.
    void RefuseRegistration(int n) {
        std::lock_guard guard(lock_);
        refuse_at_ = registrations_ + n;
    }
    int Registrations() {
        std::lock_guard guard(lock_);
        return registrations_;
    }
    int Revocations() {
        std::lock_guard guard(lock_);
        return revocations_;
    }
    void Clear() {
        std::vector<DWORD> cookies;
        {
            std::lock_guard guard(lock_);
            cookies.swap(cookies_);
        }
        for (DWORD cookie : cookies) inner_->Revoke(cookie);
    }

private:
    CComPtr<IRunningObjectTable> inner_;
    std::mutex lock_;
    std::vector<DWORD> cookies_;
    int registrations_ = 0;
    int revocations_ = 0;
    int refuse_at_ = 0;
};

// A temporary machine root with the client's modules registered and the
// recording table in place of the process's own.
class ClientRootTest : public quor::win::testing::TempRootTest {
protected:
    void SetUp() override {
        TempRootTest::SetUp();
        ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
        for (const char* module : {QUOR_ZOLTRANE_SERVER, QUOR_GORSATT_SERVER, QUOR_OBJECT_PROVIDER_SERVER}) {
            ASSERT_EQ(RegisterModule(module), S_OK) << module;
        }
        CComPtr<IRunningObjectTable> own;
        ASSERT_EQ(GetRunningObjectTable(0, &own), S_OK);
        ASSERT_EQ(RecordingTable::CreateInstance(&table_, own.p), S_OK);
        quor::com::set_running_object_table(table_);
    }
    void TearDown() override {
        if (table_) table_->Clear();
        quor::com::set_running_object_table(nullptr);
        table_.Release();
        CoFreeUnusedLibraries();
        CoUninitialize();
        QuorError::testing::CloseLogViewer();
        TempRootTest::TearDown();
    }
    static CComPtr<IMoniker> Parse(const char16_t* name) {
        CComPtr<IBindCtx> context;
        CreateBindCtx(0, &context);
        ULONG eaten = 0;
        CComPtr<IMoniker> moniker;
        EXPECT_EQ(MkParseDisplayName(context, name, &eaten, &moniker), S_OK);
        return moniker;
    }

    CComPtr<RecordingTable> table_;
};

// Besides, every server of the executive registered, its settings (COM
// type) and command-tree files installed, and the platform stand-in.
class ClientTest : public ClientRootTest {
protected:
    void SetUp() override {
        ClientRootTest::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_EQ(InstallExecutive(), S_OK);
        WriteSettings(SettingsFile(LINDRELLib::COMM_ACTIVEX, -1));
        quor::outside::vesk::SetChassis({.modules = {}, .units = {{0, u"R-5"}}, .option_enabled = false, .hardware = {}});
        ASSERT_EQ(quor::outside::vesk::CreatePlatform(&platform_), S_OK);
    }
    void TearDown() override {
        if (table_) table_->Clear();
        platform_.Release();
        quor::outside::vesk::SetChassis({});
        ClientRootTest::TearDown();
    }
    // The executive as the platform application has it: created, and
    // initialised with message control running.
    CComPtr<MorvaneLib::IKvTelemand> Started() {
        CComPtr<MorvaneLib::IKvTelemand> main;
        EXPECT_EQ(main.CoCreateInstance(MorvaneLib::CLSID_KvMain, nullptr, CLSCTX_INPROC_SERVER), S_OK);
        if (main) {
            EXPECT_EQ(main->InitializeSubsystem(platform_), S_OK);
        }
        return main;
    }
    CComPtr<IUnknown> platform_;
};

}  // namespace quor::remote::testing
