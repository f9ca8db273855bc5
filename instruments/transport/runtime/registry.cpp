/*
 * Holds one open key at a time and reads string values from it, converting names and text to and
 * from UTF-16. Open and ReadString leave their result code, and a read also the value's type and
 * size, for the getters; Close leaves these as they are.
 */
#include "instruments/transport/runtime/registry.h"

#include <algorithm>

#include "instruments/transport/runtime/ansi_text.h"

using quor::transport::AnsiToWide;
using quor::transport::WideToAnsi;

bool CRegistry::Open(HKEY root, const std::string& sub_key) {
    // Closing first means a failed open leaves no key, so a later ReadString gives
    // ERROR_INVALID_HANDLE.
    Close();
    root_ = root;
    path_ = sub_key;
    type_ = REG_NONE;
    size_ = 0;
    HKEY key = nullptr;
    result_ = RegOpenKeyExW(root_, AnsiToWide(sub_key).c_str(), 0, KEY_ALL_ACCESS, &key);
    if (result_ != ERROR_SUCCESS) return false;
    key_ = key;
    return true;
}

bool CRegistry::ReadString(const std::string& name, std::string& text) {
    if (key_ == nullptr) {
        result_ = ERROR_INVALID_HANDLE;
        return false;
    }
    char16_t buffer[kStringCapacity];
    // In bytes: 200 two-byte units make 400.
    DWORD size = sizeof buffer;
    DWORD type = REG_NONE;
    result_ = RegQueryValueExW(key_, AnsiToWide(name).c_str(), nullptr, &type, reinterpret_cast<LPBYTE>(buffer), &size);
    type_ = type;
    size_ = size;
    if (result_ != ERROR_SUCCESS) return false;
    // Here result_ stays ERROR_SUCCESS; only the kept type tells why the read failed.
    if (type != REG_SZ && type != REG_EXPAND_SZ) return false;
    // The text ends at its first zero, and never past what was read.
    char16_t* end = buffer + std::min<DWORD>(size / sizeof(char16_t), kStringCapacity);
    text = WideToAnsi(std::u16string_view(buffer, static_cast<std::size_t>(std::find(+buffer, end, u'\0') - buffer)));
    return true;
}

void CRegistry::Close() {
    if (key_ != nullptr) {
        RegCloseKey(key_);
        key_ = nullptr;
    }
}
