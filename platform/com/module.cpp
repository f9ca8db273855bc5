/*
 * Answers the Win32 module, string and version calls from the dynamic loader and a registry kept
 * inside the process. Handles are dlopen handles used as identities, and a null one mostly means
 * the program. Each ModuleResources object finds its own module, builds its version block and
 * enters the registry; lookups match entries by handle and copy what they need under the
 * registry's lock. Version data is one flat block with a private layout: build_version_block
 * writes it, GetFileVersionInfoW copies it out, and VerQueryValueW reads the copy, so writer and
 * reader must agree on offsets and padding.
 */
#include "platform/com/module.h"

#include <dlfcn.h>
#include <link.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <system_error>

#include "platform/com/bstr.h"

namespace fs = std::filesystem;

namespace {

// RTLD_LAZY with RTLD_NOLOAD looks a module up without loading it or
// promoting its binding mode; the count it adds is given back at once.
HMODULE handle_of_loaded(const char* path) {
    void* handle = dlopen(path, RTLD_LAZY | RTLD_NOLOAD);
    // The handle returned holds no reference: it serves for comparison while something else keeps
    // the module loaded.
    if (handle) dlclose(handle);
    return static_cast<HMODULE>(handle);
}

HMODULE program_handle() {
    // Opened once and never closed, so that comparisons with this value hold for the life of the
    // process.
    static const HMODULE handle = static_cast<HMODULE>(dlopen(nullptr, RTLD_NOW));
    return handle;
}

HMODULE or_program(HMODULE module) { return module ? module : program_handle(); }

std::string program_path() {
    std::error_code error;
    // A failed read gives an empty path rather than an exception.
    return fs::read_symlink("/proc/self/exe", error).string();
}

struct LoadedModule {
    std::string path;
    HMODULE handle;
};

// Every module loaded now, the program first. Names are gathered before any
// dlopen call so that the loader is not re-entered from its own iteration.
std::vector<LoadedModule> loaded_modules() {
    std::vector<std::string> names;
    dl_iterate_phdr(
        [](dl_phdr_info* info, std::size_t, void* data) {
            // The name is copied, since the loader owns the original; returning 0 continues the
            // iteration.
            static_cast<std::vector<std::string>*>(data)->emplace_back(info->dlpi_name ? info->dlpi_name : "");
            return 0;
        },
        &names);
    std::vector<LoadedModule> modules{{program_path(), program_handle()}};
    // Entry 0 is the program itself, already added above with its real path, as the loader reports
    // it without a name.
    for (std::size_t i = 1; i < names.size(); ++i) {
        if (names[i].empty()) continue;
        // A module unloaded since the names were gathered gives null here and is left out.
        if (HMODULE handle = handle_of_loaded(names[i].c_str())) {
            std::error_code error;
            modules.push_back({fs::absolute(names[i], error).string(), handle});
        }
    }
    return modules;
}

std::optional<std::string> module_path(HMODULE module) {
    module = or_program(module);
    // Comparing against a fresh list means that a stale handle yields nullopt instead of being
    // passed to the loader.
    for (auto& loaded : loaded_modules())
        if (loaded.handle == module) return std::move(loaded.path);
    return std::nullopt;
}

bool is_loaded(HMODULE module) { return module_path(module).has_value(); }

// A name with a '/' is a path and matches the same file; a bare name matches
// a module's file name.
HMODULE find_loaded_module(const std::string& name) {
    // The bare name "libkv.so" matches "/opt/app/libkv.so", while "libkv" does not: the whole file
    // name must agree, case included. A path is compared by file identity, so a symbolic link to
    // the module matches too, and a path that does not exist matches nothing.
    const bool is_path = name.find('/') != std::string::npos;
    for (const auto& loaded : loaded_modules()) {
        std::error_code error;
        const bool match = is_path ? fs::equivalent(name, loaded.path, error)
                                   : fs::path(loaded.path).filename() == name;
        if (match) return loaded.handle;
    }
    return nullptr;
}

// All registered resource objects. Never destroyed: modules may withdraw
// theirs while the process exits, in any order.
struct Registry {
    // Lookups share the lock; construction and destruction of a ModuleResources take it
    // exclusively. The entries are not owned: each object adds itself and removes itself.
    std::shared_mutex mutex;
    std::vector<const quor::com::ModuleResources*> entries;
};
Registry& registry() {
    static auto* instance = new Registry;
    return *instance;
}

using TextGetter = const std::u16string* (quor::com::ModuleResources::*)(std::uint32_t) const;
using TablePresence = bool (quor::com::ModuleResources::*)() const;

// Looks `id` up in the tables of one kind of `module`; the error tells a
// missing entry (`missing`) from a module without such a table.
DWORD find_text(HMODULE module, std::uint32_t id, TablePresence has, TextGetter get, DWORD missing,
                std::u16string& out) {
    module = or_program(module);
    bool has_table = false;
    {
        // The inner scope releases the lock before is_loaded calls the loader. A ModuleResources
        // constructed while its module loads takes this lock from inside the loader, so holding it
        // across loader calls could deadlock.
        auto& r = registry();
        std::shared_lock lock(r.mutex);
        for (const auto* entry : r.entries) {
            if (entry->module() != module || !(entry->*has)()) continue;
            // A module may have several entries; the search goes on through the others, and the
            // first that holds the id wins.
            has_table = true;
            if (const auto* text = (entry->*get)(id)) {
                // Copied while the lock is held, because the entry and its text may be destroyed
                // as soon as it is released.
                out = *text;
                return ERROR_SUCCESS;
            }
        }
    }
    // A table without the id gives `missing`, a loaded module without such a table
    // ERROR_RESOURCE_TYPE_NOT_FOUND, and a handle that matches no loaded module
    // ERROR_MOD_NOT_FOUND.
    if (has_table) return missing;
    return is_loaded(module) ? ERROR_RESOURCE_TYPE_NOT_FOUND : ERROR_MOD_NOT_FOUND;
}

// Returns a copy, so the caller may use it after the module withdraws its entry. The handle is
// compared as given: null is not turned into the program here.
std::vector<BYTE> version_block_of(HMODULE module) {
    auto& r = registry();
    std::shared_lock lock(r.mutex);
    for (const auto* entry : r.entries)
        if (entry->module() == module && !entry->version_block().empty()) return entry->version_block();
    return {};
}

// Copies `text` into a caller's buffer of `size` units, cutting it and
// reporting ERROR_INSUFFICIENT_BUFFER as GetModuleFileName does.
template <class Char>
DWORD copy_path(std::basic_string_view<Char> text, Char* buffer, DWORD size) {
    // Refusing size 0 also keeps `size - 1` below from wrapping around.
    if (!buffer || size == 0) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    const std::size_t copied = std::min<std::size_t>(text.size(), size - 1);
    std::copy_n(text.data(), copied, buffer);
    buffer[copied] = Char{};
    // With "abcdef" and size 4 the buffer gets "abc" and a terminator, and the result is 4; with
    // size 7 the whole text fits and the result is 6, without the terminator.
    if (copied < text.size()) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return size;
    }
    return static_cast<DWORD>(copied);
}

