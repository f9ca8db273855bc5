/*
 * Wraps the Win32 registry calls in small steps that keep no state between them. A function that
 * needs an open key holds it in a local Key, which closes the handle on every return path. The
 * readers turn a failure into an empty result, so their callers cannot tell a missing key from a
 * refused one; the writers and removers pass the Win32 error on as an HRESULT.
 */
#include "platform/com/registry_text.h"

#include <algorithm>

#include "platform/win/registry.h"

namespace quor::com::reg {
namespace {

// An open key that closes itself.
class Key {
public:
    Key() = default;
    Key(const Key&) = delete;
    Key& operator=(const Key&) = delete;
    ~Key() {
        if (key_ != nullptr) RegCloseKey(key_);
    }
    // Use it for one open per Key: a second would overwrite the first handle without closing it.
    HKEY* out() { return &key_; }
    HKEY get() const { return key_; }

private:
    HKEY key_ = nullptr;
};

// The path is copied because a string_view need not end in a null, which the API requires.
LONG open(HKEY root, std::string_view path, REGSAM access, Key& key) {
    return RegOpenKeyExA(root, std::string(path).c_str(), 0, access, key.out());
}

LONG create(HKEY root, std::string_view path, Key& key) {
    return RegCreateKeyExA(root, std::string(path).c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE,
                           nullptr, key.out(), nullptr);
}

HRESULT result_of(LONG error) { return error == ERROR_SUCCESS ? S_OK : HRESULT_FROM_WIN32(static_cast<DWORD>(error)); }

}  // namespace

std::optional<std::string> read_text(HKEY root, std::string_view key, std::string_view name) {
    Key k;
    if (open(root, key, KEY_READ, k) != ERROR_SUCCESS) return std::nullopt;
    const std::string value_name(name);
    DWORD type = 0;
    DWORD size = 0;
    // Asks for type and size only, so both are checked before any memory is allocated.
    if (RegQueryValueExA(k.get(), value_name.c_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS)
        return std::nullopt;
    if ((type != REG_SZ && type != REG_EXPAND_SZ) || size > kMaxTextBytes) return std::nullopt;
    std::string value(size, '\0');
    if (size > 0 &&
        RegQueryValueExA(k.get(), value_name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(value.data()),
                         &size) != ERROR_SUCCESS)
        return std::nullopt;
    // The second query sets size to the bytes it delivered, which may be fewer if the value shrank
    // in between. "abc" stored with its terminator gives 4 bytes, cut to 3 below.
    value.resize(std::min<std::size_t>(size, value.size()));
    // The stored text may or may not carry its terminator; stop at the first.
    if (auto end = value.find('\0'); end != std::string::npos) value.resize(end);
    return value;
}

bool key_exists(HKEY root, std::string_view key) {
    Key k;
    return open(root, key, KEY_READ, k) == ERROR_SUCCESS;
}

std::vector<std::string> subkeys(HKEY root, std::string_view key) {
    std::vector<std::string> names;
    Key k;
    if (open(root, key, KEY_READ, k) != ERROR_SUCCESS) return names;
    for (DWORD index = 0;; ++index) {
        char name[1024];
        DWORD length = sizeof name;
        const LONG error = RegEnumKeyExA(k.get(), index, name, &length, nullptr, nullptr, nullptr, nullptr);
        // Skips this one name and goes on with the next index, where a break would lose the rest.
        if (error == ERROR_MORE_DATA) continue;  // a name we would never build ourselves
        if (error != ERROR_SUCCESS) break;
        names.emplace_back(name, length);
    }
    return names;
}

HRESULT write_text(HKEY root, std::string_view key, std::string_view name, std::string_view value) {
    Key k;
    if (LONG error = create(root, key, k); error != ERROR_SUCCESS) return result_of(error);
    const std::string text(value);
    // The size counts the terminator, as REG_SZ expects: "abc" is written as 4 bytes.
    return result_of(RegSetValueExA(k.get(), std::string(name).c_str(), 0, REG_SZ,
                                    reinterpret_cast<const BYTE*>(text.c_str()),
                                    static_cast<DWORD>(text.size() + 1)));
}

HRESULT create_key(HKEY root, std::string_view key) {
    Key k;
    return result_of(create(root, key, k));
}

HRESULT delete_tree(HKEY root, std::string_view key) {
    const LONG error = RegDeleteTreeA(root, std::string(key).c_str());
    return error == ERROR_FILE_NOT_FOUND ? S_OK : result_of(error);
}

HRESULT delete_value(HKEY root, std::string_view key, std::string_view name) {
    Key k;
    LONG error = open(root, key, KEY_WRITE, k);
    // A missing key and a missing value give the same error, so one test below covers both.
    if (error == ERROR_SUCCESS) error = RegDeleteValueA(k.get(), std::string(name).c_str());
    return error == ERROR_FILE_NOT_FOUND ? S_OK : result_of(error);
}

HRESULT committed(win::RegistryBatch& batch, HRESULT result) {
    // Commits even when result is a failure, and that earlier failure is then the one returned.
    const LONG error = batch.commit();
    return FAILED(result) || error == ERROR_SUCCESS ? result : result_of(error);
}

}  // namespace quor::com::reg
