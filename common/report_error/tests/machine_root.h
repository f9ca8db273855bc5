/*
 * Isolates each error reporting test and reads back what the tested code posted. SetUp sets
 * QUOR_ROOT before it initializes COM and touches the registry or the error object. A test may
 * then register a ProgID, run the reporting code and collect the result with TakeError. COM keeps
 * the error object per thread, so posting and taking must happen on the same thread.
 */
#pragma once
// A fresh machine root (and so a fresh registry) per test, on a thread in
// the multithreaded apartment, and a class registered there by its ProgID.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "platform/com/activation.h"
#include "platform/com/bstr.h"
#include "platform/com/bstr_t.h"
#include "platform/com/errorinfo.h"
#include "platform/com/guid_text.h"
#include "platform/win/registry.h"

namespace QuorReportError::testing {

class MachineRootTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (std::filesystem::temp_directory_path() / "quor-report-XXXXXX").string();
        // mkdtemp replaces the X's in place, so the buffer must be writable and is copied to root_
        // only afterwards.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
        ::setenv("QUOR_ROOT", root_.c_str(), 1);
        ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
        SetErrorInfo(0, nullptr);
    }
    void TearDown() override {
        // Releases a leftover error object while COM is still initialized.
        SetErrorInfo(0, nullptr);
        CoUninitialize();
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }

    // HKCR\CLSID\{clsid}\ProgID = prog_id, as registration writes it.
    static void RegisterProgId(REFCLSID clsid, const std::string& prog_id) {
        const std::string key = "CLSID\\" + quor::com::to_string(clsid) + "\\ProgID";
        HKEY handle = nullptr;
        ASSERT_EQ(RegCreateKeyExA(HKEY_CLASSES_ROOT, key.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &handle, nullptr),
                  ERROR_SUCCESS);
        // The size counts the terminating null, which REG_SZ data includes.
        RegSetValueExA(handle, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(prog_id.c_str()),
                       static_cast<DWORD>(prog_id.size() + 1));
        RegCloseKey(handle);
    }

    std::filesystem::path root_;
};

// A _bstr_t's text; empty for null.
inline std::u16string Text(const _bstr_t& text) {
    const OLECHAR* units = text;
    return units ? units : u"";
}

// The thread's error object, taken.
struct PostedError {
    bool present = false;
    GUID guid{};
    std::u16string source, description;
    // Tells a null source from an empty string, since both leave source empty.
    bool source_null = true;
};
inline PostedError TakeError() {
    PostedError posted;
    IErrorInfo* info = nullptr;
    // GetErrorInfo hands over the reference and clears the thread's slot, so a second call reports
    // present as false.
    if (GetErrorInfo(0, &info) != S_OK || !info) return posted;
    posted.present = true;
    info->GetGUID(&posted.guid);
    BSTR text = nullptr;
    info->GetSource(&text);
    posted.source_null = text == nullptr;
    posted.source = quor::com::bstr_view(text);
    SysFreeString(text);
    text = nullptr;
    info->GetDescription(&text);
    posted.description = quor::com::bstr_view(text);
    SysFreeString(text);
    info->Release();
    return posted;
}

}  // namespace QuorReportError::testing
