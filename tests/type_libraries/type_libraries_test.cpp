// Every type library as a client reads it. The servers are registered into a
// fresh machine root as installation registers them; each library the
// registry then names is opened with LoadRegTypeLib alone, printed as a
// browser shows it and held against its transcription beside this file
// (<LibraryName>.txt). QUOR_TYPELIB_WRITE=1 writes the transcriptions anew
// from the print, for review.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "platform/com/activation.h"
#include "platform/com/bstr.h"
#include "platform/com/guid_text.h"
#include "platform/com/registry_text.h"
#include "platform/com/typelib_print.h"
#include "platform/win/process.h"

namespace {

namespace fs = std::filesystem;
using namespace quor::com;

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The words of `NAME="..."` in the run script's list of what it registers.
std::vector<std::string> listed(const std::string& script, const std::string& name) {
    std::smatch found;
    std::vector<std::string> words;
    if (!std::regex_search(script, found, std::regex(name + "=\"([^\"]*)\""))) return words;
    std::istringstream list(found[1].str());
    for (std::string word; list >> word;) words.push_back(word);
    return words;
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The first line where `printed` leaves `expected`, with the entry it is in.
std::string first_difference(const std::string& expected, const std::string& printed) {
    const std::vector<std::string> want = lines_of(expected), got = lines_of(printed);
    std::string entry = "(the library)";
    for (std::size_t i = 0; i < std::max(want.size(), got.size()); ++i) {
        const std::string* w = i < want.size() ? &want[i] : nullptr;
        const std::string* g = i < got.size() ? &got[i] : nullptr;
        const std::string* here = g ? g : w;
        if (!here->empty() && here->front() != ' ' && !here->starts_with("library ")) entry = *here;
        if (w && g && *w == *g) continue;
        return "in entry \"" + entry + "\", line " + std::to_string(i + 1) + ": transcribed \"" +
               (w ? *w : "(nothing)") + "\", printed \"" + (g ? *g : "(nothing)") + "\"";
    }
    return {};
}

DWORD run(const std::string& program, const std::vector<std::string>& arguments) {
    HANDLE process = quor::win::start_process(program, arguments);
    if (!process) return 0xFFFFFFFF;
    DWORD code = 0xFFFFFFFF;
    if (WaitForSingleObject(process, 60'000) == WAIT_OBJECT_0) GetExitCodeProcess(process, &code);
    else TerminateProcess(process, code);
    CloseHandle(process);
    return code;
}

struct Opened {
    std::string libid;
    HRESULT result = S_OK;
    CComPtr<ITypeLib> library;
};

class TypeLibraries : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        std::string pattern = (fs::temp_directory_path() / "quor-typelibs-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root_ = new fs::path(pattern);
        ::setenv("QUOR_ROOT", pattern.c_str(), 1);
        ::setenv("QUOR_MODULE_DIR", QUOR_MODULE_FOLDER, 1);
        failures_ = new std::vector<std::string>;
        register_servers();
        ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
        opened_ = new std::vector<Opened>(open_registered());
    }
    static void TearDownTestSuite() {
        delete opened_;
        CoUninitialize();
        run(std::string(QUOR_PROGRAM_FOLDER) + "/Ostran", {"-UnregServer"});
        std::error_code ignored;
        fs::remove_all(*root_, ignored);
        delete root_;
        delete failures_;
    }

    // As ./run.sh installs them: its in-process servers through quor-regsvr,
    // the relay and the hardware access service by their own options.
    static void register_servers() {
        const std::string script = read_file(QUOR_RUN_TARGETS);
        std::vector<std::string> modules = listed(script, "run_modules");
        if (QUOR_WITH_GUI) {
            const std::vector<std::string> gui = listed(script, "run_gui_modules");
            modules.insert(modules.end(), gui.begin(), gui.end());
        }
        if (modules.empty()) failures_->push_back("no modules listed in " + std::string(QUOR_RUN_TARGETS));
        for (const std::string& module : modules) {
            const std::string path = std::string(QUOR_MODULE_FOLDER) + "/lib" + module + ".so";
            if (const DWORD code = run(QUOR_REGSVR, {path}); code != 0)
                failures_->push_back(module + " did not register: exit " + std::to_string(code));
        }
        const std::pair<const char*, const char*> programs[] = {{"Uvarin", "-RegServer"}, {"Ostran", "-Service"}};
        for (const auto& [program, option] : programs)
            if (const DWORD code = run(std::string(QUOR_PROGRAM_FOLDER) + "/" + program, {option}); code != 0)
                failures_->push_back(std::string(program) + " did not register: exit " + std::to_string(code));
    }

    // The locale a version is registered for, as a browser finds it: the
    // subkey named by a hexadecimal number (FLAGS and HELPDIR are not).
    static LCID registered_locale(const std::string& version_key) {
        for (const std::string& key : reg::subkeys(HKEY_CLASSES_ROOT, version_key))
            if (!key.empty() && key.find_first_not_of("0123456789abcdefABCDEF") == std::string::npos)
                return static_cast<LCID>(std::strtoul(key.c_str(), nullptr, 16));
        return 0;
    }

    // Every version of every library under HKCR\TypeLib, through LoadRegTypeLib.
    static std::vector<Opened> open_registered() {
        std::vector<Opened> all;
        for (const std::string& libid : reg::subkeys(HKEY_CLASSES_ROOT, "TypeLib")) {
            for (const std::string& version : reg::subkeys(HKEY_CLASSES_ROOT, "TypeLib\\" + libid)) {
                Opened opened{libid + " " + version, S_OK, {}};
                const auto guid = parse_guid(libid);
                const auto dot = version.find('.');
                const auto major = static_cast<WORD>(std::strtoul(version.substr(0, dot).c_str(), nullptr, 16));
                const auto minor = static_cast<WORD>(
                    dot == std::string::npos ? 0 : std::strtoul(version.substr(dot + 1).c_str(), nullptr, 16));
                const LCID lcid = registered_locale("TypeLib\\" + libid + "\\" + version);
                opened.result = guid ? LoadRegTypeLib(*guid, major, minor, lcid, &opened.library.p) : E_INVALIDARG;
                all.push_back(opened);
            }
        }
        return all;
    }

    static std::string name_of(ITypeLib* library) {
        BSTR name = nullptr;
        library->GetDocumentation(-1, &name, nullptr, nullptr, nullptr);
        std::string text = to_utf8(bstr_view(name));
        SysFreeString(name);
        return text;
    }

    static inline fs::path* root_ = nullptr;
    static inline std::vector<std::string>* failures_ = nullptr;
    static inline std::vector<Opened>* opened_ = nullptr;
};

TEST_F(TypeLibraries, EveryServerRegistersAndEveryRegisteredLibraryOpens) {
    for (const std::string& failure : *failures_) ADD_FAILURE() << failure;
    EXPECT_FALSE(opened_->empty());
    for (const Opened& opened : *opened_)
        EXPECT_EQ(opened.result, S_OK) << "LoadRegTypeLib " << opened.libid << " answers 0x" << std::hex
                                       << static_cast<unsigned>(opened.result);
}

TEST_F(TypeLibraries, EachLibraryPrintsAsItsTranscription) {
    const fs::path folder = QUOR_TRANSCRIPTIONS;
    const char* write = std::getenv("QUOR_TYPELIB_WRITE");
    const bool writing = write && std::string(write) == "1";
    std::map<std::string, std::string> printed;
    for (const Opened& opened : *opened_)
        if (opened.library) printed[name_of(opened.library)] = print_type_library(opened.library);
    for (const auto& [name, print] : printed) {
        const fs::path file = folder / (name + ".txt");
        if (writing) {
            std::ofstream(file, std::ios::binary) << print;
            continue;
        }
        if (!fs::exists(file)) {
            ADD_FAILURE() << name << " has no transcription " << file.filename();
            continue;
        }
        const std::string difference = first_difference(read_file(file), print);
        EXPECT_TRUE(difference.empty()) << name << " " << difference;
    }
    for (const auto& file : fs::directory_iterator(folder)) {
        const fs::path& path = file.path();
        if (path.extension() != ".txt" || path.filename() == "CMakeLists.txt" || printed.count(path.stem().string()))
            continue;
        if (writing) fs::remove(path);
        else ADD_FAILURE() << path.filename() << " transcribes a library that no server registers";
    }
}

}  // namespace
