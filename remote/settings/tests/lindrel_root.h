#pragma once
// What the settings server's tests share: a fresh machine root per test in
// which the settings server, the configuration store and (unless a test
// says otherwise) the central event log are registered from their files, a
// configuration store that names a settings file in that root, and the
// thread in the multithreaded apartment.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "ErrorHandling/Common/tests/log_viewer.h"
#include "outside/config_store/config_store.h"
#include "platform/com/activation.h"
#include "platform/com/ccombstr.h"
#include "platform/com/errorinfo.h"
#include "platform/win/machine_root.h"
#include "platform/win/tests/temp_root.h"
#include "remote/settings/settings_interfaces.h"

namespace quor::lindrel::testing {

namespace fs = std::filesystem;

// Calls a server library's DllRegisterServer (or another entry point), as
// the registration tool does.
inline HRESULT register_library(const char* path, const char* entry_name = "DllRegisterServer") {
    void* library = ::dlopen(path, RTLD_NOW);
    if (!library) return HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND);
    auto entry = reinterpret_cast<HRESULT (*)()>(::dlsym(library, entry_name));
    const HRESULT result = entry ? entry() : HRESULT_FROM_WIN32(ERROR_PROC_NOT_FOUND);
    ::dlclose(library);
    return result;
}

inline constexpr char kSettingsPath[] = "C:\\Quor\\Settings\\Remote.xml";

class LindrelRoot : public quor::win::testing::TempRootTest {
protected:
    void SetUp() override { set_up(true); }
    void set_up(bool with_event_log) {
        TempRootTest::SetUp();
        ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
        ASSERT_EQ(register_library(QUOR_LINDREL_SERVER), S_OK);
        ASSERT_EQ(register_library(QUOR_CONFIG_STORE_SERVER), S_OK);
        if (with_event_log) {
            ASSERT_EQ(register_library(QUOR_EVENT_LOG_SERVER), S_OK);
        }
        fs::create_directories(settings_file().parent_path());
        write_store(std::string("ConfigFilePath=") + kSettingsPath + "\nHelpFilePath=C:\\Help\\Remote.chm\n" +
                    "CmdTreeDir=C:\\Trees\\\nCommonCommandFile=Common.xml\nPlatformCommandFile=Platform.xml\n");
    }
    void TearDown() override {
        SetErrorInfo(0, nullptr);
        CoFreeUnusedLibraries();
        CoUninitialize();
        // Records of the settings server start the exception-log viewer
        // in this root.
        QuorError::testing::CloseLogViewer();
        TempRootTest::TearDown();
    }

    // The configuration store with the remote-control node holding `values`
    // ("name=value" lines).
    static void write_store(const std::string& values) {
        std::ofstream(quor::outside::config_store_path(), std::ios::binary | std::ios::trunc)
            << "[" << quor::outside::kRemoteControlNode << "]\n"
            << values;
    }

    static fs::path settings_file() { return *quor::win::map_path(kSettingsPath); }
    static std::string read_file(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    static void write_file(const fs::path& path, const std::string& bytes) {
        std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    }

    template <class I>
    static CComPtr<I> create(const CLSID& clsid) {
        CComPtr<I> made;
        EXPECT_EQ(made.CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER), S_OK);
        return made;
    }
    static CComPtr<LINDRELLib::IKvSubsystemConfig> create_settings() {
        return create<LINDRELLib::IKvSubsystemConfig>(LINDRELLib::LindrelObject::clsid);
    }

    // The thread's error information: its source and description, or
    // "<none>" for both; reading it takes it.
    struct ErrorText {
        std::string source, description;
    };
    static ErrorText error_info() {
        CComPtr<IErrorInfo> info;
        if (GetErrorInfo(0, &info) != S_OK || !info) return {"<none>", "<none>"};
        CComBSTR source, description;
        info->GetSource(&source);
        info->GetDescription(&description);
        return {quor::com::to_utf8(quor::com::bstr_view(source)), quor::com::to_utf8(quor::com::bstr_view(description))};
    }
    static std::string error_source() { return error_info().source; }
};

}  // namespace quor::lindrel::testing
