#pragma once
// In-process server libraries as activation loads them: found through
// HKCR\CLSID\{clsid}\InprocServer32, opened with dlopen, asked through their
// DllGetClassObject and kept open until their DllCanUnloadNow allows an
// unload. Used by activation only.
#include <cstddef>
#include <optional>
#include <string>

#include "platform/com/unknown.h"

namespace quor::com::detail {

// Keeps a library loaded while it lives, whatever its DllCanUnloadNow says:
// a class object just handed out does not hold its library, so activation
// holds it until the new object (which does) exists.
class LibraryPin {
public:
    LibraryPin() = default;
    LibraryPin(const LibraryPin&) = delete;
    LibraryPin& operator=(const LibraryPin&) = delete;
    ~LibraryPin() { reset(); }
    void reset();

private:
    friend HRESULT inproc_class_object(REFCLSID, REFIID, void**, LibraryPin*);
    std::string path_;  // empty: pins nothing
};

// REGDB_E_CLASSNOTREG when the class names no in-process server;
// CO_E_DLLNOTFOUND when the registered path is unusable;
// HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND) when the library does not load;
// CO_E_ERRORINDLL when it exports no DllGetClassObject; else what that gives.
// `pin`, when given, holds the library afterwards.
HRESULT inproc_class_object(REFCLSID clsid, REFIID riid, void** object, LibraryPin* pin = nullptr);

void free_unused_libraries();

// The library file that a registered value names: an absolute path of this
// machine, or a Windows path inside the machine root, with or without quotes
// around it. No value when it is neither.
std::optional<std::string> registered_library_path(std::string value);
std::size_t loaded_library_count();

}  // namespace quor::com::detail
