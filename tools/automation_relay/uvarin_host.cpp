/*
 * Enters the relay's program into the registry, takes it out again, or serves its class to other
 * processes. ParseCommandLine chooses between these; registration and removal work from the same
 * kClasses table and type library, each inside a short COM membership. Serve joins COM itself,
 * publishes the class factory and handles calls on its own thread until the module lock count has
 * stayed at zero for the time idle_times gives. It withdraws the factory before the grace time and
 * leaves COM last.
 */
#include "tools/automation_relay/uvarin_host.h"

#include <strings.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/com/activation.h"
#include "platform/com/marshal.h"
#include "platform/com/registrar.h"
#include "platform/win/sync.h"
#include "platform/win/system_info.h"
#include "tools/automation_relay/uvarin_object.h"
#include "tools/automation_relay/uvarin_type_library.h"

namespace uvarin {

namespace {

namespace com = quor::com;

const com::AppIdRegistration kAppId{
    .app_id = "{16E73524-C1DE-463F-95AA-272C2F95944A}"_guid,
    .description = "QUOR Uvarin",
    .program_name = "Uvarin.EXE",
};

const com::ClassRegistration kClasses[] = {{
    .clsid = UVARINLib::CLSID_UvarinObject,
    .description = "QUOR UvarinObject Class",
    .prog_id = UVARINLib::kProgId,
    .version_independent_prog_id = UVARINLib::kVersionIndependentProgId,
    .programmable = true,
    .server = com::ServerKind::local_server,
    .type_library = UVARINLib::LIBID_UVARINLib,
    .app_id = &kAppId,
}};

// Runs parallel to kCommands: a keyword found at index k gives the command at index k, so both
// lists must change together.
constexpr std::string_view kKeywords[] = {"RegServer", "UnregServer"};
constexpr Command kCommands[] = {Command::reg_server, Command::unreg_server};

// The module beside the program that carries the type library (a program
// cannot be loaded as a module).
std::string type_library_module() {
    return (std::filesystem::path(com::module_path(nullptr)).parent_path() / "UvarinPS.so").string();
}

// COM joined for a registration, and left again.
class ComJoined {
public:
    ComJoined() : result_(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)) {}
    ~ComJoined() {
        // Only a successful join is undone. S_FALSE, for a thread already joined, counts as
        // success and needs its own CoUninitialize too.
        if (SUCCEEDED(result_)) CoUninitialize();
    }
    HRESULT result() const { return result_; }

private:
    HRESULT result_;
};

}  // namespace

// Every "-" or "/" starts a candidate that runs to the next blank or tab, and the whole candidate
// must match. "-Embedding /unregserver" passes over the first word and gives unreg_server;
// "-RegServerX" gives run, because the lengths differ.
Command ParseCommandLine(std::string_view line) {
    for (std::size_t at = line.find_first_of("-/"); at != std::string_view::npos;
         at = line.find_first_of("-/", at + 1)) {
        std::string_view word = line.substr(at + 1);
        word = word.substr(0, word.find_first_of(" \t"));
        for (std::size_t k = 0; k < std::size(kKeywords); ++k)
            if (word.size() == kKeywords[k].size() && ::strncasecmp(word.data(), kKeywords[k].data(), word.size()) == 0)
                return kCommands[k];
    }
    return Command::run;
}

IdleTimes idle_times() {
    IdleTimes times;
    if (const char* text = std::getenv("QUOR_UVARIN_IDLE_MS")) {
        char* end = nullptr;
        const unsigned long idle = std::strtoul(text, &end, 10);
        // Only a complete decimal number no greater than the default is taken. "300" gives 300 and
        // 60 ms; "300ms", "6000" or an empty value leaves both defaults in force.
        if (end != text && *end == '\0' && idle <= times.idle) times = {static_cast<DWORD>(idle), static_cast<DWORD>(idle / 5)};
    }
    return times;
}

HRESULT RegisterServer() {
    ComJoined joined;
    if (FAILED(joined.result())) return joined.result();
    HRESULT result = com::register_classes(kClasses, com::module_path(nullptr));
    if (SUCCEEDED(result)) result = com::register_type_library(kUvarinLib, type_library_module());
    return result;
}

HRESULT UnregisterServer() {
    ComJoined joined;
    if (FAILED(joined.result())) return joined.result();
    // The type library is removed even when removing the classes failed; the first failure is the
    // one returned.
    const HRESULT result = com::unregister_classes(kClasses);
    const HRESULT library = com::unregister_type_library(kUvarinLib);
    return FAILED(result) ? result : library;
}

int Serve(const IdleTimes& times) {
    using Clock = std::chrono::steady_clock;
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    com::set_call_bound(kSinkCallBound);
    CComPtr<IClassFactory> factory;
    HRESULT result = com::GetClassObject<UvarinObject>(IClassFactory::iid, reinterpret_cast<void**>(&factory));
    DWORD cookie = 0;
    if (SUCCEEDED(result))
        result = CoRegisterClassObject(UVARINLib::CLSID_UvarinObject, factory, CLSCTX_LOCAL_SERVER,
                                       REGCLS_MULTIPLEUSE, &cookie);
    if (FAILED(result)) {
        CoUninitialize();
        return static_cast<int>(result);
    }
    // Calls are served on this thread between looks at the count; the
    // idle time runs from the last look that found the program held.
    const HANDLE never = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    // A tenth of the idle time plus 1, held between 1 and 50 ms: 5000 gives 501 and so 50, 300
    // gives 31, and 0 still gives 1.
    const DWORD slice = std::max<DWORD>(1, std::min<DWORD>(50, times.idle / 10 + 1));
    Clock::time_point last_held = Clock::now();
    for (;;) {
        com::serve_apartment(never, slice);
        if (com::ModuleLockCount() > 0) {
            last_held = Clock::now();
        } else if (Clock::now() - last_held >= std::chrono::milliseconds(times.idle)) {
            break;
        }
    }
    CloseHandle(never);
    // Withdrawn before the grace time, so that no new activation finds the class while the program
    // is ending.
    CoRevokeClassObject(cookie);
    Sleep(times.grace);
    // Released by hand because the destructor would run only after CoUninitialize.
    factory.Release();
    CoUninitialize();
    return 0;
}

}  // namespace uvarin
