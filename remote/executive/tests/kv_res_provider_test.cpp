// The resource provider over the platform stand-in, a settings object that
// answers the provider's calls, and command-tree files in the machine root.
#include "remote/executive/kv_res_provider.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>

#include "outside/drummel/drummel_lib.h"
#include "outside/vesk/platform_stand_in.h"
#include "platform/com/com_error.h"
#include "platform/com/guid_text.h"
#include "platform/win/registry.h"
#include "remote/executive/tests/executive_fixture.h"
#include "remote/executive/tests/fake_settings.h"
#include "remote/settings/settings_interfaces.h"

using namespace quor::remote;
using namespace quor::remote::testing;
namespace vesk = quor::outside::vesk;
using MorvaneLib::IKvServerEx;


namespace {

constexpr CLSID kProviderInstrumentClass = "{5B7D1E93-2C4A-4F86-9E3B-7A0C6D2F8E14}"_guid;
// The smallest text these tests use as a readable command tree. The cmdtree element is the part
// that counts: the test that writes a file without it gets no map.
const std::string kEmptyTree = "<file><cmdtree/><cmds/></file>";

// What the instrument servers answer for their command-tree file.
struct RemoteAnswer {
    HRESULT result = S_OK;
    std::u16string file = u"Instrument.xml";
};
// Global because the class factory makes the instrument, so a test has no pointer to it. SetUp
// restores the defaults; a test changes the answer before the provider asks for the file.
RemoteAnswer g_answer;

class RemoteInstrument : public FakeInstrumentBase<RemoteInstrument, DrummelLib::IKvRemoteServer> {
public:
    // Ready from the start, so emptying the server list finds no initialising instrument to wait
    // for.
    HRESULT get_State(LONG* state) override {
        *state = Tavrick::IS_READY;
        return S_OK;
    }
    // The output is nulled before the call may fail, so a caller finds no stray pointer beside an
    // error code. On success the caller owns the string.
    HRESULT get_CommandTreeFile(BSTR* file) override {
        *file = nullptr;
        if (FAILED(g_answer.result)) return g_answer.result;
        *file = SysAllocString(g_answer.file.c_str());
        return S_OK;
    }
    HRESULT get_Identification(BSTR*) override { return E_NOTIMPL; }
    HRESULT get_Options(BSTR*) override { return E_NOTIMPL; }
    HRESULT SelfTest(BSTR*) override { return E_NOTIMPL; }
    HRESULT Reset() override { return E_NOTIMPL; }
    HRESULT PopPendingError(BSTR* message, LONG* code) override {
        *message = nullptr;
        *code = 0;
        return S_OK;
    }
};

vesk::ChassisModule Module(LONG number, std::optional<vesk::ChassisInstrument> instrument) {
    return {.logical_number = number, .physical_address = u"0.0." + quor::com::to_utf16(std::to_string(number)) + u".0",
            .user_given_name = u"Slot", .instrument = std::move(instrument)};
}

// The members are public because the arrange functions of FailuresGiveTheirResults reach them
// through a ResProviderTest reference; a test derived from the fixture could not use protected
// members that way.
class ResProviderTest : public ExecutiveTest {
public:
    void SetUp() override {
        ExecutiveTest::SetUp();
        g_answer = {};
        class_id_ = quor::com::to_utf16(quor::com::to_string(kProviderInstrumentClass));
        vesk::ChassisInstrument mono{.name = u"Transport", .identifier = 11, .mono = true, .exec_adapter = false,
                                     .class_id = class_id_, .enable = true};
        // The copy differs from the first instrument in the mono flag alone, so the flag is what
        // keeps module 3 out of the server list.
        vesk::ChassisInstrument multi = mono;
        multi.mono = false;
        vesk::SetChassis({.modules = {Module(2, mono), Module(3, multi), Module(4, std::nullopt)},
                          .units = {},
                          .option_enabled = false, .hardware = {}});
        ASSERT_EQ(vesk::RegisterPlatformClasses(), S_OK);
        CComPtr<IClassFactory> factory;
        ASSERT_EQ((quor::com::ComObject<quor::com::ClassFactory<RemoteInstrument>, IClassFactory>::CreateInstance(factory)),
                  S_OK);
        ASSERT_EQ(CoRegisterClassObject(kProviderInstrumentClass, factory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie_),
                  S_OK);
        ASSERT_EQ(vesk::CreatePlatform(&platform_), S_OK);
        FakeSettings::CreateInstance(&settings_);
        // Common.xml and Platform.xml serve the two maps of the provider itself, Instrument.xml is
        // the name g_answer gives by default. A test that wants a missing or broken file changes
        // one of these.
        for (const char* name : {"Common.xml", "Platform.xml", "Instrument.xml"}) WriteTree(name, kEmptyTree);
        provider_ = std::make_unique<CKvResProvider>();
        // Emptying the server list waits for instruments and then pauses; these limits keep that
        // to about 205 ms at worst for each provider.
        provider_->SetClearWaits({.settle_limit_ms = 200, .poll_ms = 5, .final_pause_ms = 5});
    }
    // The provider goes first, while the platform, the instrument's class and the chassis it was
    // built on still exist, because what it built can last until its destructor.
    void TearDown() override {
        provider_.reset();
        settings_.Release();
        platform_.Release();
        CoRevokeClassObject(cookie_);
        vesk::RevokePlatformClasses();
        vesk::SetChassis({});
        ExecutiveTest::TearDown();
    }
    // The parent directory is taken from the joined path, since a name may lead out of the tree
    // directory or below it: "../Secret.xml" lands in C, "Sub/Secret.xml" in C/Tree/Sub. An
    // existing file is replaced.
    void WriteTree(const std::string& name, const std::string& text) {
        const auto path = root_ / "C" / "Tree" / name;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << text;
    }
    HRESULT Initialize() { return provider_->Initialize(settings_->GetUnknown(), platform_); }
    // Attach takes over the reference that GetServers hands out, without adding one. The result is
    // -1 when there is no collection, as before Initialize, and 0 when there is an empty one.
    LONG ServerCount() {
        CComPtr<MorvaneLib::IKvServers> servers;
        servers.Attach(provider_->GetServers());
        LONG count = -1;
        if (servers) servers->get_Count(&count);
        return count;
    }
    std::u16string class_id_;
    DWORD cookie_ = 0;
    CComPtr<IUnknown> platform_;
    CComPtr<FakeSettings> settings_;
    std::unique_ptr<CKvResProvider> provider_;
};

}  // namespace

