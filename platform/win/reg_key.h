#pragma once
// CRegKey: one open registry key, closed with the object, over the W
// functions of registry.h (UTF-16 names and text). Every call returns the
// registry's error code (ERROR_SUCCESS, ERROR_FILE_NOT_FOUND, ...).
//
// The typed queries check the stored type: a value of another type (or a
// REG_DWORD that is not 4 bytes) gives ERROR_INVALID_DATA. Text lengths are in
// UTF-16 units with the terminating zero(s); a buffer too small gives
// ERROR_MORE_DATA with the length needed. Text stored without its
// terminating zero comes back terminated.
#include "platform/win/registry.h"

class CRegKey {
public:
    CRegKey() noexcept = default;
    explicit CRegKey(HKEY key) noexcept : m_hKey(key) {}
    CRegKey(CRegKey&& other) noexcept : m_hKey(other.Detach()) {}
    CRegKey& operator=(CRegKey&& other) noexcept;
    CRegKey(const CRegKey&) = delete;
    CRegKey& operator=(const CRegKey&) = delete;
    ~CRegKey() { Close(); }

    operator HKEY() const noexcept { return m_hKey; }
    // Takes ownership of `key`, closing the key held before.
    void Attach(HKEY key) noexcept;
    HKEY Detach() noexcept;

    // On success the key held before is closed and the new one held.
    LONG Create(HKEY parent, LPCWSTR name, LPWSTR key_class = nullptr, DWORD options = REG_OPTION_NON_VOLATILE,
                REGSAM access = KEY_READ | KEY_WRITE, LPSECURITY_ATTRIBUTES security = nullptr,
                LPDWORD disposition = nullptr) noexcept;
    LONG Open(HKEY parent, LPCWSTR name, REGSAM access = KEY_READ | KEY_WRITE) noexcept;
    LONG Close() noexcept;

    // REG_SZ or REG_EXPAND_SZ. Null `value` asks for the length only.
    LONG QueryStringValue(LPCWSTR name, LPWSTR value, ULONG* chars) noexcept;
    LONG SetStringValue(LPCWSTR name, LPCWSTR value, DWORD type = REG_SZ) noexcept;
    LONG QueryDWORDValue(LPCWSTR name, DWORD& value) noexcept;
    LONG SetDWORDValue(LPCWSTR name, DWORD value) noexcept;
    // Texts each ended by a zero, the list ended by one more.
    LONG QueryMultiStringValue(LPCWSTR name, LPWSTR value, ULONG* chars) noexcept;
    LONG SetMultiStringValue(LPCWSTR name, LPCWSTR value) noexcept;
    LONG QueryBinaryValue(LPCWSTR name, void* value, ULONG* bytes) noexcept;
    LONG SetBinaryValue(LPCWSTR name, const void* value, ULONG bytes) noexcept;
    LONG DeleteValue(LPCWSTR name) noexcept;

    // A subkey without subkeys of its own.
    LONG DeleteSubKey(LPCWSTR name) noexcept;
    // A subkey with everything below it.
    LONG RecurseDeleteKey(LPCWSTR name) noexcept;
    LONG EnumKey(DWORD index, LPWSTR name, LPDWORD chars, FILETIME* last_write = nullptr) noexcept;

    HKEY m_hKey = nullptr;
};
