#pragma once
// A fresh machine root per test: QUOR_ROOT points at a temporary folder that
// is removed afterwards.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/win/tests/file_size_limit.h"

namespace quor::xml::testing {

class TempRootTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (std::filesystem::temp_directory_path() / "quor-xml-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
        ::setenv("QUOR_ROOT", root_.c_str(), 1);
    }
    void TearDown() override {
        std::error_code ignored;
        std::filesystem::permissions(root_ / "C", std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ignored);
        std::filesystem::remove_all(root_, ignored);
        ::unsetenv("QUOR_ROOT");
    }

    // A path inside the root, as POSIX text, with its folder created.
    std::string path(const std::string& name) const {
        std::filesystem::path p = root_ / "C" / name;
        std::filesystem::create_directories(p.parent_path());
        return p.string();
    }
    static void write(const std::string& path, const std::string& bytes) {
        std::ofstream(path, std::ios::binary) << bytes;
    }
    static std::string read(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }
    // A failed write must leave no temporary file behind.
    static int count_files(const std::filesystem::path& folder) {
        int n = 0;
        for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder)) ++n;
        return n;
    }

    std::filesystem::path root_;
};

using quor::win::testing::FileSizeLimit;

}  // namespace quor::xml::testing
