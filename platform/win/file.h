#pragma once
// Files, folders and devices.
//
// Paths: a "W" function takes UTF-16 (char16_t), an "A" function UTF-8; there
// are no unsuffixed aliases. Every path goes through map_path
// (machine_root.h), so it stays inside the machine root; one that does not map
// (UNC, bad characters) gives ERROR_INVALID_NAME, an empty one
// ERROR_PATH_NOT_FOUND. Drive C always exists (its folder is made on first
// use); other drives exist when their folder does. The root and its drive
// folders are never deleted, moved or replaced (ERROR_ACCESS_DENIED).
// Names compare as the host's file system does (with case); symbolic links
// inside the root are followed.
//
// Sharing: an open refuses with ERROR_SHARING_VIOLATION when an existing
// open of the same file does not share the access it asks for, or holds an
// access it does not share. DeleteFile and MoveFileEx need every open to
// share FILE_SHARE_DELETE. This holds across threads and processes alike:
// each open holds byte-range locks (open file description locks) that stand
// for its access and its sharing, far past any file's data.
//
// File handles live in the kernel handle table (CloseHandle closes them).
// I/O is synchronous: an OVERLAPPED argument gives ERROR_INVALID_PARAMETER.
// FILE_ATTRIBUTE_READONLY is a file without the owner's write permission;
// GetFileAttributes reports FILE_ATTRIBUTE_DIRECTORY, FILE_ATTRIBUTE_READONLY,
// or FILE_ATTRIBUTE_NORMAL when neither holds. SetFileTime cannot change the
// creation time; GetFileTime gives the file's birth time where the file
// system keeps one, else its last write.
//
// Devices: "\\.\NAME" opens the device that a stand-in registered as NAME
// with register_device (names without regard to case); an unknown one gives
// ERROR_FILE_NOT_FOUND. Serial ports ("COM1", "\\.\COM1", "COM1:") are
// devices too: the serial-port layer registers them as "COM1"...; until it
// does they give ERROR_FILE_NOT_FOUND.
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/win/winerror.h"

inline constexpr DWORD GENERIC_READ = 0x80000000;
inline constexpr DWORD GENERIC_WRITE = 0x40000000;
inline constexpr DWORD GENERIC_EXECUTE = 0x20000000;
inline constexpr DWORD GENERIC_ALL = 0x10000000;

inline constexpr DWORD FILE_SHARE_READ = 0x1;
inline constexpr DWORD FILE_SHARE_WRITE = 0x2;
inline constexpr DWORD FILE_SHARE_DELETE = 0x4;

inline constexpr DWORD CREATE_NEW = 1;
inline constexpr DWORD CREATE_ALWAYS = 2;
inline constexpr DWORD OPEN_EXISTING = 3;
inline constexpr DWORD OPEN_ALWAYS = 4;
inline constexpr DWORD TRUNCATE_EXISTING = 5;

inline constexpr DWORD FILE_ATTRIBUTE_READONLY = 0x01;
inline constexpr DWORD FILE_ATTRIBUTE_HIDDEN = 0x02;
inline constexpr DWORD FILE_ATTRIBUTE_SYSTEM = 0x04;
inline constexpr DWORD FILE_ATTRIBUTE_DIRECTORY = 0x10;
inline constexpr DWORD FILE_ATTRIBUTE_ARCHIVE = 0x20;
inline constexpr DWORD FILE_ATTRIBUTE_NORMAL = 0x80;
inline constexpr DWORD INVALID_FILE_ATTRIBUTES = 0xFFFFFFFF;

// Accepted and without effect here.
inline constexpr DWORD FILE_FLAG_WRITE_THROUGH = 0x80000000;
inline constexpr DWORD FILE_FLAG_OVERLAPPED = 0x40000000;
inline constexpr DWORD FILE_FLAG_NO_BUFFERING = 0x20000000;
inline constexpr DWORD FILE_FLAG_SEQUENTIAL_SCAN = 0x08000000;

