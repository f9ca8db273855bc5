// The module Pirrow as a client loads it: its registration, its library,
// its version information and when it may be unloaded.
#include <dlfcn.h>

#include "instruments/transport/object_model/pirrow_interfaces.h"
#include "outside/tavrick/instrument.h"
#include "platform/com/activation.h"
#include "platform/com/ccombstr.h"
#include "platform/com/module.h"
#include "platform/com/registry_text.h"
#include "platform/com/typelib.h"
#include "platform/win/registry.h"
#include "platform/win/tests/temp_root.h"
#include "instruments/transport/server/tests/instrument_fixture.h"

namespace {

// The path is relative to HKEY_CLASSES_ROOT and ends without a backslash, so each subkey appended
// below brings its own.
constexpr char kClassKey[] = "CLSID\\{B878E721-97F6-4701-B525-73CF0CD711AC}";

// Loads the module with dlopen for each test and registers it through its own entry point. The
// base's SetUp runs before the registration and its TearDown after the library is closed, so what
// the tests write to the registry falls within the base's bracket.
class PirrowModule : public quor::win::testing::TempRootTest {
protected:
    void SetUp() override {
        TempRootTest::SetUp();
        // S_FALSE, the answer when this thread has initialised COM already, passes too; it needs
        // its CoUninitialize just as S_OK does.
        ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
        // RTLD_NOW resolves the module's undefined symbols at once, so a missing one gives null
        // here instead of failing at a later call.
        library_ = dlopen(QUOR_PIRROW_MODULE, RTLD_NOW);
        ASSERT_NE(library_, nullptr);
        // The prog ids, the class creation and LoadRegTypeLib in the tests all depend on this
        // registration.
        ASSERT_EQ(Entry("DllRegisterServer")(), S_OK);
    }
    void TearDown() override {
        // TearDown runs even when an assertion stopped SetUp, so the library may never have been
        // opened.
        if (library_) dlclose(library_);
        CoUninitialize();
        TempRootTest::TearDown();
    }
    // Fits only exports that take no argument and return an HRESULT, as the three used here do.
    // dlsym answers null for an unknown name, so `name` must be one the library exports,
    // unmangled.
    HRESULT (*Entry(const char* name))() { return reinterpret_cast<HRESULT (*)()>(dlsym(library_, name)); }

    void* library_ = nullptr;
};

}  // namespace

TEST_F(PirrowModule, RegistersTheFreeThreadedClassUnderBothProgIds) {
    for (const char16_t* progId : {u"QUOR.Pirrow.ComPirrow", u"QUOR.Pirrow.ComPirrow.1"}) {
        // Zeroed on each pass, so a failed second lookup cannot match by the id left from the
        // first.
        CLSID clsid{};
        EXPECT_EQ(CLSIDFromProgID(progId, &clsid), S_OK);
        EXPECT_EQ(clsid, quor::transport::CLSID_ComPirrow);
    }
    using quor::com::reg::read_text;
    const std::string key = kClassKey;
    EXPECT_EQ(read_text(HKEY_CLASSES_ROOT, key), "QUOR ComPirrow Class");
    EXPECT_EQ(read_text(HKEY_CLASSES_ROOT, key + "\\InprocServer32", "ThreadingModel"), "Free");
    EXPECT_EQ(read_text(HKEY_CLASSES_ROOT, key + "\\TypeLib"), "{FB84FFD7-E437-4A20-98B3-3F5439A7DFFB}");
    EXPECT_TRUE(quor::com::reg::key_exists(HKEY_CLASSES_ROOT, key + "\\Programmable"));

    // Unregistering must take away the class's own key but leave its parent CLSID, which other
    // classes share.
    ASSERT_EQ(Entry("DllUnregisterServer")(), S_OK);
    EXPECT_FALSE(quor::com::reg::key_exists(HKEY_CLASSES_ROOT, key));
    EXPECT_TRUE(quor::com::reg::key_exists(HKEY_CLASSES_ROOT, "CLSID"));
}

TEST_F(PirrowModule, CarriesItsVersion) {
    const std::u16string path = quor::com::to_utf16(QUOR_PIRROW_MODULE);
    const DWORD size = GetFileVersionInfoSizeW(path.c_str(), nullptr);
    // A size of 0 means that no version information was found, and the buffer below could not be
    // filled.
    ASSERT_GT(size, 0u);
    std::vector<BYTE> block(size);
    ASSERT_TRUE(GetFileVersionInfoW(path.c_str(), 0, size, block.data()));
    // A string that is not found comes back empty, so it shows up as a plain mismatch in the
    // expectations below.
    const auto text = [&](const char16_t* name) {
        LPVOID value = nullptr;
        UINT length = 0;
        const std::u16string sub = std::u16string(u"\\StringFileInfo\\040904B0\\") + name;
        if (!VerQueryValueW(block.data(), sub.c_str(), &value, &length)) return std::u16string();
        // The pointer leads into `block`, where the text ends with a null; the result is a copy
        // that does not depend on the block.
        return std::u16string(static_cast<const char16_t*>(value));
    };
    EXPECT_EQ(text(u"FileVersion"), u"1.0.0.39");
    // The blanks at both ends belong to the expected text.
    EXPECT_EQ(text(u"FileDescription"), u" Pirrow Module ");
    EXPECT_EQ(text(u"OriginalFilename"), u"Pirrow.DLL");
}