// --- version block ---------------------------------------------------------

constexpr DWORD kBlockSignature = 0x31495651;  // "QVI1"
// Stored with the low word first, it reads as the words 0409 and 04B0, which together form the
// table name "040904B0" that VerQueryValueW accepts.
constexpr DWORD kTranslation = 0x04B00409;     // en-US, Unicode
// The block starts with its total size at 0 and the signature at 4. The fixed information, the
// translation and the entry count follow, then the entries, each starting on a multiple of 4.
constexpr std::size_t kFixedOffset = 8;
constexpr std::size_t kTranslationOffset = kFixedOffset + sizeof(VS_FIXEDFILEINFO);
constexpr std::size_t kCountOffset = kTranslationOffset + 4;
constexpr std::size_t kEntriesOffset = kCountOffset + 4;

// Pairs the name a query asks for with the member that supplies its text, so one loop can write
// every string.
struct VersionField {
    const char* key;
    std::string quor::com::VersionInfo::*member;
};
constexpr VersionField kVersionFields[] = {
    {"Comments", &quor::com::VersionInfo::comments},
    {"CompanyName", &quor::com::VersionInfo::company_name},
    {"FileDescription", &quor::com::VersionInfo::file_description},
    {"FileVersion", &quor::com::VersionInfo::file_version},
    {"InternalName", &quor::com::VersionInfo::internal_name},
    {"LegalCopyright", &quor::com::VersionInfo::legal_copyright},
    {"OriginalFilename", &quor::com::VersionInfo::original_filename},
    {"ProductName", &quor::com::VersionInfo::product_name},
    {"ProductVersion", &quor::com::VersionInfo::product_version},
};