inline constexpr DWORD FILE_BEGIN = 0;
inline constexpr DWORD FILE_CURRENT = 1;
inline constexpr DWORD FILE_END = 2;
inline constexpr DWORD INVALID_SET_FILE_POINTER = 0xFFFFFFFF;
inline constexpr DWORD INVALID_FILE_SIZE = 0xFFFFFFFF;

inline constexpr DWORD MOVEFILE_REPLACE_EXISTING = 0x1;
inline constexpr DWORD MOVEFILE_COPY_ALLOWED = 0x2;  // moves never cross devices inside the root
inline constexpr DWORD MOVEFILE_WRITE_THROUGH = 0x8;

struct OVERLAPPED {
    ULONG_PTR Internal;
    ULONG_PTR InternalHigh;
    DWORD Offset;
    DWORD OffsetHigh;
    HANDLE hEvent;
};
using LPOVERLAPPED = OVERLAPPED*;

struct WIN32_FIND_DATAW {
    DWORD dwFileAttributes;
    FILETIME ftCreationTime;
    FILETIME ftLastAccessTime;
    FILETIME ftLastWriteTime;
    DWORD nFileSizeHigh;
    DWORD nFileSizeLow;
    DWORD dwReserved0;
    DWORD dwReserved1;
    WCHAR cFileName[MAX_PATH];
    WCHAR cAlternateFileName[14];
};
struct WIN32_FIND_DATAA {
    DWORD dwFileAttributes;
    FILETIME ftCreationTime;
    FILETIME ftLastAccessTime;
    FILETIME ftLastWriteTime;
    DWORD nFileSizeHigh;
    DWORD nFileSizeLow;
    DWORD dwReserved0;
    DWORD dwReserved1;
    CHAR cFileName[MAX_PATH];
    CHAR cAlternateFileName[14];
};
using LPWIN32_FIND_DATAW = WIN32_FIND_DATAW*;
using LPWIN32_FIND_DATAA = WIN32_FIND_DATAA*;

// Device control codes.
inline constexpr DWORD CTL_CODE(DWORD device_type, DWORD function, DWORD method, DWORD access) {
    return (device_type << 16) | (access << 14) | (function << 2) | method;
}
inline constexpr DWORD FILE_DEVICE_UNKNOWN = 0x22;
inline constexpr DWORD METHOD_BUFFERED = 0;
inline constexpr DWORD FILE_ANY_ACCESS = 0;
inline constexpr DWORD FILE_READ_ACCESS = 1;
inline constexpr DWORD FILE_WRITE_ACCESS = 2;

// `disposition` is one of CREATE_NEW...TRUNCATE_EXISTING. When OPEN_ALWAYS or
// CREATE_ALWAYS find the file, the last error is ERROR_ALREADY_EXISTS (else
// 0). A folder gives ERROR_ACCESS_DENIED. `security` and `template_file` are
// accepted and ignored.
HANDLE CreateFileW(LPCWSTR name, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security, DWORD disposition,
                   DWORD flags, HANDLE template_file);
HANDLE CreateFileA(LPCSTR name, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security, DWORD disposition,
                   DWORD flags, HANDLE template_file);

// A file read reads all asked for unless the file ends first (0 at the end).
BOOL ReadFile(HANDLE file, LPVOID buffer, DWORD size, LPDWORD done, LPOVERLAPPED overlapped);
BOOL WriteFile(HANDLE file, LPCVOID buffer, DWORD size, LPDWORD done, LPOVERLAPPED overlapped);
// Without `distance_high`, `distance` is signed and the result must fit in 32 bits.
DWORD SetFilePointer(HANDLE file, LONG distance, PLONG distance_high, DWORD method);
DWORD GetFileSize(HANDLE file, LPDWORD size_high);
BOOL FlushFileBuffers(HANDLE file);
BOOL GetFileTime(HANDLE file, LPFILETIME creation, LPFILETIME last_access, LPFILETIME last_write);
// Null times stay as they are.
BOOL SetFileTime(HANDLE file, const FILETIME* creation, const FILETIME* last_access, const FILETIME* last_write);

