// quor-regsvr: registers or unregisters an in-process server library.
//
//   quor-regsvr [/u] <library>
//
// Loads the library, calls its DllRegisterServer (or, with /u or -u,
// DllUnregisterServer) and says how it went. Exit codes: 0 done, 2 bad
// command line, 3 the library does not load, 4 it lacks the entry point,
// 5 the entry point failed.
#include <dlfcn.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/com/activation.h"
#include "platform/com/bstr.h"
#include "platform/com/format_message.h"
#include "platform/win/damaged_files.h"
#include "platform/win/program_help.h"

namespace {

enum Exit { kDone = 0, kLoadFailed = 3, kNoEntryPoint = 4, kEntryFailed = 5 };

constexpr quor::win::ProgramHelp kHelp{
    "usage: quor-regsvr [/u] LIBRARY",
    "Registers an in-process server library in the machine root (QUOR_ROOT): loads it and\n"
    "calls its DllRegisterServer, or with /u (or -u) its DllUnregisterServer.\n"
    "Exits 0 when done, 3 when the library does not load, 4 when it lacks the entry\n"
    "point, 5 when the entry point failed.\n"
    "\n"
    "Example: quor-regsvr build/release/lib/libMorvane.so"};

int usage() { return quor::win::usage_error(kHelp); }

std::string error_text(HRESULT result) {
    const auto text = quor::com::system_message_text(result);
    return text ? quor::com::to_utf8(*text) : std::string("unknown error");
}

}  // namespace

int main(int argc, char** argv) {
    quor::win::answer_help(argc, argv, kHelp);
    quor::win::report_damage_on_standard_error("quor-regsvr");
    bool unregister = false;
    const char* library = nullptr;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "/u" || arg == "-u" || arg == "/U" || arg == "-U") {
            unregister = true;
        } else if (!library && !arg.empty() && arg[0] != '-' && !(arg.size() == 2 && arg[0] == '/')) {
            library = argv[i];
        } else {
            return usage();
        }
    }
    if (!library) return usage();

    // An absolute path, so that dlopen never searches for the library.
    std::error_code error;
    const std::filesystem::path path = std::filesystem::absolute(library, error);
    if (error) {
        std::fprintf(stderr, "quor-regsvr: %s: %s\n", library, error.message().c_str());
        return kLoadFailed;
    }
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        std::fprintf(stderr, "quor-regsvr: cannot load %s: %s\n", path.c_str(), dlerror());
        return kLoadFailed;
    }
    const char* entry_name = unregister ? "DllUnregisterServer" : "DllRegisterServer";
    auto entry = reinterpret_cast<HRESULT (*)()>(dlsym(handle, entry_name));
    if (!entry) {
        std::fprintf(stderr, "quor-regsvr: %s has no entry point %s\n", path.c_str(), entry_name);
        dlclose(handle);
        return kNoEntryPoint;
    }

    // A server may activate other classes while it registers itself.
    const HRESULT joined = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    const HRESULT result = entry();
    if (SUCCEEDED(joined)) CoUninitialize();
    dlclose(handle);

    if (FAILED(result)) {
        std::fprintf(stderr, "quor-regsvr: %s in %s failed: 0x%08X %s\n", entry_name, path.c_str(),
                     static_cast<unsigned>(result), error_text(result).c_str());
        return kEntryFailed;
    }
    std::printf("%s in %s succeeded.\n", entry_name, path.c_str());
    return kDone;
}