// "1.2.3.4" (or "1, 2, 3, 4") as the two DWORDs of VS_FIXEDFILEINFO; missing
// parts are 0 and each part keeps its low 16 bits.
std::pair<DWORD, DWORD> parse_version(std::string_view text) {
    WORD parts[4] = {};
    std::size_t part = 0;
    bool in_number = false;
    for (char c : text) {
        const bool digit = c >= '0' && c <= '9';
        if (digit && part < 4) parts[part] = static_cast<WORD>(parts[part] * 10 + (c - '0'));
        // Only the first separator after a number moves to the next part, so the comma and space
        // in "1, 2" count once. Digits past the fourth part are ignored.
        if (!digit && in_number) ++part;
        in_number = digit;
    }
    return {MAKELONG(parts[1], parts[0]), MAKELONG(parts[3], parts[2])};
}

// Overwrites bytes already in the block; the four bytes at `offset` must exist.
void put_dword(std::vector<BYTE>& block, std::size_t offset, DWORD value) {
    std::memcpy(block.data() + offset, &value, sizeof value);
}

void append_units(std::vector<BYTE>& block, std::u16string_view text) {
    const std::size_t at = block.size();
    // The extra unit is the terminator, zeroed by the resize.
    block.resize(at + (text.size() + 1) * sizeof(char16_t), 0);
    std::memcpy(block.data() + at, text.data(), text.size() * sizeof(char16_t));
}

std::vector<BYTE> build_version_block(quor::com::VersionInfo info, DWORD file_type) {
    // Without a file version there is no block at all, which the callers report as a missing
    // version resource.
    if (info.file_version.empty()) return {};
    // `info` is taken by value so that this default can be filled in without touching the caller's
    // data.
    if (info.product_version.empty()) info.product_version = info.file_version;

    std::vector<BYTE> block(kEntriesOffset, 0);
    VS_FIXEDFILEINFO fixed{};
    fixed.dwSignature = VS_FFI_SIGNATURE;
    fixed.dwStrucVersion = VS_FFI_STRUCVERSION;
    std::tie(fixed.dwFileVersionMS, fixed.dwFileVersionLS) = parse_version(info.file_version);
    std::tie(fixed.dwProductVersionMS, fixed.dwProductVersionLS) = parse_version(info.product_version);
    fixed.dwFileFlagsMask = VS_FFI_FILEFLAGSMASK;
    fixed.dwFileType = file_type;
    std::memcpy(block.data() + kFixedOffset, &fixed, sizeof fixed);
    put_dword(block, kTranslationOffset, kTranslation);

    DWORD count = 0;
    for (const auto& field : kVersionFields) {
        const std::string& value = info.*field.member;
        if (value.empty()) continue;
        const std::u16string key16 = quor::com::to_utf16(field.key);
        // Cut to 0xFFFE units, the text and its terminator count 0xFFFF, the most a WORD can hold.
        std::u16string value16 = quor::com::to_utf16(value);
        // The lengths are WORDs; registration texts are short, but stay safe.
        if (value16.size() > 0xFFFE) value16.resize(0xFFFE);
        // An entry is two WORD lengths, the key and the value, both lengths in UTF-16 units with
        // the terminator. "Comments" with "abc" stores 9 and 4 and takes 4 + 18 + 8 = 30 bytes; as
        // the first entry it runs from 68 to 98 and is padded to 100.
        const std::size_t at = block.size();
        block.resize(at + 4);
        const WORD lengths[2] = {static_cast<WORD>(key16.size() + 1), static_cast<WORD>(value16.size() + 1)};
        std::memcpy(block.data() + at, lengths, sizeof lengths);
        append_units(block, key16);
        append_units(block, value16);
        block.resize((block.size() + 3) & ~std::size_t{3}, 0);
        ++count;
    }
    // Count and size are known only now. They are written by offset, as the block may have moved
    // while it grew.
    put_dword(block, kCountOffset, count);
    put_dword(block, 0, static_cast<DWORD>(block.size()));
    put_dword(block, 4, kBlockSignature);
    return block;
}

DWORD read_dword(const BYTE* block, std::size_t offset) {
    DWORD value;
    std::memcpy(&value, block + offset, sizeof value);
    return value;
}

// Folds ASCII letters only; other characters must match exactly.
char16_t fold(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c; }

bool same_text(std::u16string_view a, std::u16string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [](char16_t x, char16_t y) { return fold(x) == fold(y); });
}

std::vector<std::u16string_view> split_path(std::u16string_view path) {
    // The parts are views into `path` and live no longer than it does.
    std::vector<std::u16string_view> parts;
    while (!path.empty()) {
        const std::size_t end = std::min(path.find(u'\\'), path.size());
        // Empty parts are dropped, so a lone backslash gives no parts and a leading one does not
        // matter.
        if (end > 0) parts.push_back(path.substr(0, end));
        // The last part has no backslash after it; the bound keeps the removal within the text.
        path.remove_prefix(std::min(end + 1, path.size()));
    }
    return parts;
}

