#pragma once
// The registry: keys under HKEY_CLASSES_ROOT, HKEY_CURRENT_USER and
// HKEY_LOCAL_MACHINE (three separate trees) holding typed values, shared by
// every process of one machine root.
//
// Strings: a "W" function takes UTF-16 (char16_t) names, and REG_SZ,
// REG_EXPAND_SZ and REG_MULTI_SZ data in UTF-16 as stored. An "A" function
// takes UTF-8 names, and gives and takes the text data of those three types
// as UTF-8 (converted to and from the stored UTF-16, terminating zeros
// included); sizes are then bytes of UTF-8. Name lengths are counted in
// UTF-16 units for W and in bytes for A. There are no unsuffixed aliases.
//
// Names: key and value names compare without regard to case (ASCII and
// Latin-1 letters) and keep the case they were created with. A key path is
// names joined by '\'; a trailing '\' is ignored, an empty name inside a path
// gives ERROR_BAD_PATHNAME. The default value is the value with the empty (or
// null) name. Subkeys enumerate in name order, values in creation order.
//
// Limits against bad input (ERROR_INVALID_PARAMETER): a key name of at most
// 255 units, a path at most 512 keys deep, a value name of at most 16383
// units, value data of at most 1 MiB.
//
// Access: a key opened for reading only refuses changes with
// ERROR_ACCESS_DENIED (KEY_QUERY_VALUE for reading values, KEY_SET_VALUE for
// changing them, KEY_CREATE_SUB_KEY for making subkeys, KEY_ENUMERATE_SUB_KEYS
// for listing them). KEY_WOW64_* flags are accepted; there is one view.
// A handle names its key by path: when another handle or process deletes the
// key, calls on the handle give ERROR_KEY_DELETED.
//
// Storage: one file, <root>/registry.dat, read under a shared lock and
// written under an exclusive one (flock on <root>/run/registry.lock), always
// as a whole new file that replaces the old by rename. Each process keeps the
// parsed tree and reloads it when the file changed. A file that cannot be
// parsed gives ERROR_REGISTRY_CORRUPT (a newer format version ERROR_BADDB) on
// every call, with a trace line, and is never rewritten; failing reads and
// writes give ERROR_CANTREAD and ERROR_CANTWRITE, a failing lock
// ERROR_CANTOPEN. Volatile keys are kept like the others.
//
// File format, all integers little-endian:
//   "QREG"  u32 version (1)  u64 generation (+1 on every write)
//   u64 body length N, N bytes of body, u64 FNV-1a-64 of everything before it
//   body   = key (HKEY_CLASSES_ROOT) key (HKEY_CURRENT_USER) key (HKEY_LOCAL_MACHINE)
//   key    = string name, u64 last write (FILETIME), u32 value count, values,
//            u32 subkey count, keys
//   value  = string name, u32 type, u32 size, size bytes of data
//   string = u32 count of UTF-16 units, u16 units
//
// Every function is safe to call from any thread.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>

#include "platform/win/change_counter.h"

#include "platform/win/winerror.h"

using REGSAM = DWORD;

inline const HKEY HKEY_CLASSES_ROOT = reinterpret_cast<HKEY>(static_cast<std::uintptr_t>(0x80000000u));
inline const HKEY HKEY_CURRENT_USER = reinterpret_cast<HKEY>(static_cast<std::uintptr_t>(0x80000001u));
inline const HKEY HKEY_LOCAL_MACHINE = reinterpret_cast<HKEY>(static_cast<std::uintptr_t>(0x80000002u));

inline constexpr DWORD REG_NONE = 0;
inline constexpr DWORD REG_SZ = 1;
inline constexpr DWORD REG_EXPAND_SZ = 2;
inline constexpr DWORD REG_BINARY = 3;
inline constexpr DWORD REG_DWORD = 4;
inline constexpr DWORD REG_MULTI_SZ = 7;

