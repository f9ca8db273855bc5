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

// A file that cannot be opened gives an empty string, not an error, so callers have to notice
// emptiness themselves. Binary mode keeps the line ends as they are in the file.
std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The words of `NAME="..."` in the run script's list of what it registers.
std::vector<std::string> listed(const std::string& script, const std::string& name) {
    // The match holds iterators into `script`, which therefore has to outlive it. The pattern
    // takes everything up to the next quote, line breaks included, so a list may run over several
    // lines: run_modules="a b c" gives a, b and c. Without a match the result is empty.
    std::smatch found;
    std::vector<std::string> words;
    if (!std::regex_search(script, found, std::regex(name + "=\"([^\"]*)\""))) return words;
    std::istringstream list(found[1].str());
    for (std::string word; list >> word;) words.push_back(word);
    return words;
}

// A final newline makes no extra empty line, so "a\nb" and "a\nb\n" both give two lines.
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
        // A line that is neither indented nor the library heading opens a new entry. The entry is
        // updated before the lines are compared, so a difference in an entry's own first line is
        // reported under that entry and not the one before.
        if (!here->empty() && here->front() != ' ' && !here->starts_with("library ")) entry = *here;
        if (w && g && *w == *g) continue;
        return "in entry \"" + entry + "\", line " + std::to_string(i + 1) + ": transcribed \"" +
               (w ? *w : "(nothing)") + "\", printed \"" + (g ? *g : "(nothing)") + "\"";
    }
    // An empty result means that no line differs; the caller tests for just that.
    return {};
}