TEST_F(ResProviderTest, OneEntryForTheMonoInstrumentBoundOnceWithItsMapLoaded) {
    EXPECT_EQ(provider_->GetServers(), nullptr);
    ASSERT_EQ(Initialize(), S_OK);
    EXPECT_EQ(ServerCount(), 1);
    EXPECT_NE(provider_->GetCommonCmdMap(), nullptr);
    EXPECT_NE(provider_->GetPlatformCmdMap(), nullptr);
    // A single name proves two things: module 2 was bound at start-up, and the multi-module
    // instrument in module 3 was not.
    EXPECT_EQ(vesk::BoundDisplayNames(), std::vector<std::u16string>{u"QUOR.instrument:addr(0.0.2.0!" + class_id_ + u"):"});
    CKvCommandMap* map = provider_->GetCommandMap(2);
    EXPECT_NE(map, nullptr);
    // The same pointer comes back, so the map is loaded once and kept. Callers share it and do not
    // own a copy.
    EXPECT_EQ(provider_->GetCommandMap(2), map);
    EXPECT_EQ(provider_->GetCommandMap(3), nullptr);
    EXPECT_EQ(provider_->GetCommandMap(99), nullptr);
    CComPtr<IDispatch> dispatch;
    dispatch.Attach(provider_->GetServerDispatch(2));
    EXPECT_NE(dispatch, nullptr);
    EXPECT_EQ(provider_->GetServerDispatch(99), nullptr);
    // Still one name: neither the command maps nor the dispatch pointer made the provider bind the
    // instrument again.
    EXPECT_EQ(vesk::BoundDisplayNames().size(), 1u);

    CComPtr<IKvServerEx> entry;
    CComPtr<MorvaneLib::IKvServers> servers;
    servers.Attach(provider_->GetServers());
    ASSERT_EQ(servers->FindByLogicalIndex(2, &entry), S_OK);
    LONG type = 0;
    entry->get_ServerType(&type);
    EXPECT_EQ(type, MorvaneLib::RST_MODULE_INSTRUMENT);

    EXPECT_EQ(provider_->UnInitialize(), S_OK);
    EXPECT_EQ(provider_->GetCommonCmdMap(), nullptr);
    // Zero and not -1: UnInitialize drops the command maps but keeps the collection, emptied.
    EXPECT_EQ(ServerCount(), 0);
    const auto texts = LogTexts();
    EXPECT_EQ(texts.back(), "KvServers::Clear() - cleanup done.");
}