// Finds string `name` in a block whose size was checked; null when absent or
// when an entry would run past the block's end.
const char16_t* find_version_string(const BYTE* block, std::size_t size, std::u16string_view name,
                                    UINT& length) {
    const DWORD count = read_dword(block, kCountOffset);
    std::size_t at = kEntriesOffset;
    for (DWORD i = 0; i < count; ++i) {
        if (at + 4 > size) return nullptr;
        WORD lengths[2];
        std::memcpy(lengths, block + at, sizeof lengths);
        const std::size_t key_at = at + 4;
        const std::size_t value_at = key_at + std::size_t{lengths[0]} * 2;
        const std::size_t end = value_at + std::size_t{lengths[1]} * 2;
        // A zero length is refused because the terminator is always counted, and because
        // subtracting it below would wrap.
        if (lengths[0] == 0 || lengths[1] == 0 || end > size) return nullptr;
        const auto* key = reinterpret_cast<const char16_t*>(block + key_at);
        if (same_text({key, lengths[0] - 1u}, name)) {
            length = lengths[1];
            return reinterpret_cast<const char16_t*>(block + value_at);
        }
        // Must round exactly as build_version_block pads, or the next entry is read from the wrong
        // place.
        at = (end + 3) & ~std::size_t{3};
    }
    return nullptr;
}

}  // namespace

// --- modules ---------------------------------------------------------------

HMODULE GetModuleHandleA(LPCSTR name) {
    if (!name) return program_handle();
    // The handle comes without a reference of its own, so the caller must not release it.
    if (HMODULE module = find_loaded_module(name)) return module;
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
}

HMODULE GetModuleHandleW(LPCWSTR name) {
    if (!name) return program_handle();
    return GetModuleHandleA(quor::com::to_utf8(name).c_str());
}

DWORD GetModuleFileNameA(HMODULE module, LPSTR buffer, DWORD size) {
    const auto path = module_path(module);
    if (!path) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return 0;
    }
    return copy_path<char>(*path, buffer, size);
}

DWORD GetModuleFileNameW(HMODULE module, LPWSTR buffer, DWORD size) {
    const auto path = module_path(module);
    if (!path) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return 0;
    }
    // Converted before the cut, so that `size` and the result count UTF-16 units rather than UTF-8
    // bytes.
    return copy_path<char16_t>(quor::com::to_utf16(*path), buffer, size);
}

