/*
 * Gives the test program one temporary machine root with the server registered in it, and gives
 * each test a definitions folder of its own. The environment must set the root before it loads the
 * module, and a test must write its files before it calls Create, since activation is when they
 * are read. The registry value and the thread's error object outlive a single test, so SetUp
 * points the first at the new folder and clears the second.
 */
#include "remote/error_definitions/tests/namorel_fixture.h"

#include <stdlib.h>

#include <fstream>

#include "ErrorHandling/Common/tests/log_viewer.h"
#include "platform/com/activation.h"
#include "platform/com/bstr.h"
#include "platform/com/errorinfo.h"
#include "platform/win/library.h"
#include "platform/win/registry.h"
#include "platform/win/window.h"

namespace quor::remote::testing {

namespace {

// Has to spell the same key as the server's own constant, or the server would not see the folder
// set here.
constexpr char kConfigKey[] = "SOFTWARE\\QUOR\\Telemand\\1.0\\Config";

// A local static is built on first use, so it does not depend on the order in which
// namespace-scope objects are initialised. It is empty until the environment has run.
std::filesystem::path& Root() {
    static std::filesystem::path root;
    return root;
}


class NamorelEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        std::string pattern = (std::filesystem::temp_directory_path() / "quor-namorel-XXXXXX").string();
        // mkdtemp replaces the X characters in place, so from here on the pattern holds the real
        // path.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        Root() = pattern;
        ::setenv("QUOR_ROOT", pattern.c_str(), 1);
        ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
        // Loading the module starts the viewer in this root.
        module_ = LoadLibraryA(NAMOREL_MODULE);
        ASSERT_NE(module_, nullptr);
        // The step through void (*)() is the usual way to cast between function pointer types
        // without a compiler warning.
        auto do_register = reinterpret_cast<HRESULT (*)()>(
            reinterpret_cast<void (*)()>(GetProcAddress(module_, "DllRegisterServer")));
        ASSERT_NE(do_register, nullptr);
        ASSERT_EQ(do_register(), S_OK);
    }
    void TearDown() override {
        // Unloaded while the program still runs, the module says goodbye to
        // the viewer as it does when its last object is gone.
        if (module_) FreeLibrary(module_);
        CoFreeUnusedLibraries();
        CoUninitialize();
        // The viewer works inside the root, so it is closed before the root is deleted.
        QuorError::testing::CloseLogViewer();
        // With an error code remove_all reports a failure instead of throwing, so a leftover file
        // does not end the program.
        std::error_code ignored;
        std::filesystem::remove_all(Root(), ignored);
    }

private:
    HMODULE module_ = nullptr;
};

// The initialiser runs before main, early enough for the environment to be set up before the first
// test. GoogleTest owns and deletes the object.
[[maybe_unused]] ::testing::Environment* const kEnvironment =
    ::testing::AddGlobalTestEnvironment(new NamorelEnvironment);

// In element text only the ampersand and the less-than sign need replacing here; quotes can stand
// as they are.
std::string Escaped(const std::string& text) {
    std::string out;
    for (char c : text) out += c == '&' ? std::string("&amp;") : c == '<' ? std::string("&lt;") : std::string(1, c);
    return out;
}

}  // namespace

const std::filesystem::path& MachineRoot() { return Root(); }

PostedError TakeError() {
    PostedError posted;
    IErrorInfo* info = nullptr;
    // GetErrorInfo hands over the reference and clears the thread's error, so a second call in a
    // row finds nothing.
    if (GetErrorInfo(0, &info) != S_OK || !info) return posted;
    posted.present = true;
    info->GetGUID(&posted.guid);
    BSTR text = nullptr;
    info->GetSource(&text);
    posted.source = quor::com::bstr_view(text);
    SysFreeString(text);
    // Reset so that a failing GetDescription cannot leave the freed source string to be freed
    // again.
    text = nullptr;
    info->GetDescription(&text);
    posted.description = quor::com::bstr_view(text);
    SysFreeString(text);
    info->Release();
    return posted;
}

