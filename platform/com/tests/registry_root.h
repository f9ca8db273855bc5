#pragma once
// What the activation, registration and binding tests share: a fresh machine
// root (and so a fresh registry) for each test, and a thread that has joined
// the multithreaded apartment for the test's length.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <optional>
#include <string>

#include "platform/com/activation.h"
#include "platform/com/registry_text.h"
#include "platform/win/registry.h"

namespace quor::com::testing {

class RegistryRootTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (std::filesystem::temp_directory_path() / "quor-root-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
        ::setenv("QUOR_ROOT", root_.c_str(), 1);
        ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
    }
    void TearDown() override {
        CoUninitialize();
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }

    // A text value under HKEY_CLASSES_ROOT, or no value.
    static std::optional<std::string> classes_text(const std::string& key, const std::string& name = {}) {
        return reg::read_text(HKEY_CLASSES_ROOT, key, name);
    }
    static bool classes_key(const std::string& key) { return reg::key_exists(HKEY_CLASSES_ROOT, key); }

    std::filesystem::path root_;
};

}  // namespace quor::com::testing