// Returns the program's exit code, or 0xFFFFFFFF when it could not be started or did not end in
// time, so callers need only compare with 0.
DWORD run(const std::string& program, const std::vector<std::string>& arguments) {
    HANDLE process = quor::win::start_process(program, arguments);
    if (!process) return 0xFFFFFFFF;
    DWORD code = 0xFFFFFFFF;
    // Waits at most 60 seconds. After that the program is ended, and `code` still holds the
    // failure value set above.
    if (WaitForSingleObject(process, 60'000) == WAIT_OBJECT_0) GetExitCodeProcess(process, &code);
    else TerminateProcess(process, code);
    CloseHandle(process);
    return code;
}

// One registered library version and the outcome of opening it. The result is kept instead of
// checked on the spot, so that one failure does not hide the others; `library` may be null, and
// users test it first.
struct Opened {
    std::string libid;
    HRESULT result = S_OK;
    CComPtr<ITypeLib> library;
};

// Registration and opening happen once for the suite, and the tests share the outcome through
// static pointers. They only read it, so their order does not matter.
class TypeLibraries : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        std::string pattern = (fs::temp_directory_path() / "quor-typelibs-XXXXXX").string();
        // mkdtemp replaces the X characters in place, hence the writable buffer; from here on
        // `pattern` is the name of the folder it made.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root_ = new fs::path(pattern);
        ::setenv("QUOR_ROOT", pattern.c_str(), 1);
        ::setenv("QUOR_MODULE_DIR", QUOR_MODULE_FOLDER, 1);
        failures_ = new std::vector<std::string>;
        // Must come before open_registered, which sees only what the registry names by then.
        // Failures are collected and not asserted, so the libraries that did register are still
        // opened and checked.
        register_servers();
        ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
        opened_ = new std::vector<Opened>(open_registered());
    }
    static void TearDownTestSuite() {
        // The ITypeLib references held in the list have to be released while COM is still
        // initialized, so this goes before CoUninitialize.
        delete opened_;
        CoUninitialize();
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
        // An unreadable script and one without the list both end up here, because read_file and
        // listed each answer with an empty result.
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

    // Every version of every library under HKCR\TypeLib, through LoadRegTypeLib.
    static std::vector<Opened> open_registered() {
        std::vector<Opened> all;
        for (const RegisteredTypeLibrary& r : registered_type_libraries()) {
            Opened opened{to_string(r.libid) + " " + std::to_string(r.major) + "." + std::to_string(r.minor), S_OK, {}};
            // Opened through the raw pointer of a fresh, null CComPtr, so no earlier reference is
            // lost. The entry is added whether or not the call succeeds.
            opened.result = LoadRegTypeLib(r.libid, r.major, r.minor, r.lcid, &opened.library.p);
            all.push_back(opened);
        }
        return all;
    }

    static std::string name_of(ITypeLib* library) {
        BSTR name = nullptr;
        // Index -1 asks for the documentation of the library itself and not of one of its types.
        // The caller owns the returned string, hence the SysFreeString.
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
    // Without this an empty registry would let the loops over `opened_` pass with nothing checked.
    EXPECT_FALSE(opened_->empty());
    for (const Opened& opened : *opened_)
        EXPECT_EQ(opened.result, S_OK) << "LoadRegTypeLib " << opened.libid << " answers 0x" << std::hex
                                       << static_cast<unsigned>(opened.result);
}

// Compares in both directions: each print against its file, then each file against the prints, so
// that a transcription whose library has gone is noticed too.
TEST_F(TypeLibraries, EachLibraryPrintsAsItsTranscription) {
    const fs::path folder = QUOR_TRANSCRIPTIONS;
    const char* write = std::getenv("QUOR_TYPELIB_WRITE");
    const bool writing = write && std::string(write) == "1";
    // Libraries that did not open are left out. Their transcriptions then also fail in the second
    // loop, as having no registered library.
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
        // The stem is the file name without .txt, which is the library name used as key above.
        // CMakeLists.txt has the same extension but is no transcription.
        if (path.extension() != ".txt" || path.filename() == "CMakeLists.txt" || printed.count(path.stem().string()))
            continue;
        // Without the Qt group its servers' libraries are not there to compare.
        if (!QUOR_WITH_GUI) continue;
        // When writing, a transcription without a library is deleted instead of reported.
        if (writing) fs::remove(path);
        else ADD_FAILURE() << path.filename() << " transcribes a library that no server registers";
    }
}

// The names GetNames answers for `id`.
std::vector<std::string> names_of(ITypeInfo* info, MEMBERID id) {
    // GetNames puts the member's own name first and its parameters' names after it. Each string
    // returned belongs to the caller and is freed once copied. A failing call gives an empty list.
    BSTR names[32] = {};
    UINT count = 0;
    std::vector<std::string> out;
    if (FAILED(info->GetNames(id, names, 32, &count))) return out;
    for (UINT i = 0; i < count; ++i) {
        out.push_back(to_utf8(bstr_view(names[i])));
        SysFreeString(names[i]);
    }
    return out;
}

// One member of a view as the checks below compare it.
struct Function {
    MEMBERID id;
    // Needed beside the id, because the get and put of one property share a member id.
    INVOKEKIND kind;
    SHORT params;
    VARTYPE result;
    // Whether the last parameter is marked as the return value.
    bool retval_last;
    std::vector<std::string> names;
};

// Keeps the order of the type info, which expect_same_members relies on when it pairs members by
// position. A description that cannot be read is skipped, making the list shorter.
std::vector<Function> functions_of(ITypeInfo* info) {
    std::vector<Function> all;
    TYPEATTR* attr = nullptr;
    if (FAILED(info->GetTypeAttr(&attr))) return all;
    for (UINT i = 0; i < attr->cFuncs; ++i) {
        FUNCDESC* f = nullptr;
        if (FAILED(info->GetFuncDesc(i, &f))) continue;
        // The count is tested first, as a member without parameters has no last one to look at.
        const bool retval =
            f->cParams > 0 && (f->lprgelemdescParam[f->cParams - 1].paramdesc.wParamFlags & PARAMFLAG_FRETVAL);
        // Everything needed is copied here, because the description is not valid after
        // ReleaseFuncDesc.
        all.push_back({f->memid, f->invkind, f->cParams, f->elemdescFunc.tdesc.vt, retval, names_of(info, f->memid)});
        info->ReleaseFuncDesc(f);
    }
    info->ReleaseTypeAttr(attr);
    return all;
}

// For a dual interface, index -1 stands for the other of its two views, so the same call leads
// from the dispatch view to the interface view and back. The result is null when there is no other
// view.
CComPtr<ITypeInfo> other_view(ITypeInfo* info) {
    HREFTYPE ref = 0;
    CComPtr<ITypeInfo> other;
    if (SUCCEEDED(info->GetRefTypeOfImplType(static_cast<UINT>(-1), &ref))) info->GetRefTypeInfo(ref, &other.p);
    return other;
}

// Accepts null and answers TKIND_MAX, which is no real kind, for null or a failure. Callers can
// thus pass the result of other_view unchecked and let the comparison fail.
TYPEKIND kind_of(ITypeInfo* info) {
    TYPEATTR* attr = nullptr;
    if (!info || FAILED(info->GetTypeAttr(&attr))) return TKIND_MAX;
    const TYPEKIND kind = attr->typekind;
    info->ReleaseTypeAttr(attr);
    return kind;
}

// Each member of the dispatch view, at the same place in the interface
// view, returns HRESULT there; a result of the dispatch view is the
// interface view's trailing [out, retval] parameter. The interface view
// names what the dispatch view names, in order, and its [out, retval] too
// where the member's description gives that name (the transcriptions hold
// which do).
void expect_same_members(const std::string& where, ITypeInfo* dispatch, ITypeInfo* interface) {
    const std::vector<Function> d = functions_of(dispatch), i = functions_of(interface);
    // Fatal, because the loop indexes both lists up to the size of the first.
    ASSERT_EQ(d.size(), i.size()) << where << ": the views list different members";
    for (std::size_t k = 0; k < d.size(); ++k) {
        const std::string member = where + "." + (d[k].names.empty() ? "?" : d[k].names.front());
        EXPECT_EQ(i[k].id, d[k].id) << member;
        EXPECT_EQ(i[k].kind, d[k].kind) << member;
        EXPECT_EQ(i[k].result, VT_HRESULT) << member;
        // A property get with no parameters and a VT_I4 result must have one parameter in the
        // interface view, marked as the return value. A method with two parameters and no result
        // keeps two, the last one unmarked.
        const bool result = d[k].result != VT_VOID && d[k].result != VT_HRESULT;
        EXPECT_EQ(i[k].params, d[k].params + (result ? 1 : 0)) << member;
        EXPECT_EQ(i[k].retval_last, result) << member;
        EXPECT_FALSE(d[k].retval_last) << member << ": the dispatch view lists its [out, retval]";
        // Only as many names as the dispatch view has are compared: {"Value"} against {"Value",
        // "pVal"} compares "Value" alone. The min keeps the range inside a shorter interface list,
        // which then fails the comparison.
        const std::vector<std::string> shared(i[k].names.begin(),
                                              i[k].names.begin() + std::min(i[k].names.size(), d[k].names.size()));
        EXPECT_EQ(shared, d[k].names) << member << ": the views name its parameters differently";
        // There is one name for the member and at most one for each parameter, so a member with
        // one parameter has two names at most.
        EXPECT_LE(i[k].names.size(), static_cast<std::size_t>(i[k].params) + 1) << member;
    }
}

// Follows each dual interface from its dispatch view to the interface view and back, then compares
// the members of the two views.
TEST_F(TypeLibraries, EveryDualInterfaceHasAnInterfaceViewWithTheSameMembers) {
    for (const Opened& opened : *opened_) {
        if (!opened.library) continue;
        const std::string library = name_of(opened.library);
        for (UINT index = 0; index < opened.library->GetTypeInfoCount(); ++index) {
            CComPtr<ITypeInfo> dispatch;
            ASSERT_EQ(opened.library->GetTypeInfo(index, &dispatch.p), S_OK);
            TYPEATTR* attr = nullptr;
            ASSERT_EQ(dispatch->GetTypeAttr(&attr), S_OK);
            const bool dual = attr->typekind == TKIND_DISPATCH && (attr->wTypeFlags & TYPEFLAG_FDUAL);
            // Copied before the attributes are released, since it is compared only after the way
            // back.
            const GUID guid = attr->guid;
            dispatch->ReleaseTypeAttr(attr);
            if (!dual) continue;
            BSTR name = nullptr;
            opened.library->GetDocumentation(static_cast<INT>(index), &name, nullptr, nullptr, nullptr);
            const std::string where = library + "." + to_utf8(bstr_view(name));
            SysFreeString(name);
            const CComPtr<ITypeInfo> interface = other_view(dispatch);
            // Fatal, since other_view below calls through this pointer and a missing view would be
            // null.
            ASSERT_EQ(kind_of(interface), TKIND_INTERFACE) << where << " has no interface view";
            const CComPtr<ITypeInfo> back = other_view(interface);
            ASSERT_EQ(kind_of(back), TKIND_DISPATCH) << where << ": the interface view leads to no dispatch view";
            TYPEATTR* back_attr = nullptr;
            ASSERT_EQ(back->GetTypeAttr(&back_attr), S_OK);
            // The way back has to end at the interface it began with, not merely at some dispatch
            // view.
            EXPECT_EQ(back_attr->guid, guid) << where;
            back->ReleaseTypeAttr(back_attr);
            expect_same_members(where, dispatch, interface);
        }
    }
}

}  // namespace