BOOL DeviceIoControl(HANDLE device, DWORD code, LPVOID in, DWORD in_size, LPVOID out, DWORD out_size,
                     LPDWORD returned, LPOVERLAPPED overlapped);

// A read-only file is not deleted (ERROR_ACCESS_DENIED), nor a folder.
BOOL DeleteFileW(LPCWSTR name);
BOOL DeleteFileA(LPCSTR name);
// Copies data, the read-only attribute and the last write time. An existing
// target with `fail_if_exists` gives ERROR_FILE_EXISTS.
BOOL CopyFileW(LPCWSTR existing, LPCWSTR target, BOOL fail_if_exists);
BOOL CopyFileA(LPCSTR existing, LPCSTR target, BOOL fail_if_exists);
// Renames a file or folder; an existing target without
// MOVEFILE_REPLACE_EXISTING gives ERROR_ALREADY_EXISTS. A null target
// (delete at reboot) is not supported.
BOOL MoveFileExW(LPCWSTR existing, LPCWSTR target, DWORD flags);
BOOL MoveFileExA(LPCSTR existing, LPCSTR target, DWORD flags);
BOOL CreateDirectoryW(LPCWSTR name, LPSECURITY_ATTRIBUTES security);
BOOL CreateDirectoryA(LPCSTR name, LPSECURITY_ATTRIBUTES security);
BOOL RemoveDirectoryW(LPCWSTR name);
BOOL RemoveDirectoryA(LPCSTR name);
DWORD GetFileAttributesW(LPCWSTR name);
DWORD GetFileAttributesA(LPCSTR name);

// The current directory must exist (ERROR_FILE_NOT_FOUND, ERROR_DIRECTORY).
BOOL SetCurrentDirectoryW(LPCWSTR name);
BOOL SetCurrentDirectoryA(LPCSTR name);
// The length copied without the zero; when `size` is too small, the size
// needed with the zero, and nothing copied.
DWORD GetCurrentDirectoryW(DWORD size, LPWSTR buffer);
DWORD GetCurrentDirectoryA(DWORD size, LPSTR buffer);

// `pattern` is a folder and a name with '*' and '?' ("C:\Logs\*.txt"; "*.*"
// matches every name), matched without regard to ASCII case. The entries
// "." and ".." are not listed. Entries come in name order, as the folder held
// them at FindFirstFile. No match: ERROR_FILE_NOT_FOUND; past the last:
// ERROR_NO_MORE_FILES.
HANDLE FindFirstFileW(LPCWSTR pattern, LPWIN32_FIND_DATAW data);
HANDLE FindFirstFileA(LPCSTR pattern, LPWIN32_FIND_DATAA data);
BOOL FindNextFileW(HANDLE find, LPWIN32_FIND_DATAW data);
BOOL FindNextFileA(HANDLE find, LPWIN32_FIND_DATAA data);
BOOL FindClose(HANDLE find);

namespace quor::win {

// A device that a stand-in provides behind "\\.\NAME". Each call returns
// ERROR_SUCCESS or the Win32 error of the failure, and counts the bytes it
// moved; the defaults refuse with ERROR_INVALID_FUNCTION. Calls may come from
// any thread.
class Device {
public:
    virtual ~Device() = default;
    virtual DWORD read(void* buffer, DWORD size, DWORD& done);
    virtual DWORD write(const void* buffer, DWORD size, DWORD& done);
    virtual DWORD io_control(DWORD code, const void* in, DWORD in_size, void* out, DWORD out_size, DWORD& returned);
};

// Makes a device for one CreateFile with the access asked for; null with
// `error` set (ERROR_ACCESS_DENIED for a device already in use, say) refuses.
using DeviceFactory = std::function<std::shared_ptr<Device>(DWORD access, DWORD& error)>;

// Registers (or replaces) the device NAME of this process.
void register_device(std::string_view name, DeviceFactory factory);
void unregister_device(std::string_view name);

}  // namespace quor::win
