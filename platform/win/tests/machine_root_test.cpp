#include "platform/win/machine_root.h"
#include "platform/win/root_trust.h"

#include <gtest/gtest.h>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/win/handle.h"
#include "platform/win/registry.h"
#include "platform/win/sync.h"
#include "platform/win/thread.h"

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

// However the root is written, it is taken in its normal form, and paths map
// below that form: one separator between the root and the drive, none lost.
TEST_F(MachineRootTest, TheRootIsTakenInItsNormalFormHoweverWritten) {
    const std::string root = root_.string();
    for (const std::string& written : {root, root + "/", root + "//sub", root + "/./sub", root + "/x/../sub",
                                       root + "/sub/.", root + "/...", root + "/.sub", std::string("rel/sub")}) {
        ::setenv("QUOR_ROOT", written.c_str(), 1);
        const fs::path normal = fs::absolute(written).lexically_normal();
        EXPECT_EQ(quor::win::machine_root_location().native(), normal.native()) << written;
        if (written[0] != '/') continue;  // mapping would make the folder here
        EXPECT_EQ(map_path("c:\\x\\y.xml")->native(), (normal / "C" / "x" / "y.xml").native()) << written;
        EXPECT_EQ(map_path("C:")->native(), (normal / "C").native()) << written;
    }
    ::setenv("QUOR_ROOT", root.c_str(), 1);
}

// With neither QUOR_ROOT nor HOME, the root is in the account's own home
// folder, never in a folder that every user shares.
TEST(MachineRootLocationTest, FallsBackToTheAccountsHomeFolder) {
    const char* saved_root = std::getenv("QUOR_ROOT");
    const char* saved_home = std::getenv("HOME");
    const std::optional<std::string> root = saved_root ? std::optional<std::string>(saved_root) : std::nullopt;
    const std::optional<std::string> home = saved_home ? std::optional<std::string>(saved_home) : std::nullopt;
    const passwd* account = ::getpwuid(::geteuid());
    ASSERT_NE(account, nullptr);
    const fs::path expected = fs::path(account->pw_dir) / ".local/share/quor";
    ::unsetenv("QUOR_ROOT");
    ::setenv("HOME", "", 1);
    EXPECT_EQ(quor::win::machine_root_location(), expected);
    ::unsetenv("HOME");
    EXPECT_EQ(quor::win::machine_root_location(), expected);
    if (home) ::setenv("HOME", home->c_str(), 1);
    if (root) ::setenv("QUOR_ROOT", root->c_str(), 1);
}

// A root, or its run folder, that others may write or that another user
// owns ends the process with a message that names it and its mode or owner.
TEST_F(MachineRootTest, ARootOthersControlIsRefused) {
    GTEST_FLAG_SET(death_test_style, "fast");  // the child keeps this root
    struct Case {
        const char* folder;  // under the root, "" for the root itself
        mode_t mode;
        uid_t owner;
        const char* said;
    } cases[] = {
        {"", 0777, ::geteuid(), "has mode 0777: others may write it; refusing to use it"},
        {"", 0770, ::geteuid(), "has mode 0770: others may write it"},
        {"run", 0757, ::geteuid(), "has mode 0757: others may write it"},
        {"", 0700, ::geteuid() + 1000, "is owned by user"},
    };
    for (const auto& c : cases) {
        if (c.owner != ::geteuid() && ::geteuid() != 0) continue;  // only root can give a folder away
        const fs::path folder = *c.folder != '\0' ? root_ / c.folder : root_;
        fs::create_directories(folder);
        ASSERT_EQ(::chmod(folder.c_str(), c.mode), 0);
        ASSERT_EQ(::chown(folder.c_str(), c.owner, static_cast<gid_t>(-1)), 0);
        EXPECT_EXIT(quor::win::run_folder(), ::testing::ExitedWithCode(1), folder.string() + " " + c.said)
            << c.folder << " " << c.mode;
        ASSERT_EQ(::chown(folder.c_str(), ::geteuid(), static_cast<gid_t>(-1)), 0);
        ASSERT_EQ(::chmod(folder.c_str(), 0700), 0);
    }
    EXPECT_EQ(quor::win::run_folder(), root_ / "run");
}

// A root that is not there yet is made private to the user.
TEST_F(MachineRootTest, AMissingRootIsMadePrivate) {
    fs::remove_all(root_);
    ASSERT_EQ(quor::win::machine_root(), root_);
    struct stat st {};
    ASSERT_EQ(::stat(root_.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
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

// A handle whose slot was freed and given to another object names neither:
// the reused slot hands out another value, and the old one stays refused.
// However often a slot is reused, no value is one of the fixed handles.
TEST(HandleTableTest, AClosedHandleStaysRefusedWhenItsSlotIsReused) {
    struct Thing : quor::win::KernelObject {};
    const std::vector<HANDLE> fixed = {HKEY_CLASSES_ROOT, HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE,
                                       GetCurrentThread(), GetCurrentProcess(), INVALID_HANDLE_VALUE};
    std::vector<HANDLE> closed;
    for (int i = 0; i < 2000; ++i) {
        HANDLE h = quor::win::add_handle(std::make_shared<Thing>());
        EXPECT_EQ(std::find(fixed.begin(), fixed.end(), h), fixed.end());
        closed.push_back(h);
        ASSERT_TRUE(CloseHandle(h));
    }
    std::vector<HANDLE> open;
    for (int i = 0; i < 64; ++i) open.push_back(quor::win::add_handle(std::make_shared<Thing>()));
    for (HANDLE h : closed) {
        EXPECT_EQ(quor::win::find_handle(h), nullptr);
        EXPECT_EQ(std::find(open.begin(), open.end(), h), open.end());
        EXPECT_FALSE(CloseHandle(h));
    }
    for (HANDLE h : open) EXPECT_TRUE(CloseHandle(h));
}

// Look-ups racing a close keep what they found alive until they let go; a
// look-up after the close finds nothing.
TEST(HandleTableTest, AnObjectOutlivesTheCloseOfItsHandleWhileFound) {
    struct Counted : quor::win::KernelObject {
        std::atomic<int>* alive;
        explicit Counted(std::atomic<int>* count) : alive(count) { ++*alive; }
        ~Counted() override { --*alive; }
    };
    std::atomic<int> alive{0};
    for (int round = 0; round < 200; ++round) {
        HANDLE h = quor::win::add_handle(std::make_shared<Counted>(&alive));
        std::atomic<bool> closed{false};
        std::thread reader([&] {
            while (auto object = quor::win::find_handle(h)) EXPECT_GE(static_cast<Counted&>(*object).alive->load(), 1);
            EXPECT_TRUE(closed.load());
        });
        closed = true;
        ASSERT_TRUE(CloseHandle(h));
        reader.join();
        EXPECT_EQ(alive.load(), 0);
    }
}