void DefinitionsTest::SetUp() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string name = std::string(info->test_suite_name()) + "." + info->name();
    std::string folder_name;
    // The dot between suite and test name becomes an underscore. The cast is needed because
    // isalnum is undefined for negative char values.
    for (char c : name) folder_name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    folder_ = Root() / "C" / "Defs" / folder_name;
    std::filesystem::create_directories(folder_);
    // The same folder as the server sees it: drive C: is the directory "C" under the root.
    directory_ = "C:\\Defs\\" + folder_name + "\\";
    SetDirectoryValue(directory_);
    SetErrorInfo(0, nullptr);
}

void DefinitionsTest::TearDown() { SetErrorInfo(0, nullptr); }

void DefinitionsTest::SetDirectoryValue(const std::string& value) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, kConfigKey, 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    // The size counts the terminating zero, as REG_SZ data should.
    ASSERT_EQ(RegSetValueExA(key, "CmdTreeDir", 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                             static_cast<DWORD>(value.size() + 1)),
              ERROR_SUCCESS);
    RegCloseKey(key);
}

void DefinitionsTest::RemoveDirectoryValue() {
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, kConfigKey, 0, KEY_SET_VALUE, &key), ERROR_SUCCESS);
    RegDeleteValueA(key, "CmdTreeDir");
    RegCloseKey(key);
}

void DefinitionsTest::RemoveConfigKey() { RegDeleteTreeA(HKEY_LOCAL_MACHINE, kConfigKey); }

void DefinitionsTest::Write(const std::string& name, const std::string& content) const {
    // The temporary stream closes at the end of the statement, so the content is on disk before a
    // following Create.
    std::ofstream(folder_ / name, std::ios::binary) << content;
}

void DefinitionsTest::WriteStandardDescriptions() const {
    Write("KvErrorDesc.xml",
          "<ErrorDescriptions>"
          "<ErrorDesc><Id>-300</Id><Description>Device-specific error</Description></ErrorDesc>"
          "<ErrorDesc><Id>-113</Id><Description>Undefined header</Description></ErrorDesc>"
          "<ErrorDesc><Id>-222</Id><Description>Data out of range</Description></ErrorDesc>"
          "<ErrorDesc><Id>-410</Id><Description>Query INTERRUPTED</Description></ErrorDesc>"
          "</ErrorDescriptions>");
}

void DefinitionsTest::WriteIndex(std::initializer_list<const char*> files) const {
    std::string index = "<ErrorFiles>";
    for (const char* file : files) index += std::string("<File>") + file + "</File>";
    Write("ErrorFiles.xml", index + "</ErrorFiles>");
}

HRESULT DefinitionsTest::Create(CComPtr<IKvScpiErrDef>& object) {
    // Dropped first because the call below overwrites the raw pointer; it also leaves the object
    // null after a failed creation.
    object.Release();
    return CoCreateInstance(CLSID_KvScpiErrDef, nullptr, CLSCTX_INPROC_SERVER, IKvScpiErrDef::iid,
                            reinterpret_cast<void**>(&object));
}

Translation DefinitionsTest::Translate(IKvScpiErrDef* object, HRESULT hr, const char16_t* source) {
    Translation t;
    const CComBSTR prog_id(source);
    // The string outputs are written straight into the wrappers, which must be empty. A fresh
    // Translation guarantees that.
    t.result = object->GetScpiErrInfo(hr, prog_id, &t.code, &t.text, &t.found, &t.short_name);
    return t;
}

std::string Component(const std::string& name, std::initializer_list<const char*> sources,
                      std::initializer_list<std::pair<const char*, const char*>> codes) {
    std::string text = "<Component><CompShortString>" + Escaped(name) + "</CompShortString>";
    // An empty list leaves out the whole element, not just its entries, so tests can build
    // components without sources or without codes.
    if (sources.size()) {
        text += "<ErrorSources>";
        for (const char* source : sources) text += std::string("<SourceProgId>") + source + "</SourceProgId>";
        text += "</ErrorSources>";
    }
    if (codes.size()) {
        text += "<ErrorCodes>";
        for (const auto& [hr, scpi] : codes)
            text += std::string("<ErrorCode><HRESULT>") + hr + "</HRESULT><SCPIErrorCode>" + scpi +
                    "</SCPIErrorCode></ErrorCode>";
        text += "</ErrorCodes>";
    }
    return text + "</Component>";
}

// The server selects "//Component" at any depth, so the name of this root element carries no
// meaning.
std::string Components(const std::string& inner) { return "<Components>" + inner + "</Components>"; }

}  // namespace quor::remote::testing
