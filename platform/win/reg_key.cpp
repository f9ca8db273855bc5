/*
 * Wraps an open registry key in an owning object and adds type checks and text termination to the
 * raw calls. Both text queries go through query_text, which reads into a buffer of its own,
 * completes the zeros and only then copies to the caller; the setters share set_value, which
 * guards the byte count. Ownership moves through Attach and Detach, so a key is closed when it is
 * replaced or its object ends.
 */
#include "platform/win/reg_key.h"

#include <algorithm>
#include <string>
#include <string_view>

namespace {

// Reads a text value of one of `types` into `value` (room for *chars units),
// ended by `zeros` terminating zeros whether or not it was stored with them.
LONG query_text(HKEY key, LPCWSTR name, LPWSTR value, ULONG* chars, std::initializer_list<DWORD> types, ULONG zeros) {
    if (chars == nullptr) return ERROR_INVALID_PARAMETER;
    std::u16string text;
    for (int attempt = 0;; ++attempt) {  // the value may change between the two reads
        DWORD type = REG_NONE;
        DWORD bytes = 0;
        LONG error = RegQueryValueExW(key, name, nullptr, &type, nullptr, &bytes);
        if (error != ERROR_SUCCESS) return error;
        if (std::find(types.begin(), types.end(), type) == types.end()) return ERROR_INVALID_DATA;
        text.assign(bytes / sizeof(WCHAR), u'\0');
        bytes = static_cast<DWORD>(text.size() * sizeof(WCHAR));
        error = RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<LPBYTE>(text.data()), &bytes);
        if (error == ERROR_SUCCESS) {
            // The value may have shrunk since its size was asked, so only what was read is kept.
            text.resize(bytes / sizeof(WCHAR));
            break;
        }
        // A value that outgrows the buffer is tried four times in all; then ERROR_MORE_DATA goes
        // to the caller.
        if (error != ERROR_MORE_DATA || attempt == 3) return error;
    }
    // Counts the zeros already there and adds only the missing ones. With `zeros` at 2, "ab" gains
    // two, "ab\0" gains one and "ab\0\0" none.
    ULONG ending = 0;
    while (ending < zeros && ending < text.size() && text[text.size() - 1 - ending] == u'\0') ++ending;
    text.append(zeros - ending, u'\0');
    // The caller's room is saved first because *chars is then overwritten with the full length,
    // which is reported even when the buffer is too small.
    const ULONG room = *chars;
    *chars = static_cast<ULONG>(text.size());
    if (value == nullptr) return ERROR_SUCCESS;
    // Nothing is copied in part: a short buffer is left untouched.
    if (text.size() > room) return ERROR_MORE_DATA;
    std::copy(text.begin(), text.end(), value);
    return ERROR_SUCCESS;
}

LONG set_value(HKEY key, LPCWSTR name, DWORD type, const void* data, std::size_t bytes) {
    // The registry takes a 32-bit length, and the cast below would silently cut a larger one.
    if (bytes > 0xFFFFFFFFu) return ERROR_INVALID_PARAMETER;
    return RegSetValueExW(key, name, 0, type, static_cast<const BYTE*>(data), static_cast<DWORD>(bytes));
}

}  // namespace

CRegKey& CRegKey::operator=(CRegKey&& other) noexcept {
    if (this != &other) Attach(other.Detach());
    return *this;
}

void CRegKey::Attach(HKEY key) noexcept {
    // Attaching the key already held must not close it, or the object would keep a dead handle.
    if (key != m_hKey) Close();
    m_hKey = key;
}

// The caller now has to close the key; the destructor will find nothing to close.
HKEY CRegKey::Detach() noexcept {
    HKEY key = m_hKey;
    m_hKey = nullptr;
    return key;
}

LONG CRegKey::Create(HKEY parent, LPCWSTR name, LPWSTR key_class, DWORD options, REGSAM access,
                     LPSECURITY_ATTRIBUTES security, LPDWORD disposition) noexcept {
    // A local receives the new key, so a failure leaves the held one open. The parent may even be
    // this object's own key, as that is closed only after the call.
    HKEY key = nullptr;
    LONG error = RegCreateKeyExW(parent, name, 0, key_class, options, access, security, &key, disposition);
    if (error == ERROR_SUCCESS) Attach(key);
    return error;
}

LONG CRegKey::Open(HKEY parent, LPCWSTR name, REGSAM access) noexcept {
    HKEY key = nullptr;
    LONG error = RegOpenKeyExW(parent, name, 0, access, &key);
    if (error == ERROR_SUCCESS) Attach(key);
    return error;
}

