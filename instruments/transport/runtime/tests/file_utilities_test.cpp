/*
 * Runs the file and registry helpers against Windows paths that are mapped into a temporary host
 * directory. Tests prepare files through the host path, call the helper with the Windows path,
 * then look at the result from the host side or in the captured trace. The configuration folder
 * comes from a registry value, which a test sets before asking for the path. QUOR_ROOT and the
 * trace outlive a single test, so the fixture sets up both afresh each time.
 */
#include "instruments/transport/runtime/file_utilities.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "instruments/transport/runtime/registry.h"
#include "instruments/transport/runtime/trace.h"
#include "platform/win/debug_output.h"
#include "platform/win/machine_root.h"
#include "platform/win/registry.h"

namespace {

namespace fs = std::filesystem;

class FilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp overwrites the six X characters in place, so the pattern has to be a writable
        // string and root_ is taken from it afterwards.
        std::string pattern = (fs::temp_directory_path() / "quor-transport-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
        ::setenv("QUOR_ROOT", root_.c_str(), 1);
        quor::win::clear_trace();
    }
    void TearDown() override {
        std::error_code ignored;
        // The error_code overload reports a failed removal without throwing, so leftovers don't
        // fail a test.
        fs::remove_all(root_, ignored);
        ::unsetenv("QUOR_ROOT");
    }

    // Dereferences the mapping result unchecked, so callers must pass a path that map_path can
    // map.
    static fs::path host(const std::string& windows_path) { return *quor::win::map_path(windows_path); }

    static void set_config_path(const std::string& value) {
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\QUOR\\Shell\\1.0", 0, nullptr, 0, KEY_ALL_ACCESS,
                                  nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        // The size counts the closing zero byte, which belongs to REG_SZ data.
        ASSERT_EQ(RegSetValueExA(key, "ConfigPath", 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                                 static_cast<DWORD>(value.size() + 1)),
                  ERROR_SUCCESS);
        RegCloseKey(key);
    }

