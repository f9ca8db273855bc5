#include "platform/win/machine_root.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/win/handle.h"

namespace fs = std::filesystem;
using quor::win::map_path;

class MachineRootTest : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = fs::temp_directory_path() / ("quor-root-" + std::to_string(::getpid()));
        ::setenv("QUOR_ROOT", root_.c_str(), 1);
        quor::win::set_current_directory("C:\\");
    }
    void TearDown() override { fs::remove_all(root_); }
    fs::path root_;
};

TEST_F(MachineRootTest, MapsWindowsPathsIntoDriveFolders) {
    struct Case {
        const char* windows;
        const char* mapped;  // relative to the root; null: refused
    } cases[] = {
        {"C:\\x\\y.xml", "C/x/y.xml"},
        {"c:/x/Y.xml", "C/x/Y.xml"},
        {"D:\\Data\\.\\a\\..\\b", "D/Data/b"},
        {"C:\\..\\..\\etc\\passwd", "C/etc/passwd"},
        {"\\tmp\\f", "C/tmp/f"},
        {"/etc/passwd", "C/etc/passwd"},
        {"rel\\f.txt", "C/rel/f.txt"},
        {"C:", "C"},
        {"\\\\.\\COM1", nullptr},
        {"\\\\server\\share\\f", nullptr},
        {"C:\\a\\b:stream", nullptr},
        {"C:\\a\\b?c", nullptr},
    };
    for (const auto& c : cases) {
        auto mapped = map_path(c.windows);
        if (c.mapped == nullptr) {
            EXPECT_FALSE(mapped.has_value()) << c.windows;
        } else {
            ASSERT_TRUE(mapped.has_value()) << c.windows;
            EXPECT_EQ(*mapped, (root_ / c.mapped).lexically_normal()) << c.windows;
        }
    }
    EXPECT_FALSE(map_path(std::string_view("C:\\a\0b", 6)).has_value());
}

TEST_F(MachineRootTest, RelativePathsFollowTheCurrentDirectory) {
    ASSERT_TRUE(quor::win::set_current_directory("d:\\work\\sub"));
    EXPECT_EQ(quor::win::current_directory(), "D:\\work\\sub");
    EXPECT_EQ(*map_path("..\\f"), root_ / "D/work/f");
    EXPECT_EQ(*map_path("\\f"), root_ / "D/f");
    EXPECT_EQ(*quor::win::full_windows_path("a\\..\\..\\..\\..\\b"), "D:\\b");
}

TEST_F(MachineRootTest, PosixPathsInsideTheRootAreKept) {
    auto inside = root_ / "C" / "file.xml";
    EXPECT_EQ(*map_path(inside.string()), inside);
    EXPECT_TRUE(fs::is_directory(quor::win::run_folder()));
}

TEST(HandleTableTest, RefusesUnknownHandlesAndClosesOnce) {
    struct Thing : quor::win::KernelObject {};
    HANDLE h = quor::win::add_handle(std::make_shared<Thing>());
    ASSERT_NE(h, nullptr);
    EXPECT_NE(quor::win::handle_cast<Thing>(h), nullptr);
    EXPECT_TRUE(CloseHandle(h));
    EXPECT_FALSE(CloseHandle(h));
    EXPECT_FALSE(CloseHandle(reinterpret_cast<HANDLE>(0x12345)));
    EXPECT_EQ(quor::win::find_handle(h), nullptr);
}
