#pragma once
// Loading libraries: LoadLibrary, GetProcAddress and FreeLibrary over dlopen.
//
// An HMODULE is the library's dlopen handle (the program's own is
// dlopen(nullptr), as in platform/com/module.h). "W" takes UTF-16, "A" UTF-8.
//
// Where a library is looked for, never through the host's search path:
//  - an absolute POSIX path ("/opt/quor/lib/libx.so") as it is;
//  - a Windows path ("C:\Modules\x.dll", "..\x.dll") mapped into the machine root;
//  - a bare name ("x.dll") in the folder of the program, then in the module
//    folder (set_module_folder; at first $QUOR_MODULE_DIR, if set).
// A name "x.dll", or "x" without an extension, is looked for as "x.dll",
// "libx.so" and "x.so" in that order (absolute POSIX paths excepted).
// No such file gives ERROR_MOD_NOT_FOUND; a file that dlopen refuses gives
// ERROR_BAD_EXE_FORMAT, with dlopen's reason in the trace.
#include <filesystem>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <utility>

#include "platform/win/winerror.h"

using FARPROC = INT_PTR (*)();

HMODULE LoadLibraryW(LPCWSTR name);
HMODULE LoadLibraryA(LPCSTR name);
// By name only: an ordinal (a "name" below 0x10000) gives ERROR_PROC_NOT_FOUND.
FARPROC GetProcAddress(HMODULE module, LPCSTR name);
// Frees what LoadLibrary loaded, once per load; any other handle gives
// ERROR_INVALID_HANDLE.
BOOL FreeLibrary(HMODULE module);

// The structured-exception codes of a failed delay load.
inline constexpr DWORD ERROR_SEVERITY_ERROR = 0xC0000000;
inline constexpr DWORD FACILITY_VISUALCPP = 0x6D;
inline constexpr DWORD VcppException(DWORD severity, DWORD code) {
    return severity | (FACILITY_VISUALCPP << 16) | code;
}
// 0xC06D007E and 0xC06D007F.
inline constexpr DWORD kDelayLoadModuleNotFound = VcppException(ERROR_SEVERITY_ERROR, ERROR_MOD_NOT_FOUND);
inline constexpr DWORD kDelayLoadProcNotFound = VcppException(ERROR_SEVERITY_ERROR, ERROR_PROC_NOT_FOUND);

namespace quor::win {

void set_module_folder(std::filesystem::path folder);
std::filesystem::path module_folder();

// What a delay-loaded call throws when its library or function is missing.
class DelayLoadFailure : public std::runtime_error {
public:
    DelayLoadFailure(DWORD code, std::string library, std::string function);
    DWORD code() const noexcept { return code_; }
    const std::string& library() const noexcept { return library_; }
    const std::string& function() const noexcept { return function_; }  // empty when the library is missing
    // Why the library could not be loaded: no such file, or dlopen's reason.
    const std::string& reason() const noexcept { return reason_; }

private:
    DWORD code_;
    std::string library_;
    std::string function_;
    std::string reason_;
};

// A library that is loaded when one of its functions is first wanted, and
// stays loaded. A missing library is looked for again at the next call.
//
//     static quor::win::DelayLoadedLibrary gpib("NiDevice.dll");
//     int status = gpib.call<int(int, const char*, long)>("ibwrt", board, text, length);
class DelayLoadedLibrary {
public:
    explicit DelayLoadedLibrary(std::string name) : name_(std::move(name)) {}
    DelayLoadedLibrary(const DelayLoadedLibrary&) = delete;
    DelayLoadedLibrary& operator=(const DelayLoadedLibrary&) = delete;

    // Throws DelayLoadFailure (kDelayLoadModuleNotFound or kDelayLoadProcNotFound).
    FARPROC resolve(const char* function);

    template <class Signature>
    Signature* function(const char* name) {
        // void(*)() is the function pointer type that converts to any other.
        return reinterpret_cast<Signature*>(reinterpret_cast<void (*)()>(resolve(name)));
    }
    template <class Signature, class... Args>
    decltype(auto) call(const char* name, Args&&... args) {
        return function<Signature>(name)(std::forward<Args>(args)...);
    }

private:
    std::string name_;
    std::mutex lock_;
    HMODULE module_ = nullptr;
    std::map<std::string, FARPROC, std::less<>> functions_;
};

}  // namespace quor::win