    static void write_host_file(const fs::path& path, const std::string& content) {
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << content;
    }
    static std::string read_host_file(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    static bool traced(const std::string& fragment) { return quor::win::wait_for_trace(fragment, 0); }

    fs::path root_;
};

TEST_F(FilesTest, TheConfigFolderIsMadeUnderAnExistingRootWithoutMovingTheCurrentDirectory) {
    fs::create_directories(host("D:\\cfg"));
    const std::string before = quor::win::current_directory();
    // With or without the closing backslash the result has a single separator. The second round
    // also meets the folder that the first one made.
    for (const char* root : {"D:\\cfg", "D:\\cfg\\"}) {
        SCOPED_TRACE(root);
        set_config_path(root);
        EXPECT_EQ(GetConfigPath("DirovAduZizerode"), "D:\\cfg\\DirovAduZizerode");
        EXPECT_TRUE(fs::is_directory(host("D:\\cfg\\DirovAduZizerode")));
        EXPECT_EQ(quor::win::current_directory(), before);
    }
}

TEST_F(FilesTest, AMissingRootCreatesNothing) {
    set_config_path("C:\\missing");
    EXPECT_EQ(GetConfigPath("Pirrow"), "C:\\missing\\Pirrow");
    EXPECT_FALSE(fs::exists(host("C:\\missing")));
}

TEST_F(FilesTest, NoUsableValueGivesTheDefaultFolder) {
    EXPECT_EQ(GetConfigPath("Pirrow"), "c:\\temp");
    // At 200 characters the value is one over what the registry reader accepts, so it counts as
    // unusable, like the absent one before.
    set_config_path(std::string(200, 'x'));
    EXPECT_EQ(GetConfigPath("Pirrow"), "c:\\temp");
}

TEST_F(FilesTest, TheRegistryReadsStringsOfAtMost199Characters) {
    CRegistry registry(HKEY_LOCAL_MACHINE);
    std::string text = "unchanged";
    EXPECT_FALSE(registry.ReadString("ConfigPath", text));  // not open
    EXPECT_FALSE(registry.Open(HKEY_LOCAL_MACHINE, "SOFTWARE\\QUOR\\Shell\\1.0"));
    EXPECT_EQ(registry.GetLastResult(), ERROR_FILE_NOT_FOUND);

    set_config_path(std::string(199, 'a') + "\xB5");  // 200 characters
    ASSERT_TRUE(registry.Open(HKEY_LOCAL_MACHINE, "SOFTWARE\\QUOR\\Shell\\1.0"));
    EXPECT_FALSE(registry.ReadString("ConfigPath", text));
    // Neither failed read above has touched the output string.
    EXPECT_EQ(text, "unchanged");

    set_config_path(std::string(198, 'a') + "\xC2\xB5");  // UTF-8 for the registry: 199 characters
    ASSERT_TRUE(registry.Open(HKEY_LOCAL_MACHINE, "SOFTWARE\\QUOR\\Shell\\1.0"));
    ASSERT_TRUE(registry.ReadString("ConfigPath", text));
    EXPECT_EQ(text, std::string(198, 'a') + "\xB5");  // Windows-1252 for the server
    EXPECT_FALSE(registry.ReadString("Missing", text));
    registry.Close();
}

TEST_F(FilesTest, ReadWholeFileReadsOnlyWhatFits) {
    const std::string path = "C:\\data\\state.bin";
    write_host_file(host(path), "0123456789");
    std::vector<char> buffer(9, '#');
    DWORD size = 0;
    // The file is one byte longer than the buffer: the call fails and leaves the buffer alone, but
    // still reports the full size of 10.
    EXPECT_FALSE(ReadWholeFile(path, buffer.data(), size, 9));
    EXPECT_EQ(size, 10u);
    EXPECT_EQ(std::string(buffer.begin(), buffer.end()), std::string(9, '#'));

    buffer.assign(10, '#');
    size = 0;
    ASSERT_TRUE(ReadWholeFile(path, buffer.data(), size, 10));  // closed before: it opens again at once
    EXPECT_EQ(size, 10u);
    EXPECT_EQ(std::string(buffer.begin(), buffer.end()), "0123456789");

    EXPECT_FALSE(ReadWholeFile("C:\\data\\none.bin", buffer.data(), size, 10));
}

TEST_F(FilesTest, AFileOfFourGibibytesOrMoreIsNotRead) {
    const std::string path = "C:\\data\\huge.bin";
    fs::create_directories(host("C:\\data"));
    { std::ofstream(host(path), std::ios::binary); }
    // The low 32 bits of this size are 10, which would fit the 16-byte buffer if the high half
    // were ignored.
    fs::resize_file(host(path), (std::uint64_t{1} << 32) + 10);  // sparse: no blocks behind it
    char buffer[16] = {};
    DWORD size = 0;
    EXPECT_FALSE(ReadWholeFile(path, buffer, size, sizeof buffer));
    EXPECT_EQ(size, 0xFFFFFFFFu);
}

TEST_F(FilesTest, ModificationTimeIsInSecondsSince1970) {
    const std::string path = "C:\\data\\log.txt";
    EXPECT_EQ(GetFileModificationTime(path), 0u);
    EXPECT_TRUE(traced("WARNING: ["));
    EXPECT_TRUE(traced("] :Fail to open file C:\\data\\log.txt"));

    write_host_file(host(path), "x");
    const auto now = static_cast<std::int64_t>(std::time(nullptr));
    const auto stamp = static_cast<std::int64_t>(GetFileModificationTime(path));
    // The difference is taken in signed 64 bits, so a stamp earlier than now can't wrap round.
    // Five seconds leave room for a slow run.
    EXPECT_LE(std::llabs(stamp - now), 5);
}

TEST_F(FilesTest, TouchCreatesAMissingFileAndKeepsAnExistingOnesContent) {
    const std::string missing = "C:\\data\\new.txt";
    fs::create_directories(host("C:\\data"));
    TouchFile(missing);
    ASSERT_TRUE(fs::exists(host(missing)));
    EXPECT_EQ(fs::file_size(host(missing)), 0u);

    const std::string existing = "C:\\data\\old.txt";
    write_host_file(host(existing), "content");
    fs::last_write_time(host(existing), fs::file_time_type::clock::now() - std::chrono::hours(48));
    const DWORD before = GetFileModificationTime(existing);
    TouchFile(existing);
    EXPECT_EQ(read_host_file(host(existing)), "content");
    // Touching moves the time by about 48 hours, or 172800 seconds; asking for 47 hours leaves an
    // hour of slack.
    EXPECT_GE(GetFileModificationTime(existing), before + 47 * 3600);
}

TEST_F(FilesTest, AShorterWriteLeavesOnlyTheNewBytes) {
    const std::string path = "C:\\data\\file.bin";
    write_host_file(host(path), "a much longer old content");
    // The old content has 25 bytes, so overwriting without truncation would leave 22 of them
    // behind the new three.
    WriteWholeFile(path, "new", 3);
    EXPECT_EQ(read_host_file(host(path)), "new");
}

TEST_F(FilesTest, FailedDeleteAndCopyAreTracedWithTheirPathCut) {
    DeleteFileChecked("C:\\data\\absent.txt");
    EXPECT_TRUE(traced("] :Fail to delete file C:\\data\\absent.txt"));

    const std::string source = "C:\\" + std::string(297, 's');
    CopyFileChecked(source, "C:\\copy.txt");
    // The message is cut at 151 characters: 18 go to the fixed words, which leaves 133 of the 300
    // in the path.
    const std::string expected = ("Fail to copy file " + source).substr(0, 151);
    const auto lines = quor::win::trace_lines();
    ASSERT_FALSE(lines.empty());
    const std::string& last = lines.back();
    const std::size_t message = last.find("] :") + 3;
    EXPECT_EQ(last.substr(message), expected);

    write_host_file(host("C:\\from.txt"), "copied");
    write_host_file(host("C:\\to.txt"), "old");
    // Cleared so that the failures above don't count: a successful copy traces nothing, even when
    // it replaces a file.
    quor::win::clear_trace();
    CopyFileChecked("C:\\from.txt", "C:\\to.txt");
    EXPECT_EQ(read_host_file(host("C:\\to.txt")), "copied");
    EXPECT_TRUE(quor::win::trace_lines().empty());
}

}  // namespace