inline constexpr REGSAM KEY_QUERY_VALUE = 0x0001;
inline constexpr REGSAM KEY_SET_VALUE = 0x0002;
inline constexpr REGSAM KEY_CREATE_SUB_KEY = 0x0004;
inline constexpr REGSAM KEY_ENUMERATE_SUB_KEYS = 0x0008;
inline constexpr REGSAM KEY_NOTIFY = 0x0010;
inline constexpr REGSAM KEY_CREATE_LINK = 0x0020;
inline constexpr REGSAM KEY_WOW64_64KEY = 0x0100;
inline constexpr REGSAM KEY_WOW64_32KEY = 0x0200;
inline constexpr REGSAM KEY_READ = 0x20019;
inline constexpr REGSAM KEY_WRITE = 0x20006;
inline constexpr REGSAM KEY_EXECUTE = KEY_READ;
inline constexpr REGSAM KEY_ALL_ACCESS = 0xF003F;
inline constexpr REGSAM MAXIMUM_ALLOWED = 0x02000000;

inline constexpr DWORD REG_OPTION_NON_VOLATILE = 0;
inline constexpr DWORD REG_OPTION_VOLATILE = 1;

inline constexpr DWORD REG_CREATED_NEW_KEY = 1;
inline constexpr DWORD REG_OPENED_EXISTING_KEY = 2;

LONG RegOpenKeyExW(HKEY key, LPCWSTR sub_key, DWORD options, REGSAM access, PHKEY result);
LONG RegOpenKeyExA(HKEY key, LPCSTR sub_key, DWORD options, REGSAM access, PHKEY result);

// Creates the missing keys of `sub_key` (an empty or null one opens `key`
// again). `key_class` and `security` are accepted and ignored.
LONG RegCreateKeyExW(HKEY key, LPCWSTR sub_key, DWORD reserved, LPWSTR key_class, DWORD options, REGSAM access,
                     const SECURITY_ATTRIBUTES* security, PHKEY result, LPDWORD disposition);
LONG RegCreateKeyExA(HKEY key, LPCSTR sub_key, DWORD reserved, LPSTR key_class, DWORD options, REGSAM access,
                     const SECURITY_ATTRIBUTES* security, PHKEY result, LPDWORD disposition);

// `*size` in bytes. Null `data` asks for the size only; a buffer too small
// gives ERROR_MORE_DATA with the size needed (and the type) set.
LONG RegQueryValueExW(HKEY key, LPCWSTR name, LPDWORD reserved, LPDWORD type, LPBYTE data, LPDWORD size);
LONG RegQueryValueExA(HKEY key, LPCSTR name, LPDWORD reserved, LPDWORD type, LPBYTE data, LPDWORD size);

// Stores `size` bytes as given: REG_SZ data should count its terminating zero.
LONG RegSetValueExW(HKEY key, LPCWSTR name, DWORD reserved, DWORD type, const BYTE* data, DWORD size);
LONG RegSetValueExA(HKEY key, LPCSTR name, DWORD reserved, DWORD type, const BYTE* data, DWORD size);

LONG RegDeleteValueW(HKEY key, LPCWSTR name);
LONG RegDeleteValueA(HKEY key, LPCSTR name);

// Deletes a key without subkeys (one with subkeys gives ERROR_ACCESS_DENIED,
// as does a predefined key).
LONG RegDeleteKeyW(HKEY key, LPCWSTR sub_key);
LONG RegDeleteKeyA(HKEY key, LPCSTR sub_key);

// Deletes `sub_key` with everything below it; a null or empty `sub_key`
// deletes the values and subkeys of `key` itself.
LONG RegDeleteTreeW(HKEY key, LPCWSTR sub_key);
LONG RegDeleteTreeA(HKEY key, LPCSTR sub_key);

