/*
 * Turns a library name into a list of full paths and opens the first one that is a regular file
 * with dlopen. One Loader, under its own lock, holds the module folder and a count for each handle
 * given out, which FreeLibrary checks before it closes anything. Failures go to SetLastError, and
 * a failed load also leaves a text for its thread. DelayLoadedLibrary builds on LoadLibraryA and
 * GetProcAddress, keeps what they return and turns their failures into DelayLoadFailure, which
 * picks up that text.
 */
#include "platform/win/library.h"

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <optional>
#include <vector>

#include "platform/win/debug_output.h"
#include "platform/win/machine_root.h"
#include "platform/win/text.h"

namespace quor::win {
namespace {

namespace fs = std::filesystem;

struct Loader {
    std::mutex lock;
    std::optional<fs::path> module_folder;  // unset: not yet read from the environment
    std::map<void*, unsigned> loads;         // what LoadLibrary handed out, and how often
};
Loader& loader() {
    // Never deleted, so static destructors that run at exit can still use it.
    static auto* instance = new Loader;
    return *instance;
}

HMODULE fail_module(DWORD error) {
    SetLastError(error);
    return nullptr;
}

bool ends_with_dll(std::string_view name) {
    if (name.size() < 4) return false;
    std::string tail(name.substr(name.size() - 4));
    for (auto& c : tail) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return tail == ".dll";
}

// The file names that stand for a Windows library name.
std::vector<std::string> file_names(const std::string& name) {
    // A dot anywhere counts as an extension: "x.1" is tried only as "x.1", while "x.dll" and "x"
    // both have the stem "x" and give three names.
    const bool has_extension = name.find('.') != std::string::npos;
    if (has_extension && !ends_with_dll(name)) return {name};
    const std::string stem = has_extension ? name.substr(0, name.size() - 4) : name;
    return {has_extension ? name : name + ".dll", "lib" + stem + ".so", stem + ".so"};
}

fs::path program_folder() {
    std::error_code error;
    fs::path program = fs::read_symlink("/proc/self/exe", error);
    // An empty folder on error is passed over by candidates().
    return error ? fs::path() : program.parent_path();
}

std::vector<fs::path> candidates(const std::string& name) {
    if (name.empty()) return {};
    if (name[0] == '/') return {fs::path(name)};
    std::vector<fs::path> folders;
    std::string file = name;
    if (name.find_first_of("\\/:") != std::string::npos) {
        auto mapped = map_path(name);
        if (!mapped) return {};
        // The mapped path is split again so that the other spellings of the file name are tried in
        // the same folder.
        folders.push_back(mapped->parent_path());
        file = mapped->filename().string();
    } else {
        folders.push_back(program_folder());
        folders.push_back(module_folder());
    }
    std::vector<fs::path> paths;
    for (const auto& folder : folders) {
        // Joined to an empty folder, the name would stay relative: stat would look in the working
        // directory and dlopen along the host's search path.
        if (folder.empty()) continue;
        for (const auto& candidate : file_names(file)) paths.push_back(folder / candidate);
    }
    return paths;
}

bool is_file(const fs::path& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Why this thread's last load failed, for a delay load's failure to say.
thread_local std::string last_load_failure;

// The first existing file decides: when dlopen refuses it, the remaining candidates are not tried.
HMODULE load(LPCSTR name) {
    if (name == nullptr) return fail_module(ERROR_INVALID_PARAMETER);
    for (const auto& path : candidates(name)) {
        if (!is_file(path)) continue;
        void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr) {
            const char* reason = ::dlerror();
            last_load_failure = path.string() + ": " + (reason != nullptr ? reason : "refused");
            trace("LoadLibrary: " + last_load_failure);
            return fail_module(ERROR_BAD_EXE_FORMAT);
        }
        auto& l = loader();
        std::lock_guard guard(l.lock);
        // dlopen gives the same handle for a library that is already open, so a second load raises
        // the count to 2 instead of adding an entry.
        ++l.loads[handle];
        return static_cast<HMODULE>(handle);
    }
    last_load_failure = "no such file";
    return fail_module(ERROR_MOD_NOT_FOUND);
}

std::string failure_text(DWORD code, const std::string& library, const std::string& function) {
    return code == kDelayLoadModuleNotFound
               ? "delay-loaded library " + library + " could not be loaded (" + last_load_failure + ")"
               : "function " + function + " not found in delay-loaded library " + library;
}

}  // namespace

void set_module_folder(fs::path folder) {
    auto& l = loader();
    std::lock_guard guard(l.lock);
    l.module_folder = std::move(folder);
}

fs::path module_folder() {
    auto& l = loader();
    std::lock_guard guard(l.lock);
    // The environment is read once, at the first call, and not at all if set_module_folder came
    // before it.
    if (!l.module_folder) {
        const char* folder = std::getenv("QUOR_MODULE_DIR");
        l.module_folder = folder != nullptr ? fs::path(folder) : fs::path();
    }
    return *l.module_folder;
}

// The base class is initialised before the members, so failure_text reads both names before they
// are moved from. The reason comes from the current thread's last load, so this must be built on
// the thread whose load has just failed, before it tries another.
DelayLoadFailure::DelayLoadFailure(DWORD code, std::string library, std::string function)
    : std::runtime_error(failure_text(code, library, function)),
      code_(code),
      library_(std::move(library)),
      function_(std::move(function)),
      reason_(code == kDelayLoadModuleNotFound ? last_load_failure : std::string()) {}

// The lock is held across the load and the look-up, so threads that arrive together load the
// library once. Only successes are kept: a missing function, like a missing library, is looked for
// again at the next call.
FARPROC DelayLoadedLibrary::resolve(const char* function) {
    std::lock_guard guard(lock_);
    const std::string wanted = function != nullptr ? function : "";
    if (module_ == nullptr) {
        module_ = LoadLibraryA(name_.c_str());
        if (module_ == nullptr) throw DelayLoadFailure(kDelayLoadModuleNotFound, name_, "");
    }
    if (auto it = functions_.find(wanted); it != functions_.end()) return it->second;
    FARPROC address = GetProcAddress(module_, wanted.c_str());
    if (address == nullptr) throw DelayLoadFailure(kDelayLoadProcNotFound, name_, wanted);
    functions_.emplace(wanted, address);
    return address;
}

}  // namespace quor::win

HMODULE LoadLibraryA(LPCSTR name) { return quor::win::load(name); }
HMODULE LoadLibraryW(LPCWSTR name) { return quor::win::load(quor::win::Utf8Arg(name).get()); }

FARPROC GetProcAddress(HMODULE module, LPCSTR name) {
    if (module == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    if (reinterpret_cast<std::uintptr_t>(name) < 0x10000) {  // null or an ordinal
        SetLastError(ERROR_PROC_NOT_FOUND);
        return nullptr;
    }
    void* address = ::dlsym(module, name);
    if (address == nullptr) {
        SetLastError(ERROR_PROC_NOT_FOUND);
        return nullptr;
    }
    return reinterpret_cast<FARPROC>(address);
}

BOOL FreeLibrary(HMODULE module) {
    auto& l = quor::win::loader();
    {
        std::lock_guard guard(l.lock);
        auto it = l.loads.find(module);
        if (it == l.loads.end()) {
            SetLastError(ERROR_INVALID_HANDLE);
            return FALSE;
        }
        // Two loads need two frees. The entry goes with the last one, so a further free is refused
        // before it reaches dlclose. The lock is released before dlclose, because the library's
        // own destructors run there and may call back into these functions.
        if (--it->second == 0) l.loads.erase(it);
    }
    ::dlclose(module);
    return TRUE;
}
