#pragma once
// Modules and their resources.
//
// An HMODULE is the dlopen handle of a loaded shared library; the program's
// own module is dlopen(nullptr, RTLD_NOW). A null HMODULE means the program
// wherever Windows allows it. The functions here never change a module's
// load count.
//
// Resources are not read from files: a module registers them while it loads,
// with one static object in its own source:
//
//   static const quor::com::ModuleResources resources{
//       {{101, u"Port settings"}},                                  // strings
//       {{0xC0040141, u"Cannot open communication port %1%0"}},     // messages
//       {.file_version = "1.0.0.1", .product_name = "Test platform"}};
//
// The object belongs to the module whose image holds it (an object on the
// stack or heap belongs to the program); its destructor, which runs when the
// module is unloaded, withdraws the resources. Several objects in one module
// add up. Registration and lookup may happen on any thread.
//
// Message texts are written as in a message-compiler source: FormatMessage
// ends each with "\r\n" unless it stops at "%0".
//
// Naming: a "W" function takes and gives UTF-16 (char16_t); an "A" function
// takes and gives UTF-8. There are no unsuffixed aliases.
#include <atomic>
#include <concepts>
#include <initializer_list>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/win/winerror.h"

// The program when `name` is null; otherwise a loaded module whose file name
// (or, when `name` holds a '/', whose full path) is `name`. Null with
// ERROR_MOD_NOT_FOUND when no such module is loaded.
HMODULE GetModuleHandleW(LPCWSTR name);
HMODULE GetModuleHandleA(LPCSTR name);

// The absolute path of `module` (null: the program). Returns the length
// copied without the terminating zero; when `size` is too small the path is
// cut to size - 1 units, the result is `size` and the last error
// ERROR_INSUFFICIENT_BUFFER. A handle that is no loaded module gives 0 and
// ERROR_MOD_NOT_FOUND.
DWORD GetModuleFileNameW(HMODULE module, LPWSTR buffer, DWORD size);
DWORD GetModuleFileNameA(HMODULE module, LPSTR buffer, DWORD size);

// Copies string `id` of `module` into `buffer` (cut to size - 1 units) and
// returns its length; 0 when the module has no string table
// (ERROR_RESOURCE_TYPE_NOT_FOUND) or no such string
// (ERROR_RESOURCE_NAME_NOT_FOUND).
int LoadStringW(HINSTANCE module, UINT id, LPWSTR buffer, int size);

// Version information. The block that GetFileVersionInfoW fills is read only
// through VerQueryValueW. Its layout, all in native byte order:
//   DWORD size of the whole block, DWORD signature 0x31495651 ("QVI1"),
//   VS_FIXEDFILEINFO, DWORD translation (language 0x0409, code page 0x04B0),
//   DWORD count of strings, then per string: WORD key length and WORD value
//   length (in UTF-16 units, each with its terminating zero), the key, the
//   value, and zero padding to a multiple of 4 bytes.
struct VS_FIXEDFILEINFO {
    DWORD dwSignature;
    DWORD dwStrucVersion;
    DWORD dwFileVersionMS;
    DWORD dwFileVersionLS;
    DWORD dwProductVersionMS;
    DWORD dwProductVersionLS;
    DWORD dwFileFlagsMask;
    DWORD dwFileFlags;
    DWORD dwFileOS;
    DWORD dwFileType;
    DWORD dwFileSubtype;
    DWORD dwFileDateMS;
    DWORD dwFileDateLS;
};
inline constexpr DWORD VS_FFI_SIGNATURE = 0xFEEF04BD;
inline constexpr DWORD VS_FFI_STRUCVERSION = 0x00010000;
inline constexpr DWORD VS_FFI_FILEFLAGSMASK = 0x0000003F;
inline constexpr DWORD VFT_APP = 1;
inline constexpr DWORD VFT_DLL = 2;