int LoadStringW(HINSTANCE module, UINT id, LPWSTR buffer, int size) {
    if (!buffer || size <= 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // Cleared first, so a string that is not found leaves an empty text in the buffer.
    buffer[0] = 0;
    const std::u16string text = quor::com::load_string(module, id);
    if (text.empty()) return 0;
    // A text that is too long is cut without setting an error, unlike in copy_path; the result is
    // the number of units copied, without the terminator.
    const std::size_t copied = std::min<std::size_t>(text.size(), static_cast<std::size_t>(size) - 1);
    std::copy_n(text.data(), copied, buffer);
    buffer[copied] = 0;
    return static_cast<int>(copied);
}

DWORD GetFileVersionInfoSizeW(LPCWSTR file_name, LPDWORD handle) {
    if (handle) *handle = 0;
    if (!file_name) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const std::string name = quor::com::to_utf8(file_name);
    // The block comes from the registry, not from the file's contents, so the module must be
    // loaded. A file that exists but is not loaded gives ERROR_RESOURCE_TYPE_NOT_FOUND, one that
    // does not exist ERROR_FILE_NOT_FOUND.
    HMODULE module = find_loaded_module(name);
    const std::vector<BYTE> block = module ? version_block_of(module) : std::vector<BYTE>{};
    if (block.empty()) {
        std::error_code error;
        SetLastError(module || fs::exists(name, error) ? ERROR_RESOURCE_TYPE_NOT_FOUND : ERROR_FILE_NOT_FOUND);
        return 0;
    }
    return static_cast<DWORD>(block.size());
}

BOOL GetFileVersionInfoW(LPCWSTR file_name, DWORD, DWORD length, LPVOID data) {
    if (!data) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // On 0 the size query has already set the error, which is passed on unchanged.
    const DWORD size = GetFileVersionInfoSizeW(file_name, nullptr);
    if (size == 0) return FALSE;
    if (length < size) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    const std::vector<BYTE> block = version_block_of(find_loaded_module(quor::com::to_utf8(file_name)));
    // The module may have gone or changed between the two looks.
    if (block.empty() || block.size() > length) {
        SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
        return FALSE;
    }
    std::memcpy(data, block.data(), block.size());
    return TRUE;
}

BOOL VerQueryValueW(LPCVOID block, LPCWSTR sub_block, LPVOID* buffer, UINT* length) {
    // The outputs are cleared before any check, so every failure leaves null and 0 in those that
    // were given.
    if (buffer) *buffer = nullptr;
    if (length) *length = 0;
    if (!block || !sub_block || !buffer || !length) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const auto* bytes = static_cast<const BYTE*>(block);
    // The size is read from the block itself, since the call passes none; it bounds the string
    // search below.
    const DWORD size = read_dword(bytes, 0);
    if (read_dword(bytes, 4) != kBlockSignature || size < kEntriesOffset) {
        SetLastError(ERROR_INVALID_DATA);
        return FALSE;
    }
    const auto parts = split_path(sub_block);
    const void* found = nullptr;
    UINT found_length = 0;
    // A lone backslash or an empty path asks for the fixed information. The result points into the
    // caller's block and is valid only as long as that is.
    if (parts.empty()) {
        found = bytes + kFixedOffset;
        found_length = sizeof(VS_FIXEDFILEINFO);
    } else if (parts.size() == 2 && same_text(parts[0], u"VarFileInfo") && same_text(parts[1], u"Translation")) {
        found = bytes + kTranslationOffset;
        // This length is in bytes, while the one find_version_string gives is in UTF-16 units.
        found_length = 4;
    } else if (parts.size() == 3 && same_text(parts[0], u"StringFileInfo") && same_text(parts[1], u"040904B0")) {
        found = find_version_string(bytes, size, parts[2], found_length);
    }
    if (!found) {
        SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
        return FALSE;
    }
    *buffer = const_cast<void*>(found);
    *length = found_length;
    return TRUE;
}

namespace quor::com {

HMODULE module_from_address(const void* address) {
    Dl_info info;
    link_map* map = nullptr;
    // An address outside every loaded module, such as one on the heap, gives null.
    if (!dladdr1(address, &info, reinterpret_cast<void**>(&map), RTLD_DL_LINKMAP) || !map) return nullptr;
    // The program's own entry has an empty name.
    if (!map->l_name || !map->l_name[0]) return program_handle();
    return handle_of_loaded(map->l_name);
}

std::u16string load_string(HMODULE module, UINT id) {
    std::u16string text;
    const DWORD error = find_text(module, id, &ModuleResources::has_strings, &ModuleResources::string,
                                  ERROR_RESOURCE_NAME_NOT_FOUND, text);
    // The last error is set only on failure, so a caller can clear it first to tell a string that
    // is empty from one that is missing.
    if (error != ERROR_SUCCESS) SetLastError(error);
    return text;
}

ModuleResources::ModuleResources(std::initializer_list<StringEntry> strings,
                                 std::initializer_list<MessageEntry> messages, const VersionInfo& version)
    : module_(or_program(module_from_address(this))) {
    // The module was found from this object's own address, so the object must be a static one
    // inside the module it describes; on the heap or the stack it would count as the program's.
    for (const auto& entry : strings) strings_.emplace(entry.id, entry.text);
    for (const auto& entry : messages) messages_.emplace(entry.id.value, entry.text);
    version_block_ = build_version_block(version, module_ == program_handle() ? VFT_APP : VFT_DLL);
    // Registered last, when the tables and the block are complete, as other threads may read them
    // as soon as the lock is released.
    auto& r = registry();
    std::unique_lock lock(r.mutex);
    r.entries.push_back(this);
}

ModuleResources::~ModuleResources() {
    auto& r = registry();
    // The exclusive lock waits for lookups in progress; the members are destroyed only after the
    // entry is gone.
    std::unique_lock lock(r.mutex);
    std::erase(r.entries, this);
}

// The pointer leads into this object's table, so find_text copies the text before it releases the
// registry's lock.
const std::u16string* ModuleResources::string(UINT id) const {
    const auto it = strings_.find(id);
    return it == strings_.end() ? nullptr : &it->second;
}

const std::u16string* ModuleResources::message(DWORD id) const {
    const auto it = messages_.find(id);
    return it == messages_.end() ? nullptr : &it->second;
}

namespace detail {

DWORD find_module_message(HMODULE module, DWORD id, std::u16string& text) {
    // The error is returned, not set as the last error, and `text` keeps its old value on failure.
    return find_text(module, id, &ModuleResources::has_messages, &ModuleResources::message, ERROR_MR_MID_NOT_FOUND,
                     text);
}

}  // namespace detail
}  // namespace quor::com
