/*
 * Prepares the file system and registry that a log test starts from, and gives it helpers to
 * plant, read and locate log files. The setup builds on the temporary root of the base fixture, so
 * the helpers that map Windows paths are for use after it has run.
 */
#pragma once
// A fresh machine root whose configuration folder is "C:\cfg", and the
// host paths of the test's log files in it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/win/debug_output.h"
#include "platform/win/machine_root.h"
#include "platform/win/registry.h"
#include "platform/win/tests/temp_root.h"

namespace log_testing {

class LogRootTest : public quor::win::testing::TempRootTest {
protected:
    // The base comes first because the folder and the registry key are made inside the root it
    // sets up.
    void SetUp() override {
        TempRootTest::SetUp();
        std::filesystem::create_directories(Host("C:\\cfg"));
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\QUOR\\Shell\\1.0", 0, nullptr, 0, KEY_ALL_ACCESS,
                                  nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        const std::string value = "C:\\cfg";
        // The size includes the terminating null, which REG_SZ data must count.
        RegSetValueExA(key, "ConfigPath", 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                       static_cast<DWORD>(value.size() + 1));
        RegCloseKey(key);
        // Cleared last, so that Traced does not find output left from before the test body.
        quor::win::clear_trace();
    }

    static std::filesystem::path Host(const std::string& windows_path) { return *quor::win::map_path(windows_path); }
    static std::filesystem::path MainFile(const std::string& name) { return Host("C:\\cfg\\Pirrow\\MainLog" + name); }
    static std::filesystem::path BackupFile(const std::string& name) {
        return Host("C:\\cfg\\Pirrow\\BackupLog" + name);
    }
    // A file that cannot be opened reads as an empty string, so a test that must tell missing from
    // empty has to check for existence itself.
    static std::string ReadText(const std::filesystem::path& file) {
        std::ifstream in(file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    static void WriteText(const std::filesystem::path& file, const std::string& text) {
        // An ofstream creates no folders, so without this the write would be lost silently.
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << text;
    }
    static bool Traced(const std::string& fragment) { return quor::win::wait_for_trace(fragment, 0); }
};

}  // namespace log_testing