// `file_name` names a loaded module as GetModuleHandleW does, or by any path
// of its file. Size 0 with ERROR_FILE_NOT_FOUND when there is no such file,
// ERROR_RESOURCE_TYPE_NOT_FOUND when it is no loaded module with version
// information. `handle` (may be null) is set to 0.
DWORD GetFileVersionInfoSizeW(LPCWSTR file_name, LPDWORD handle);
// Fails with ERROR_INSUFFICIENT_BUFFER rather than cutting the block short.
BOOL GetFileVersionInfoW(LPCWSTR file_name, DWORD handle, DWORD length, LPVOID data);
// `sub_block` is "\\" (VS_FIXEDFILEINFO, length in bytes),
// "\\VarFileInfo\\Translation" (one DWORD, length 4) or
// "\\StringFileInfo\\040904B0\\<name>" (the text; length in units with the
// terminating zero). Names and hex digits match without regard to case.
// `*buffer` points into `block`.
BOOL VerQueryValueW(LPCVOID block, LPCWSTR sub_block, LPVOID* buffer, UINT* length);

namespace quor::com {

// The module whose image holds `address`, or null.
HMODULE module_from_address(const void* address);

// The module of the code that calls it: each module has its own copy, and
// finds its handle once (a module that is unloaded takes it along). Not
// kept while none is found, as during the module's own loading.
[[gnu::visibility("hidden")]] inline HMODULE this_module() {
    static const char marker = 0;
    static std::atomic<HMODULE> found{nullptr};
    HMODULE module = found.load(std::memory_order_acquire);
    if (module == nullptr) {
        module = module_from_address(&marker);
        found.store(module, std::memory_order_release);
    }
    return module;
}

// String `id` of `module`; empty (with the last error set as LoadStringW
// sets it) when there is none.
std::u16string load_string(HMODULE module, UINT id);

// Written with designated initializers; each member's {} lets a module leave
// any out without a warning.
struct VersionInfo {
    // "1.0.0.1": up to four numbers that also fill VS_FIXEDFILEINFO. A module
    // without a file version has no version information.
    std::string file_version{};
    std::string product_version{};  // file_version when empty
    std::string comments{};
    std::string company_name{};
    std::string file_description{};
    std::string internal_name{};
    std::string legal_copyright{};
    std::string original_filename{};
    std::string product_name{};
};

// A message id is a DWORD, but a module's codes are often HRESULT constants
// or literals of other integer types.
struct MessageId {
    template <std::integral Id>
    constexpr MessageId(Id id) : value(static_cast<DWORD>(id)) {}
    DWORD value;
};

struct StringEntry {
    UINT id;
    std::u16string_view text;
};
struct MessageEntry {
    MessageId id;
    std::u16string_view text;
};

class ModuleResources {
public:
    ModuleResources(std::initializer_list<StringEntry> strings,
                    std::initializer_list<MessageEntry> messages = {}, const VersionInfo& version = {});
    ~ModuleResources();
    ModuleResources(const ModuleResources&) = delete;
    ModuleResources& operator=(const ModuleResources&) = delete;

    HMODULE module() const { return module_; }
    const std::u16string* string(UINT id) const;
    const std::u16string* message(DWORD id) const;
    bool has_strings() const { return !strings_.empty(); }
    bool has_messages() const { return !messages_.empty(); }
    // The block GetFileVersionInfoW copies; empty without version information.
    const std::vector<BYTE>& version_block() const { return version_block_; }

private:
    HMODULE module_;
    std::map<UINT, std::u16string> strings_;
    std::map<DWORD, std::u16string> messages_;
    std::vector<BYTE> version_block_;
};

namespace detail {
// Message `id` of `module` (null: the program) into `text`: ERROR_SUCCESS,
// ERROR_RESOURCE_TYPE_NOT_FOUND (no message table), ERROR_MR_MID_NOT_FOUND
// or ERROR_MOD_NOT_FOUND (no such module).
DWORD find_module_message(HMODULE module, DWORD id, std::u16string& text);
}  // namespace detail

}  // namespace quor::com