TEST_F(ResProviderTest, WithoutAutoStartTheFirstCommandMapBinds) {
    settings_->auto_start = VARIANT_FALSE;
    ASSERT_EQ(Initialize(), S_OK);
    EXPECT_TRUE(vesk::BoundDisplayNames().empty());
    CComPtr<IDispatch> none;
    // Asking for the dispatch pointer does not start a server; asking for its command map in the
    // next step does. The order of the two calls is therefore the point of this test.
    none.Attach(provider_->GetServerDispatch(2));
    EXPECT_EQ(none, nullptr);
    EXPECT_NE(provider_->GetCommandMap(2), nullptr);
    EXPECT_EQ(vesk::BoundDisplayNames().size(), 1u);
}

TEST_F(ResProviderTest, AServerWithoutItsOwnFileGetsTheFileNamedAfterItsClass) {
    // E_NOTIMPL is the answer that sends the provider on to the file named after the class;
    // E_ACCESSDENIED, in FailuresGiveTheirResults, ends the start-up at once.
    g_answer.result = E_NOTIMPL;
    WriteTree(quor::com::to_utf8(class_id_) + ".xml", kEmptyTree);
    ASSERT_EQ(Initialize(), S_OK);
    EXPECT_NE(provider_->GetCommandMap(2), nullptr);
}