// `*name_length` is the buffer's length with room for the zero on entry and
// the name's length without it on success; a buffer too small gives
// ERROR_MORE_DATA and leaves it. Past the last subkey: ERROR_NO_MORE_ITEMS.
// Keys have no class: `key_class` gets an empty text.
LONG RegEnumKeyExW(HKEY key, DWORD index, LPWSTR name, LPDWORD name_length, LPDWORD reserved, LPWSTR key_class,
                   LPDWORD class_length, LPFILETIME last_write);
LONG RegEnumKeyExA(HKEY key, DWORD index, LPSTR name, LPDWORD name_length, LPDWORD reserved, LPSTR key_class,
                   LPDWORD class_length, LPFILETIME last_write);

// Name as for RegEnumKeyEx, data as for RegQueryValueEx.
LONG RegEnumValueW(HKEY key, DWORD index, LPWSTR name, LPDWORD name_length, LPDWORD reserved, LPDWORD type,
                   LPBYTE data, LPDWORD size);
LONG RegEnumValueA(HKEY key, DWORD index, LPSTR name, LPDWORD name_length, LPDWORD reserved, LPDWORD type,
                   LPBYTE data, LPDWORD size);

// Every output may be null. Lengths of names exclude the terminating zero.
LONG RegQueryInfoKeyW(HKEY key, LPWSTR key_class, LPDWORD class_length, LPDWORD reserved, LPDWORD sub_keys,
                      LPDWORD max_sub_key_length, LPDWORD max_class_length, LPDWORD values,
                      LPDWORD max_value_name_length, LPDWORD max_value_length, LPDWORD security_descriptor_size,
                      LPFILETIME last_write);
LONG RegQueryInfoKeyA(HKEY key, LPSTR key_class, LPDWORD class_length, LPDWORD reserved, LPDWORD sub_keys,
                      LPDWORD max_sub_key_length, LPDWORD max_class_length, LPDWORD values,
                      LPDWORD max_value_name_length, LPDWORD max_value_length, LPDWORD security_descriptor_size,
                      LPFILETIME last_write);

// Closing a predefined key does nothing and succeeds.
LONG RegCloseKey(HKEY key);

namespace quor::win {

// <root>/registry.dat of the current machine root.
std::filesystem::path registry_file();

// What tells one version of the registry file from another: every write
// replaces the file (a new inode) and counts its generation up.
struct RegistryStamp {
    bool exists = false;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t size = 0;
    std::int64_t mtime_ns = 0;
    std::uint64_t generation = 0;
    bool operator==(const RegistryStamp&) const = default;
};

// The version of the registry that every process of the machine root sees
// at once, read without a system call (change_counter.h): it changes with
// every write through this layer. None when it cannot be had; then read the
// registry each time. A reader may keep what it read while it stays the same.
std::optional<ChangeVersion> registry_version();

// Makes the registry changes of this thread, from construction to commit,
// one write of the file: a registration of hundreds of values then costs one
// synced file, not hundreds. Meanwhile the thread keeps the registry's
// exclusive lock, so other threads and processes wait for the commit (as
// they wait for any write), and this thread must not wait on one of them.
// The calls inside answer as usual; a failure to lock, read or write the
// file is the commit's result, and the changes made before a failing call
// are written as they would have been without the batch. Batches nest: the
// outermost one writes. Destruction commits what commit() did not.
class RegistryBatch {
public:
    RegistryBatch();
    ~RegistryBatch();
    RegistryBatch(const RegistryBatch&) = delete;
    RegistryBatch& operator=(const RegistryBatch&) = delete;

    // Writes the changes and ends the batch: the first error of its lock,
    // read or write, else ERROR_SUCCESS.
    LONG commit();

private:
    LONG error_;
    bool open_ = true;
};

namespace registry_testing {
// Runs inside every registry write, after the new file is complete and
// synced and before it replaces the old one (a test stops a writer there).
// An empty function removes the hook.
void set_before_rename_hook(std::function<void()> hook);
}  // namespace registry_testing

}  // namespace quor::win
