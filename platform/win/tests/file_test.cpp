/*
 * Checks the Win32 file, folder, search and device calls against a temporary root on the host's
 * file system, where drive C is the subfolder C. Tests make their files through the same calls and
 * check them either through those calls or directly under root_. A failed call is checked in two
 * steps, its result and then GetLastError, which has to be read before another call can replace
 * it. An open handle keeps its sharing rules in force, so the tests close each handle where the
 * next step needs the file free.
 */
#include "platform/win/file.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/win/clock.h"
#include "platform/win/handle.h"
#include "platform/win/tests/root_helpers.h"

namespace {

namespace fs = std::filesystem;
using quor::test::kChildBound;

class FileTest : public quor::test::TempRootTest {
protected:
    // The defaults are strict and creating at once: share 0 lets no other data access in, and
    // OPEN_ALWAYS makes a missing file. A test of an absent file has to pass OPEN_EXISTING.
    HANDLE open(const char* name, DWORD access, DWORD share = 0, DWORD disposition = OPEN_ALWAYS) {
        return CreateFileA(name, access, share, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    }
    // CREATE_ALWAYS empties a file that is already there, and the close frees it for the opens
    // that follow. A failed ASSERT leaves only this helper; the calling test goes on.
    void make_file(const char* name, const std::string& content = "data") {
        HANDLE file = open(name, GENERIC_WRITE, 0, CREATE_ALWAYS);
        ASSERT_NE(file, INVALID_HANDLE_VALUE) << name;
        DWORD done = 0;
        ASSERT_TRUE(WriteFile(file, content.data(), static_cast<DWORD>(content.size()), &done, nullptr));
        CloseHandle(file);
    }
    // The error of an open that must fail.
    DWORD open_error(const char* name, DWORD access, DWORD share, DWORD disposition) {
        HANDLE file = open(name, access, share, disposition);
        // An open that succeeds is closed and reported as ERROR_SUCCESS, so one table can hold
        // both outcomes and no handle stays behind to block the next case.
        if (file != INVALID_HANDLE_VALUE) {
            CloseHandle(file);
            return ERROR_SUCCESS;
        }
        return GetLastError();
    }
};

TEST_F(FileTest, CreateWriteSeekRead) {
    HANDLE file = open("C:\\data.bin", GENERIC_READ | GENERIC_WRITE, 0, CREATE_NEW);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    EXPECT_TRUE(fs::exists(root_ / "C" / "data.bin"));
    DWORD done = 0;
    ASSERT_TRUE(WriteFile(file, "0123456789", 10, &done, nullptr));
    EXPECT_EQ(done, 10u);
    EXPECT_EQ(GetFileSize(file, nullptr), 10u);
    // Four back from the end of 10 bytes is position 6, so the next read asks for 16 bytes and
    // gets the last four.
    EXPECT_EQ(SetFilePointer(file, -4, nullptr, FILE_END), 6u);
    char buffer[16] = {};
    ASSERT_TRUE(ReadFile(file, buffer, sizeof buffer, &done, nullptr));
    EXPECT_EQ(std::string(buffer, done), "6789");
    ASSERT_TRUE(ReadFile(file, buffer, sizeof buffer, &done, nullptr));
    EXPECT_EQ(done, 0u);  // at the end: success, nothing read
    // The reads left the position at 10; 20 back would be -10, which is refused.
    EXPECT_EQ(SetFilePointer(file, -20, nullptr, FILE_CURRENT), INVALID_SET_FILE_POINTER);
    EXPECT_EQ(GetLastError(), ERROR_NEGATIVE_SEEK);
    // The high half goes in and comes back through the pointer: 1 * 2^32 + 2 lies far past the 10
    // bytes, and a seek there is still allowed.
    LONG high = 1;
    EXPECT_EQ(SetFilePointer(file, 2, &high, FILE_BEGIN), 2u);  // 4 GiB + 2
    EXPECT_EQ(high, 1);
    OVERLAPPED overlapped{};
    // The handle is good and open for reading; the OVERLAPPED alone makes the call fail.
    EXPECT_FALSE(ReadFile(file, buffer, 1, &done, &overlapped));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    EXPECT_TRUE(FlushFileBuffers(file));
    EXPECT_TRUE(CloseHandle(file));
    EXPECT_FALSE(ReadFile(file, buffer, 1, &done, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

TEST_F(FileTest, DispositionsAndTheirErrors) {
    make_file("C:\\f.txt", "old content");
    HANDLE file = open("C:\\f.txt", GENERIC_READ, FILE_SHARE_READ, OPEN_ALWAYS);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    // The open succeeded and still sets an error code: that is how a caller of OPEN_ALWAYS or
    // CREATE_ALWAYS learns that the file was there before.
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    CloseHandle(file);
    file = open("C:\\f.txt", GENERIC_WRITE, 0, CREATE_ALWAYS);
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    EXPECT_EQ(GetFileSize(file, nullptr), 0u);  // truncated
    DWORD done = 0;
    char byte = 'x';
    EXPECT_FALSE(ReadFile(file, &byte, 1, &done, nullptr));  // opened for writing only
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    CloseHandle(file);

    // The rows tell apart refusals that are easily confused. A missing file differs from a missing
    // folder, and OPEN_ALWAYS doesn't create the folders on the way. TRUNCATE_EXISTING needs write
    // access, so with GENERIC_READ it is a bad parameter, just like the unknown disposition 9.
    // Opening the drive's top folder as a file is denied, not reported as missing.
    struct Case {
        const char* name;
        DWORD access;
        DWORD disposition;
        DWORD error;
    } cases[] = {
        {"C:\\f.txt", GENERIC_WRITE, CREATE_NEW, ERROR_FILE_EXISTS},
        {"C:\\missing.txt", GENERIC_READ, OPEN_EXISTING, ERROR_FILE_NOT_FOUND},
        {"C:\\no\\such\\folder.txt", GENERIC_READ, OPEN_ALWAYS, ERROR_PATH_NOT_FOUND},
        {"C:\\f.txt", GENERIC_READ, TRUNCATE_EXISTING, ERROR_INVALID_PARAMETER},
        {"C:\\f.txt", GENERIC_READ, 9, ERROR_INVALID_PARAMETER},
        {"C:\\", GENERIC_READ, OPEN_EXISTING, ERROR_ACCESS_DENIED},
        {"", GENERIC_READ, OPEN_EXISTING, ERROR_PATH_NOT_FOUND},
        {"C:\\bad|name", GENERIC_READ, OPEN_ALWAYS, ERROR_INVALID_NAME},
        {"\\\\server\\share\\f.txt", GENERIC_READ, OPEN_ALWAYS, ERROR_INVALID_NAME},
    };
    for (const auto& c : cases) EXPECT_EQ(open_error(c.name, c.access, 0, c.disposition), c.error) << c.name;
    EXPECT_FALSE(fs::exists(root_ / "C" / "missing.txt"));

    // A read-only file refuses writers, whoever the process runs as.
    HANDLE read_only = CreateFileA("C:\\ro.txt", GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_READONLY, nullptr);
    // The attribute binds later opens, not the one that creates the file: this handle is granted
    // GENERIC_WRITE.
    ASSERT_NE(read_only, INVALID_HANDLE_VALUE);
    CloseHandle(read_only);
    EXPECT_EQ(GetFileAttributesA("C:\\ro.txt"), FILE_ATTRIBUTE_READONLY);
    EXPECT_EQ(open_error("C:\\ro.txt", GENERIC_WRITE, 0, OPEN_EXISTING), ERROR_ACCESS_DENIED);
    EXPECT_EQ(open_error("C:\\ro.txt", GENERIC_READ, 0, OPEN_EXISTING), ERROR_SUCCESS);
    // Deletion is refused by the file's own attribute, whereas a POSIX unlink would ask only for
    // write permission on the folder.
    EXPECT_FALSE(DeleteFileA("C:\\ro.txt"));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
}

TEST_F(FileTest, SharingModesDecideASecondOpen) {
    make_file("C:\\shared.txt");
    const DWORD RW = GENERIC_READ | GENERIC_WRITE, SR = FILE_SHARE_READ, SW = FILE_SHARE_WRITE;
    // Two opens go together only if each one's access is within what the other shares, checked
    // both ways. In the third row the writer fits the first open's SR | SW and the reader fits the
    // second's SR, so it passes; in the fourth the reader is welcome, but its own SR does not
    // cover the writer already there.
    struct Case {
        DWORD first_access, first_share, second_access, second_share;
        DWORD error;
    } cases[] = {
        {GENERIC_READ, SR, GENERIC_READ, SR, ERROR_SUCCESS},
        {GENERIC_READ, SR, GENERIC_WRITE, SR | SW, ERROR_SHARING_VIOLATION},  // first does not share writing
        {GENERIC_READ, SR | SW, GENERIC_WRITE, SR, ERROR_SUCCESS},
        {GENERIC_WRITE, SR | SW, GENERIC_READ, SR, ERROR_SHARING_VIOLATION},  // second does not share the writer
        {RW, 0, GENERIC_READ, SR | SW, ERROR_SHARING_VIOLATION},              // exclusive
        {GENERIC_READ, 0, 0, 0, ERROR_SUCCESS},                               // no data access meets nothing
        {0, 0, RW, 0, ERROR_SUCCESS},
    };
    for (const auto& c : cases) {
        // The first handle stays open over the second attempt and is closed at the end of the
        // round, so no row meets the handles of another.
        HANDLE first = open("C:\\shared.txt", c.first_access, c.first_share, OPEN_EXISTING);
        ASSERT_NE(first, INVALID_HANDLE_VALUE);
        EXPECT_EQ(open_error("C:\\shared.txt", c.second_access, c.second_share, OPEN_EXISTING), c.error)
            << std::hex << c.first_access << "/" << c.first_share << " then " << c.second_access << "/"
            << c.second_share;
        CloseHandle(first);
    }
    // Closing gives the file back; the same file by another spelling is the same file.
    HANDLE first = open("C:\\shared.txt", RW, 0, OPEN_EXISTING);
    // The drive letter's case, the slashes and the detour through x all differ, and the test makes
    // no folder x: the name has to be resolved before files are compared.
    EXPECT_EQ(open_error("c:/x/../shared.txt", GENERIC_READ, SR | SW, OPEN_EXISTING), ERROR_SHARING_VIOLATION);
    // Deleting and moving count as accesses that the open handle must share, and share 0 allows
    // neither.
    EXPECT_FALSE(DeleteFileA("C:\\shared.txt"));
    EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
    EXPECT_FALSE(MoveFileExA("C:\\shared.txt", "C:\\moved.txt", 0));
    EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
    CloseHandle(first);
    EXPECT_EQ(open_error("C:\\shared.txt", RW, 0, OPEN_EXISTING), ERROR_SUCCESS);

    first = open("C:\\shared.txt", GENERIC_READ, SR | FILE_SHARE_DELETE, OPEN_EXISTING);
    // FILE_SHARE_DELETE is what lets this succeed while the first handle is still open.
    EXPECT_TRUE(DeleteFileA("C:\\shared.txt"));
    CloseHandle(first);
}

TEST_F(FileTest, AnExclusiveOpenHoldsAcrossProcesses) {
    make_file("C:\\locked.txt");
    // Both signals have to exist before the fork, so that parent and child hold the same ones.
    // They fix the order: the child opens, the parent is refused, and only then does the child
    // close.
    quor::test::Signal opened, release;
    pid_t child = quor::test::fork_child([&] {
        HANDLE file = open("C:\\locked.txt", GENERIC_READ | GENERIC_WRITE, 0, OPEN_EXISTING);
        // Returning without the notify makes the parent's wait run out at its bound, so the test
        // fails instead of hanging.
        if (file == INVALID_HANDLE_VALUE) return 1;
        opened.notify();
        // Bounded as well, so that the child ends even if the parent's ASSERT leaves the test
        // before it notifies.
        release.wait(kChildBound);
        CloseHandle(file);
        return 0;
    });
    ASSERT_TRUE(opened.wait(kChildBound));
    EXPECT_EQ(open_error("C:\\locked.txt", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING),
              ERROR_SHARING_VIOLATION);
    release.notify();
    EXPECT_EQ(quor::test::wait_child(child, kChildBound), 0);
    // The child has closed its handle and ended by now, so even an open that shares nothing gets
    // the file.
    EXPECT_EQ(open_error("C:\\locked.txt", GENERIC_READ, 0, OPEN_EXISTING), ERROR_SUCCESS);
}

TEST_F(FileTest, MappedPathsStayInsideTheRoot) {
    // Steps above the top of the drive are dropped, with or without a drive letter, and a leading
    // slash means the top of the drive: all three names land directly in C.
    for (const char* name : {"C:\\..\\..\\..\\escape1.txt", "..\\..\\escape2.txt", "/escape3.txt"}) {
        HANDLE file = open(name, GENERIC_WRITE, 0, CREATE_NEW);
        ASSERT_NE(file, INVALID_HANDLE_VALUE) << name;
        CloseHandle(file);
    }
    std::vector<std::string> made;
    // The walk covers the whole root, not just C: a file that landed elsewhere in the root would
    // show up as an extra entry, and one outside the root as a missing entry. The names are sorted
    // because the walk has no fixed order.
    for (const auto& entry : fs::recursive_directory_iterator(root_))
        if (entry.is_regular_file()) made.push_back(entry.path().lexically_relative(root_).string());
    std::sort(made.begin(), made.end());
    EXPECT_EQ(made, (std::vector<std::string>{"C/escape1.txt", "C/escape2.txt", "C/escape3.txt"}));

    // The root's shape stays.
    EXPECT_FALSE(RemoveDirectoryA("C:\\"));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    EXPECT_FALSE(MoveFileExA("C:\\", "C:\\elsewhere", 0));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    // Here the name is the root's own path on the host. The refusal is "access denied" and not
    // "not found", so the path is recognised as an existing folder.
    EXPECT_FALSE(DeleteFileA(root_.c_str()));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
}

TEST_F(FileTest, CopyMoveDeleteAndFolders) {
    ASSERT_TRUE(CreateDirectoryA("C:\\Logs", nullptr));
    EXPECT_FALSE(CreateDirectoryA("C:\\Logs", nullptr));
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    EXPECT_FALSE(CreateDirectoryA("C:\\No\\Parent", nullptr));
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
    EXPECT_EQ(GetFileAttributesA("C:\\Logs"), FILE_ATTRIBUTE_DIRECTORY);

    make_file("C:\\Logs\\a.log", "alpha");
    HANDLE file = open("C:\\Logs\\a.log", GENERIC_WRITE, 0, OPEN_EXISTING);
    // One billion seconds after the Unix epoch, at 10,000,000 ticks of 100 ns each, adds 10^16
    // ticks. The time is years in the past, so a copy stamped with the present could not match it
    // by chance.
    const FILETIME written = quor::win::make_filetime(quor::win::kUnixEpochTicks + 1'000'000'000ULL * 10'000'000);
    ASSERT_TRUE(SetFileTime(file, nullptr, nullptr, &written));
    CloseHandle(file);

    ASSERT_TRUE(CopyFileA("C:\\Logs\\a.log", "C:\\Logs\\b.log", TRUE));
    // The last argument TRUE forbids replacing. The same call passed a line earlier only because
    // b.log did not exist yet; with FALSE it passes again.
    EXPECT_FALSE(CopyFileA("C:\\Logs\\a.log", "C:\\Logs\\b.log", TRUE));
    EXPECT_EQ(GetLastError(), ERROR_FILE_EXISTS);
    EXPECT_TRUE(CopyFileA("C:\\Logs\\a.log", "C:\\Logs\\b.log", FALSE));
    EXPECT_EQ(quor::test::read_bytes(root_ / "C/Logs/b.log"), "alpha");
    file = open("C:\\Logs\\b.log", GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
    FILETIME copied{};
    ASSERT_TRUE(GetFileTime(file, nullptr, nullptr, &copied));
    EXPECT_EQ(quor::win::filetime_ticks(copied), quor::win::filetime_ticks(written));  // the copy keeps the time
    CloseHandle(file);
    EXPECT_FALSE(CopyFileA("C:\\Logs\\none.log", "C:\\Logs\\c.log", FALSE));
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);

    // Without the flag an existing target stops the move, and a.log stays where it is for the next
    // call to move.
    EXPECT_FALSE(MoveFileExA("C:\\Logs\\a.log", "C:\\Logs\\b.log", 0));
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    EXPECT_TRUE(MoveFileExA("C:\\Logs\\a.log", "C:\\Logs\\b.log", MOVEFILE_REPLACE_EXISTING));
    EXPECT_EQ(GetFileAttributesA("C:\\Logs\\a.log"), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    EXPECT_TRUE(MoveFileExA("C:\\Logs", "C:\\Archive", 0));  // folders move too

    // The moved folder still holds b.log, so it can't be removed until that file is deleted below.
    EXPECT_FALSE(RemoveDirectoryA("C:\\Archive"));
    EXPECT_EQ(GetLastError(), ERROR_DIR_NOT_EMPTY);
    EXPECT_FALSE(DeleteFileA("C:\\Archive"));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    EXPECT_TRUE(DeleteFileA("C:\\Archive\\b.log"));
    EXPECT_FALSE(DeleteFileA("C:\\Archive\\b.log"));
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    EXPECT_TRUE(RemoveDirectoryA("C:\\Archive"));
    // The folder itself is gone by now, so the error is "path not found", unlike the "file not
    // found" for a.log above, whose folder still existed.
    EXPECT_EQ(GetFileAttributesA("C:\\Archive\\x"), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
}

TEST_F(FileTest, CurrentDirectoryMustExistAndLeadsRelativePaths) {
    ASSERT_TRUE(CreateDirectoryW(u"C:\\Work", nullptr));
    make_file("C:\\plain.txt");
    // A missing folder and a plain file are refused with different errors, and neither attempt may
    // change the current directory.
    EXPECT_FALSE(SetCurrentDirectoryA("C:\\Missing"));
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    EXPECT_FALSE(SetCurrentDirectoryA("C:\\plain.txt"));
    EXPECT_EQ(GetLastError(), ERROR_DIRECTORY);
    // Forward slashes, a small drive letter and a trailing slash are accepted, but the name reads
    // back below as "C:\Work".
    ASSERT_TRUE(SetCurrentDirectoryW(u"c:/Work/"));
    make_file("here.txt");
    EXPECT_TRUE(fs::exists(root_ / "C/Work/here.txt"));

    char16_t small[4];
    EXPECT_EQ(GetCurrentDirectoryW(4, small), 8u);  // "C:\Work" and the zero
    char16_t wide[16];
    // With enough room the result leaves out the zero, hence 7 here and 8 above. A caller sees
    // that the buffer was too small when the result exceeds its size.
    EXPECT_EQ(GetCurrentDirectoryW(16, wide), 7u);
    EXPECT_EQ(std::u16string(wide), u"C:\\Work");
    char narrow[16];
    EXPECT_EQ(GetCurrentDirectoryA(16, narrow), 7u);
    EXPECT_STREQ(narrow, "C:\\Work");
}

TEST_F(FileTest, FindFilesByPattern) {
    ASSERT_TRUE(CreateDirectoryA("C:\\Find", nullptr));
    ASSERT_TRUE(CreateDirectoryA("C:\\Find\\sub.txt", nullptr));
    for (const char* name : {"C:\\Find\\a.txt", "C:\\Find\\B.TXT", "C:\\Find\\c.log", "C:\\Find\\noext"})
        make_file(name, "12345");
    // Returns the names in the order found, or a single "error N" entry if the search can't start,
    // so that both outcomes compare as lists.
    auto find = [](const char* pattern) {
        std::vector<std::string> names;
        WIN32_FIND_DATAA data;
        HANDLE handle = FindFirstFileA(pattern, &data);
        if (handle == INVALID_HANDLE_VALUE) return std::vector<std::string>{"error " + std::to_string(GetLastError())};
        // FindFirstFileA has already filled in the first match, so the name is taken before the
        // first FindNextFileA.
        do names.emplace_back(data.cFileName);
        while (FindNextFileA(handle, &data));
        // FindNextFileA returns false at the end and on failure alike; only this code shows that
        // the list is complete.
        EXPECT_EQ(GetLastError(), ERROR_NO_MORE_FILES);
        EXPECT_TRUE(FindClose(handle));
        return names;
    };
    using Names = std::vector<std::string>;
    // Matching ignores case, but the order goes by character code: "B" (0x42) comes before "a"
    // (0x61). The folder sub.txt is found like a file.
    EXPECT_EQ(find("C:\\Find\\*.txt"), (Names{"B.TXT", "a.txt", "sub.txt"}));
    // "*.*" also takes noext, which has no dot at all.
    EXPECT_EQ(find("C:\\Find\\*.*"), (Names{"B.TXT", "a.txt", "c.log", "noext", "sub.txt"}));
    EXPECT_EQ(find("C:\\Find\\?.LOG"), (Names{"c.log"}));
    // Error 2 means that the folder exists without a match; error 3 below means that the folder
    // itself is missing.
    EXPECT_EQ(find("C:\\Find\\*.xml"), (Names{"error 2"}));
    EXPECT_EQ(find("C:\\Nowhere\\*"), (Names{"error 3"}));

    WIN32_FIND_DATAW data;
    HANDLE handle = FindFirstFileW(u"C:\\Find\\c*", &data);
    ASSERT_NE(handle, INVALID_HANDLE_VALUE);
    EXPECT_EQ(std::u16string(data.cFileName), u"c.log");
    EXPECT_EQ(data.nFileSizeLow, 5u);
    EXPECT_EQ(data.dwFileAttributes, FILE_ATTRIBUTE_NORMAL);
    EXPECT_FALSE(FindNextFileW(handle, &data));
    EXPECT_TRUE(FindClose(handle));
    // The first close ended the handle, so closing it again is refused.
    EXPECT_FALSE(FindClose(handle));
}

// A device that answers each control code with the code and its input.
class EchoDevice : public quor::win::Device {
public:
    DWORD write(const void* buffer, DWORD size, DWORD& done) override {
        // Each write replaces the stored bytes, and read hands them out without using them up, so
        // reading again gives the same bytes from the start.
        last_.assign(static_cast<const char*>(buffer), size);
        done = size;
        return ERROR_SUCCESS;
    }
    DWORD read(void* buffer, DWORD size, DWORD& done) override {
        done = std::min<DWORD>(size, static_cast<DWORD>(last_.size()));
        std::memcpy(buffer, last_.data(), done);
        return ERROR_SUCCESS;
    }
    DWORD io_control(DWORD code, const void* in, DWORD in_size, void* out, DWORD out_size, DWORD& returned) override {
        // The answer is the 4-byte code followed by the input. Checking the room first keeps both
        // copies inside the caller's buffer.
        if (out_size < 4 + in_size) return ERROR_INSUFFICIENT_BUFFER;
        std::memcpy(out, &code, 4);
        std::memcpy(static_cast<char*>(out) + 4, in, in_size);
        returned = 4 + in_size;
        return ERROR_SUCCESS;
    }

private:
    std::string last_;
};

TEST_F(FileTest, DevicesOpenWhatAStandInRegistered) {
    quor::win::register_device("QTest", [](DWORD, DWORD&) { return std::make_shared<EchoDevice>(); });
    // A factory refuses an open by returning no device and setting the error; the "busy" row below
    // expects that same error from CreateFileA.
    quor::win::register_device("Busy", [](DWORD, DWORD& error) {
        error = ERROR_ACCESS_DENIED;
        return std::shared_ptr<quor::win::Device>();
    });
    // Registered as "QTest" and opened as "qtest": device names ignore case.
    HANDLE device = CreateFileW(u"\\\\.\\qtest", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(device, INVALID_HANDLE_VALUE);
    constexpr DWORD kCode = CTL_CODE(FILE_DEVICE_UNKNOWN, 0x801, METHOD_BUFFERED, FILE_ANY_ACCESS);
    char in[] = "ab";
    char out[8] = {};
    DWORD returned = 0;
    ASSERT_TRUE(DeviceIoControl(device, kCode, in, 2, out, sizeof out, &returned, nullptr));
    EXPECT_EQ(returned, 6u);
    DWORD code = 0;
    std::memcpy(&code, out, 4);
    // CTL_CODE puts the device type 0x22 in the upper half and the function shifted left by two
    // below it: 0x220000 + 0x801 * 4 = 0x222004, as method and access are both 0.
    EXPECT_EQ(code, 0x222004u);
    // Two bytes of input need 6 bytes of room; with 4 the device's own error comes through as the
    // last error.
    EXPECT_FALSE(DeviceIoControl(device, kCode, in, 2, out, 4, &returned, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    DWORD done = 0;
    ASSERT_TRUE(WriteFile(device, "ping", 4, &done, nullptr));
    ASSERT_TRUE(ReadFile(device, out, sizeof out, &done, nullptr));
    EXPECT_EQ(std::string(out, done), "ping");
    EXPECT_TRUE(CloseHandle(device));

    const struct {
        const char* name;
        DWORD error;
    } refusals[] = {{"\\\\.\\Nope", ERROR_FILE_NOT_FOUND}, {"COM1", ERROR_FILE_NOT_FOUND},
                    {"\\\\.\\COM2", ERROR_FILE_NOT_FOUND}, {"\\\\.\\busy", ERROR_ACCESS_DENIED}};
    for (const auto& r : refusals) EXPECT_EQ(open_error(r.name, GENERIC_READ, 0, OPEN_EXISTING), r.error) << r.name;

    // Serial names reach the device that the serial layer registers.
    quor::win::register_device("COM3", [](DWORD, DWORD&) { return std::make_shared<EchoDevice>(); });
    // The bare name, the one with a colon and the one with the device prefix all lead to the
    // single registration of COM3.
    for (const char* name : {"COM3", "com3:", "\\\\.\\COM3"})
        EXPECT_EQ(open_error(name, GENERIC_READ, 0, OPEN_EXISTING), ERROR_SUCCESS) << name;
    quor::win::unregister_device("com3");
    EXPECT_EQ(open_error("COM3", GENERIC_READ, 0, OPEN_EXISTING), ERROR_FILE_NOT_FOUND);

    make_file("C:\\plain.txt");
    HANDLE file = open("C:\\plain.txt", GENERIC_READ, 0, OPEN_EXISTING);
    // A plain file takes no control codes; the handle is valid, so the error names the function
    // and not the handle.
    EXPECT_FALSE(DeviceIoControl(file, kCode, nullptr, 0, nullptr, 0, &returned, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_FUNCTION);
    CloseHandle(file);
    // These registrations were made by the test and not by the fixture, so the test takes them
    // back itself; COM3 went above.
    quor::win::unregister_device("QTest");
    quor::win::unregister_device("Busy");
}

}  // namespace