LONG CRegKey::Close() noexcept {
    if (m_hKey == nullptr) return ERROR_SUCCESS;
    LONG error = RegCloseKey(m_hKey);
    // Forgotten even if closing failed, so a second Close does nothing and succeeds.
    m_hKey = nullptr;
    return error;
}

LONG CRegKey::QueryStringValue(LPCWSTR name, LPWSTR value, ULONG* chars) noexcept {
    return query_text(m_hKey, name, value, chars, {REG_SZ, REG_EXPAND_SZ}, 1);
}

LONG CRegKey::SetStringValue(LPCWSTR name, LPCWSTR value, DWORD type) noexcept {
    if (value == nullptr) return ERROR_INVALID_PARAMETER;
    // The terminating zero is stored too: "ab" takes 3 units, 6 bytes.
    return set_value(m_hKey, name, type, value, (std::u16string_view(value).size() + 1) * sizeof(WCHAR));
}

LONG CRegKey::QueryDWORDValue(LPCWSTR name, DWORD& value) noexcept {
    DWORD type = REG_NONE;
    DWORD data = 0;
    DWORD bytes = sizeof data;
    LONG error = RegQueryValueExW(m_hKey, name, nullptr, &type, reinterpret_cast<LPBYTE>(&data), &bytes);
    // ERROR_MORE_DATA means the value is longer than 4 bytes, so it counts as wrong data, not as a
    // small buffer. `value` changes only on success.
    if (error == ERROR_MORE_DATA || (error == ERROR_SUCCESS && (type != REG_DWORD || bytes != sizeof data)))
        return ERROR_INVALID_DATA;
    if (error == ERROR_SUCCESS) value = data;
    return error;
}

LONG CRegKey::SetDWORDValue(LPCWSTR name, DWORD value) noexcept {
    return set_value(m_hKey, name, REG_DWORD, &value, sizeof value);
}

LONG CRegKey::QueryMultiStringValue(LPCWSTR name, LPWSTR value, ULONG* chars) noexcept {
    return query_text(m_hKey, name, value, chars, {REG_MULTI_SZ}, 2);
}

LONG CRegKey::SetMultiStringValue(LPCWSTR name, LPCWSTR value) noexcept {
    if (value == nullptr) return ERROR_INVALID_PARAMETER;
    std::size_t length = 0;  // up to and with the zero that ends the list
    while (value[length] != u'\0') length += std::u16string_view(value + length).size() + 1;
    // The texts "a" and "bc" count 2 + 3 = 5 units and the closing zero makes 6, 12 bytes. An
    // empty list stores a single zero.
    return set_value(m_hKey, name, REG_MULTI_SZ, value, (length + 1) * sizeof(WCHAR));
}

LONG CRegKey::QueryBinaryValue(LPCWSTR name, void* value, ULONG* bytes) noexcept {
    if (bytes == nullptr) return ERROR_INVALID_PARAMETER;
    DWORD type = REG_NONE;
    DWORD size = *bytes;
    LONG error = RegQueryValueExW(m_hKey, name, nullptr, &type, static_cast<LPBYTE>(value), &size);
    // The type is checked even when the buffer is too small, so a caller is not told to make room
    // for a value of another type.
    if ((error == ERROR_SUCCESS || error == ERROR_MORE_DATA) && type != REG_BINARY) return ERROR_INVALID_DATA;
    if (error == ERROR_SUCCESS || error == ERROR_MORE_DATA) *bytes = size;
    return error;
}

LONG CRegKey::SetBinaryValue(LPCWSTR name, const void* value, ULONG bytes) noexcept {
    return set_value(m_hKey, name, REG_BINARY, value, bytes);
}

LONG CRegKey::DeleteValue(LPCWSTR name) noexcept { return RegDeleteValueW(m_hKey, name); }

LONG CRegKey::DeleteSubKey(LPCWSTR name) noexcept { return RegDeleteKeyW(m_hKey, name); }

LONG CRegKey::RecurseDeleteKey(LPCWSTR name) noexcept {
    // In Win32, deleting a tree without a subkey name empties the open key itself, so a name is
    // required.
    if (name == nullptr || *name == u'\0') return ERROR_INVALID_PARAMETER;
    return RegDeleteTreeW(m_hKey, name);
}

LONG CRegKey::EnumKey(DWORD index, LPWSTR name, LPDWORD chars, FILETIME* last_write) noexcept {
    return RegEnumKeyExW(m_hKey, index, name, chars, nullptr, nullptr, nullptr, last_write);
}
