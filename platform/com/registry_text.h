#pragma once
// The few registry steps that class registration, activation and type
// library lookup share: text values read and written under HKEY_CLASSES_ROOT
// style roots, keys made and removed. Paths and names are UTF-8; every value
// read is bounded, so a damaged or hostile registry cannot make us allocate
// without limit.
//
// Callers build key paths only from checked parts (GUIDs in text form,
// validated ProgIDs), never from raw outside text.
//
// GUIDs are written as quor::com::to_string gives them (guid_text.h).
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/com/guid.h"
#include "platform/com/hresult.h"
#include "platform/win/registry.h"

namespace quor::com::reg {

// Longest text value that we accept back from the registry, in bytes.
inline constexpr DWORD kMaxTextBytes = 32 * 1024;

// The REG_SZ (or REG_EXPAND_SZ) value `name` (empty: the default value) of
// `root\key`, or no value when the key or value is missing, of another type,
// or too long.
std::optional<std::string> read_text(HKEY root, std::string_view key, std::string_view name = {});

bool key_exists(HKEY root, std::string_view key);

// The names of the direct subkeys of `root\key` (empty when it is missing).
std::vector<std::string> subkeys(HKEY root, std::string_view key);

// Creates `root\key` (and its parents) and sets a REG_SZ value on it.
HRESULT write_text(HKEY root, std::string_view key, std::string_view name, std::string_view value);
// Creates `root\key` with no value of its own.
HRESULT create_key(HKEY root, std::string_view key);

// Removes `root\key` and everything under it; a missing key is no error.
HRESULT delete_tree(HKEY root, std::string_view key);
// Removes one value; a missing value is no error.
HRESULT delete_value(HKEY root, std::string_view key, std::string_view name);

// Ends a registry batch: `result`, or else the failure to write the file.
HRESULT committed(win::RegistryBatch& batch, HRESULT result);

// A run of registry changes that stops at the first failure and keeps it.
struct Batch {
    HRESULT result = S_OK;
    void text(HKEY root, std::string_view key, std::string_view name, std::string_view value) {
        if (SUCCEEDED(result)) result = write_text(root, key, name, value);
    }
    void key(HKEY root, std::string_view path) {
        if (SUCCEEDED(result)) result = create_key(root, path);
    }
    void remove(HKEY root, std::string_view path) {
        if (SUCCEEDED(result)) result = delete_tree(root, path);
    }
};

}  // namespace quor::com::reg