TEST_F(PirrowModule, StaysLoadedWhileAnObjectOrItsThreadLives) {
    const auto canUnload = Entry("DllCanUnloadNow");
    CComPtr<Tavrick::IInitializeInstrument> instrument;
    ASSERT_EQ(CoCreateInstance(quor::transport::CLSID_ComPirrow, nullptr, CLSCTX_INPROC_SERVER,
                               Tavrick::IInitializeInstrument::iid, reinterpret_cast<void**>(&instrument)),
              S_OK);
    // Asked before Initialize, so the mere existence of the object must already hold the module.
    EXPECT_EQ(canUnload(), S_FALSE);
    CComBSTR name(u"A"), options(u"/DEMO");
    EXPECT_EQ(instrument->Initialize(name, options), S_OK);
    // Drops the test's reference and nulls the pointer, so the destructor does not release a
    // second time.
    instrument.Release();
    // The work that Initialize started may outlast the release, so S_OK is polled for up to kBound
    // and not demanded at once. The expectation after the loop decides, whichever way the loop
    // ended.
    const auto deadline = std::chrono::steady_clock::now() + quor::transport::testing::kBound;
    while (canUnload() != S_OK && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
    EXPECT_EQ(canUnload(), S_OK);
}

namespace {

// The library entry named `name`, read as a browser finds it.
CComPtr<ITypeInfo> EntryNamed(ITypeLib* library, std::u16string_view name) {
    // The first entry with exactly this name wins, case included; an entry whose documentation
    // cannot be read is passed over.
    for (UINT i = 0; i < library->GetTypeInfoCount(); ++i) {
        // Declared inside the loop so that each pass hands over an empty string and frees the one
        // before.
        CComBSTR entry;
        if (SUCCEEDED(library->GetDocumentation(INT(i), &entry, nullptr, nullptr, nullptr)) &&
            std::u16string_view(entry.m_str, entry.Length()) == name) {
            CComPtr<ITypeInfo> info;
            library->GetTypeInfo(i, &info);
            return info;
        }
    }
    // A null pointer means not found; callers assert on it before use.
    return {};
}

}  // namespace

// The library is registered for US English, the locale it is built for, and
// carries no help text of its own.
TEST_F(PirrowModule, ItsLibraryNamesItsLocale) {
    CComPtr<ITypeLib> library;
    ASSERT_EQ(LoadRegTypeLib(quor::transport::LIBID_PirrowLib, 1, 0, 0x409, &library), S_OK);
    TLIBATTR* attr = nullptr;
    ASSERT_EQ(library->GetLibAttr(&attr), S_OK);
    EXPECT_EQ(attr->lcid, 0x409u);
    // The attributes belong to the library and go back through it, not through a general free.
    library->ReleaseTLibAttr(attr);
    CComBSTR help;
    // Index -1 asks for the library itself instead of one of its entries.
    ASSERT_EQ(library->GetDocumentation(-1, nullptr, &help, nullptr, nullptr), S_OK);
    EXPECT_EQ(help.Length(), 0u);
}

// The test tree's entries are described beside the tree, far from anything
// else the module references; they must reach the registered library.
TEST_F(PirrowModule, ItsLibraryHoldsTheTestTreeEntries) {
    CComPtr<ITypeLib> library;
    ASSERT_EQ(LoadRegTypeLib(quor::transport::LIBID_PirrowLib, 1, 0, 0x409, &library), S_OK);
    // The first element spells out std::pair so that the list's type can be deduced; the second
    // then converts to it.
    for (const auto& [name, values] : {std::pair{u"ETestTreeNodeType", 58}, {u"ETestTreeNodeDirection", 3}}) {
        CComPtr<ITypeInfo> enumeration = EntryNamed(library, name);
        ASSERT_TRUE(enumeration);
        TYPEATTR* attr = nullptr;
        ASSERT_EQ(enumeration->GetTypeAttr(&attr), S_OK);
        // For an enumeration cVars counts its constants.
        EXPECT_EQ(attr->cVars, values);
        enumeration->ReleaseTypeAttr(attr);
    }
    CComPtr<ITypeInfo> view = EntryNamed(library, u"ITestTreeNodeConfiguration");
    ASSERT_TRUE(view);
    CComBSTR help;
    ASSERT_EQ(view->GetDocumentation(-1, nullptr, &help, nullptr, nullptr), S_OK);
    EXPECT_EQ(std::u16string_view(help.m_str, help.Length()),
              u"Manages the configuration of a component for the Test Manager");
    // GetNames writes the member's own name first and its parameters after it. With six parameters
    // at least 7 names come back: names[1] is the first parameter and names[6] the sixth.
    BSTR names[8] = {};
    UINT count = 0;
    ASSERT_EQ(view->GetNames(1, names, 8, &count), S_OK);
    ASSERT_GE(count, 7u);
    EXPECT_EQ(std::u16string_view(names[1]), u"NodeType");
    EXPECT_EQ(std::u16string_view(names[6]), u"nodePositionFifthLevelNumber");
    // The caller owns each string returned, so the `count` slots that were filled are freed here.
    for (UINT i = 0; i < count; ++i) SysFreeString(names[i]);
}
