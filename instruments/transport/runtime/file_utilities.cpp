/*
 * Wraps the Win32 file calls so that callers pass narrow paths and see no handles. Each path is
 * converted to UTF-16 just before the call that needs it. The functions that open a file go
 * through `open_file`, close the handle on each way out and keep no state between calls. Failures
 * that are reported go to the trace.
 */
#include "instruments/transport/runtime/file_utilities.h"

#include <cstdio>

#include "instruments/transport/runtime/ansi_text.h"
#include "instruments/transport/runtime/registry.h"
#include "instruments/transport/runtime/trace.h"
#include "platform/win/clock.h"
#include "platform/win/file.h"
#include "platform/win/handle.h"

using quor::transport::AnsiToWide;

namespace {

constexpr char kConfigKey[] = "SOFTWARE\\QUOR\\Shell\\1.0";
constexpr char kConfigValue[] = "ConfigPath";
constexpr char kDefaultFolder[] = "c:\\temp";
// Unix time of the Windows file time's origin, in seconds.
constexpr ULONGLONG kEpochDifferenceSeconds = 11'644'473'600ULL;

// A warning with the path, cut to what its 152-byte buffer holds.
void warn(const char* format, const std::string& path) __attribute__((format(printf, 1, 0)));
// `format` must hold exactly one %s, which takes the path. The finished text is then traced as an
// argument of "%s", so a percent sign in a path is not read as a format.
void warn(const char* format, const std::string& path) {
    char text[152];
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    std::snprintf(text, sizeof text, format, path.c_str());
#pragma GCC diagnostic pop
    TraceWarning("%s", text);
}

HANDLE open_file(const std::string& path, DWORD access, DWORD share, DWORD disposition) {
    return CreateFileW(AnsiToWide(path).c_str(), access, share, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// The invalid value has all bits set, so the directory bit alone would make a missing path look
// like a folder.
bool is_folder(const std::u16string& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

}  // namespace

std::string GetConfigPath(const std::string& sub_folder) {
    std::string root;
    CRegistry registry(HKEY_LOCAL_MACHINE);
    if (registry.Open(HKEY_LOCAL_MACHINE, kConfigKey)) {
        // A failed read clears `root`, so anything left in it cannot pass for a configured path.
        if (!registry.ReadString(kConfigValue, root)) root.clear();
        registry.Close();
    }
    // The default comes back as it is: `sub_folder` is not appended and no folder is created.
    if (root.empty()) return kDefaultFolder;
    // Roots with and without the final backslash give the same result: "d:\cfg" and "d:\cfg\" with
    // "logs" both become "d:\cfg\logs".
    if (root.back() != '\\') root += '\\';
    const std::string folder = root + sub_folder;
    // One level only: nothing is made when the root itself is missing.
    const std::u16string wide_folder = AnsiToWide(folder);
    if (!is_folder(wide_folder) && is_folder(AnsiToWide(root))) CreateDirectoryW(wide_folder.c_str(), nullptr);
    return folder;
}

void DeleteFileChecked(const std::string& path) {
    if (!DeleteFileW(AnsiToWide(path).c_str())) warn("Fail to delete file %s", path);
}

DWORD GetFileModificationTime(const std::string& path) {
    HANDLE file = open_file(path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING);
    if (file == INVALID_HANDLE_VALUE) {
        warn("Fail to open file %s", path);
        return 0;
    }
    FILETIME written{};
    const BOOL read = GetFileTime(file, nullptr, nullptr, &written);
    CloseHandle(file);
    if (!read) {
        TraceWarning("Fail to get modification time of file");
        return 0;
    }
    // File times count from 1601. The start of 2 January 1970 is 11,644,560,000 seconds after
    // that, which gives 86,400 here.
    return static_cast<DWORD>(quor::win::filetime_ticks(written) / quor::win::kTicksPerSecond -
                              kEpochDifferenceSeconds);
}

void TouchFile(const std::string& path) {
    // OPEN_ALWAYS keeps the content of an existing file, unlike the CREATE_ALWAYS of
    // `WriteWholeFile`.
    HANDLE file = open_file(path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_ALWAYS);
    if (file == INVALID_HANDLE_VALUE) return;
    FILETIME now{};
    GetSystemTimeAsFileTime(&now);
    // The null argument leaves the creation time unchanged.
    SetFileTime(file, nullptr, &now, &now);
    CloseHandle(file);
}

void WriteWholeFile(const std::string& path, const void* data, DWORD count) {
    // Share mode 0 keeps others from opening the file while it is being replaced.
    HANDLE file = open_file(path, GENERIC_WRITE, 0, CREATE_ALWAYS);
    if (file == INVALID_HANDLE_VALUE) return;
    DWORD done = 0;
    WriteFile(file, data, count, &done, nullptr);
    CloseHandle(file);
}

bool ReadWholeFile(const std::string& path, void* buffer, DWORD& size, DWORD capacity) {
    HANDLE file = open_file(path, GENERIC_READ, 0, OPEN_EXISTING);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD high = 0;
    const DWORD low = GetFileSize(file, &high);
    // The low 32 bits alone would read a file of 4 GiB and more as a small one.
    size = high != 0 ? INVALID_FILE_SIZE : low;
    // `size` is set before this test, so a refused caller learns what is needed: a 300-byte file
    // with capacity 256 gives false and 300. An empty file succeeds even with a null buffer.
    if (high != 0 || low > capacity || (low != 0 && buffer == nullptr)) {
        CloseHandle(file);
        return false;
    }
    DWORD done = 0;
    if (low != 0) ReadFile(file, buffer, low, &done, nullptr);
    CloseHandle(file);
    return true;
}

void CopyFileChecked(const std::string& source, const std::string& destination) {
    // FALSE allows an existing destination to be overwritten.
    if (!CopyFileW(AnsiToWide(source).c_str(), AnsiToWide(destination).c_str(), FALSE))
        warn("Fail to copy file %s", source);
}