// A class id (here a ProgID of the instrument's class) names a file of the
// command-tree directory only as a plain file name: one that would reach
// beside or below it reads nothing, although the file it names is there.
TEST_F(ResProviderTest, TheFileNamedAfterTheClassIsAPlainNameOnly) {
    g_answer.result = E_NOTIMPL;
    const std::string clsid = quor::com::to_string(kProviderInstrumentClass);
    struct Case {
        const char* class_id;
        const char* file;  // relative to the command-tree directory
        HRESULT start;
    };
    const Case cases[] = {
        {"Plain.Instrument", "Plain.Instrument.xml", S_OK},
        {"../Secret", "../Secret.xml", E_NOTIMPL},
        {"Sub/Secret", "Sub/Secret.xml", E_NOTIMPL},
        {"A:Secret", "A:Secret.xml", E_NOTIMPL},
        {"..Secret", "..Secret.xml", E_NOTIMPL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.class_id);
        HKEY key = nullptr;
        // Registers the case's text as a ProgID for the instrument's class. Each class id can then
        // be started, and a failing case fails at its file and not at the bind.
        ASSERT_EQ(RegCreateKeyExA(HKEY_CLASSES_ROOT, (std::string(c.class_id) + "\\CLSID").c_str(), 0, nullptr, 0,
                                  KEY_ALL_ACCESS, nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        // The size of REG_SZ data includes the terminating zero, hence the added one.
        RegSetValueExA(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(clsid.c_str()),
                       static_cast<DWORD>(clsid.size() + 1));
        RegCloseKey(key);
        WriteTree(c.file, kEmptyTree);
        vesk::ChassisInstrument mono{.name = u"Transport", .identifier = 11, .mono = true, .exec_adapter = false,
                                     .class_id = quor::com::to_utf16(c.class_id), .enable = true};
        vesk::SetChassis({.modules = {Module(2, mono)}, .units = {}, .option_enabled = false, .hardware = {}});
        // Counted as a difference, so the check holds whatever names earlier rounds of the loop
        // left behind.
        const std::size_t bound = vesk::BoundDisplayNames().size();
        provider_ = std::make_unique<CKvResProvider>();
        provider_->SetClearWaits({.settle_limit_ms = 200, .poll_ms = 5, .final_pause_ms = 5});
        EXPECT_EQ(Initialize(), c.start);
        EXPECT_EQ(vesk::BoundDisplayNames().size(), bound + 1) << "the server itself was started";
        // Also needed after a refused start, which leaves its entries in the provider: they are
        // cleared before the next round changes the chassis.
        provider_->UnInitialize();
    }
}

TEST_F(ResProviderTest, AServerWithoutAnyFileFailsTheStartUp) {
    // No file named after the class is written here, so the fallback finds nothing and the
    // server's own E_NOTIMPL becomes the result of Initialize.
    g_answer.result = E_NOTIMPL;
    EXPECT_EQ(Initialize(), E_NOTIMPL);
    // What was built stays until the destructor.
    EXPECT_EQ(ServerCount(), 1);
    EXPECT_NE(provider_->GetCommonCmdMap(), nullptr);
}

TEST_F(ResProviderTest, NotImplementedOnFirstUseReachesTheCaller) {
    // Without auto start Initialize does not ask the server for its file and succeeds. The same
    // failure then comes out of GetCommandMap, as an exception because that method returns a
    // pointer and no HRESULT.
    settings_->auto_start = VARIANT_FALSE;
    g_answer.result = E_NOTIMPL;
    ASSERT_EQ(Initialize(), S_OK);
    try {
        provider_->GetCommandMap(2);
        // Without this line the test would pass when nothing is thrown.
        ADD_FAILURE() << "no _com_error";
    } catch (const _com_error& error) {
        EXPECT_EQ(error.Error(), E_NOTIMPL);
    }
}

TEST_F(ResProviderTest, FailuresGiveTheirResults) {
    struct Case {
        const char* what;
        std::function<void(ResProviderTest&)> arrange;
        HRESULT result;
    };
    const Case cases[] = {
        {"missing common file", [](ResProviderTest& t) { t.settings_->common = u"None.xml"; }, E_FAIL},
        {"empty platform setting", [](ResProviderTest& t) { t.settings_->platform = u""; }, E_FAIL},
        {"failing command-tree file read", [](ResProviderTest&) { g_answer.result = E_ACCESSDENIED; }, E_ACCESSDENIED},
        {"failing bind",
         [](ResProviderTest& t) {
             // Takes the class away for good, so this case has to stay the last of the table: a
             // later one could not bind its instrument.
             CoRevokeClassObject(t.cookie_);
             t.cookie_ = 0;
             vesk::SetChassis(vesk::CurrentChassis());  // forgets the instruments bound so far
         },
         REGDB_E_CLASSNOTREG},
    };
    for (const Case& c : cases) {
        g_answer = {};
        // The pointer is emptied before its address is handed out, as CreateInstance writes over
        // whatever is there without releasing it.
        settings_.Release();
        FakeSettings::CreateInstance(&settings_);
        provider_ = std::make_unique<CKvResProvider>();
        provider_->SetClearWaits({.settle_limit_ms = 50, .poll_ms = 5, .final_pause_ms = 1});
        c.arrange(*this);
        EXPECT_EQ(Initialize(), c.result) << c.what;
    }
    EXPECT_EQ(provider_->Initialize(nullptr, platform_), E_UNEXPECTED);
}

TEST_F(ResProviderTest, AFileThatFailsToReadLeavesTheIndexWithoutAMap) {
    // The cmdtree element is left out. An unreadable file is milder than a server that fails to
    // name one: the start-up succeeds and just the map is absent.
    WriteTree("Instrument.xml", "<file><cmds/></file>");
    ASSERT_EQ(Initialize(), S_OK);
    // Read again on first use, and missing again.
    EXPECT_EQ(provider_->GetCommandMap(2), nullptr);
    // The failure was not remembered, so a repaired file is picked up by the next request without
    // a new Initialize.
    WriteTree("Instrument.xml", kEmptyTree);
    EXPECT_NE(provider_->GetCommandMap(2), nullptr);
}

TEST_F(ResProviderTest, UnInitializeWithoutAPlatformIsUnexpected) {
    EXPECT_EQ(provider_->UnInitialize(), E_UNEXPECTED);
}
