// The trigger and synchronisation methods over the rack of the tests: the
// settings through the cards' and units' registers, each change stored in
// the configuration file, and the named configurations of the TS methods.
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>
#include <atomic>

#include "hardware_access/model/tests/names_of.h"
#include "hardware_access/service/tests/keldrin_fixture.h"
#include "platform/com/bstr.h"

namespace keldrin_test {
namespace {

constexpr ULONG kCard0 = 0x0000000F;
// The parts are card, link, unit and slot. Slot 15 stands for the card or unit itself, not for a
// module. Unit 3 of the rack is the first unit on card 1, hence 1, 0, 1, 15.
const ULONG kCardRegisters = stand_in::Addr(0, 0, 0, 15);
const ULONG kUnit1Registers = stand_in::Addr(0, 0, 1, 15);
const ULONG kUnit3Registers = stand_in::Addr(1, 0, 1, 15);
// The sync register is used at a card's address and the trigger register at a unit's, which is why
// the sync methods take card handles and the trigger methods unit handles.
constexpr ULONG kSyncRegister = 7;
constexpr ULONG kTriggerRegister = 15;

// A setting's setter and getter, called with the handle; a getter that
// writes nothing reads 5.
template <class I, class T>
std::function<HRESULT()> Writer(I* object, HRESULT (I::*set)(LONG, T), LONG handle, T value) {
    // Copies the raw pointer without counting a reference, so the interface held by the fixture
    // has to outlive the returned function.
    return [=] { return (object->*set)(handle, value); };
}
template <class I, class T>
std::function<LONG()> Reader(I* object, HRESULT (I::*get)(LONG, T*), LONG handle) {
    return [=] {
        T value = T(5);
        EXPECT_EQ((object->*get)(handle, &value), S_OK);
        // Widening keeps the sign: VARIANT_TRUE is -1 as a VARIANT_BOOL and stays -1 as a LONG, so
        // flags and enumerations fit one column of the table.
        return LONG(value);
    };
}

// Starts the service before each test and holds three interfaces of the same object. The register
// helpers go straight to the simulation, so a test can compare what a method reports with what the
// hardware holds.
class KeldrinTrigSyncTest : public KeldrinTest {
protected:
    void SetUp() override {
        KeldrinTest::SetUp();
        Start();
        // A fatal failure here keeps the test body from running, so the bodies may use the three
        // pointers unchecked.
        ASSERT_EQ(started_, S_OK);
        ts_ = As<IKeldrin3>();
        sync_ = As<IConfigSync>();
        trigger_ = As<IConfigTrigger>();
    }
    void TearDown() override {
        // Released before the base class tears down the object they point to.
        ts_ = nullptr;
        sync_ = nullptr;
        trigger_ = nullptr;
        KeldrinTest::TearDown();
    }
    std::string File() const {
        // Binary mode keeps the bytes as stored, so two readings compare exactly. A file that
        // cannot be opened reads as an empty string.
        std::ifstream in(root_ / "C" / "Quor" / "Velm" / "TrigSyncConfigurations.xml", std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }
    BYTE Register(ULONG address, ULONG reg) {
        BYTE value = 0;
        EXPECT_EQ(simulation_->GetRegister(address, reg, &value), S_OK);
        return value;
    }
    void SetRegister(ULONG address, ULONG reg, BYTE value) {
        // Ends only this helper when it fails. The calling test is marked as failed but carries
        // on.
        ASSERT_EQ(simulation_->SetRegister(address, reg, value), S_OK);
    }
    EConfigState State() {
        EConfigState state = NotConfigured;
        EXPECT_EQ(ts_->TSState(&state), S_OK);
        return state;
    }
    std::u16string Name() {
        BSTR name = nullptr;
        EXPECT_EQ(ts_->TSConfigName(&name), S_OK);
        // Having no name is expressed as an empty string, not as a null one. The text is copied
        // before the string is freed.
        EXPECT_NE(name, nullptr);
        std::u16string text(quor::com::bstr_view(name));
        SysFreeString(name);
        return text;
    }
    std::vector<std::u16string> List() {
        SAFEARRAY* list = nullptr;
        EXPECT_EQ(ts_->TSGetConfigurationList(&list), S_OK);
        EXPECT_NE(list, nullptr);
        return names_of(list);
    }
    VARIANT_BOOL ApplyToAll() {
        // 5 is neither of the two flag values, so an unwritten output shows up.
        VARIANT_BOOL all = 5;
        EXPECT_EQ(ts_->TSApplyToAllUnits(&all), S_OK);
        return all;
    }
    ELoadConfigResult Load(const char16_t* name, VARIANT_BOOL force) {
        ELoadConfigResult result = InvalidConfigurationNotLoaded;
        // A configuration that was not loaded is still S_OK. Only the result value tells the
        // outcome.
        EXPECT_EQ(ts_->TSLoadConfiguration(CComBSTR(name), force, &result), S_OK);
        return result;
    }

    CComPtr<IKeldrin3> ts_;
    CComPtr<IConfigSync> sync_;
    CComPtr<IConfigTrigger> trigger_;
};

TEST_F(KeldrinTrigSyncTest, ASetterWritesItsRegisterAndStoresTheCurrentSettings) {
    struct Case {
        const char* name;
        ULONG address;
        ULONG reg;
        // Chosen so that the changed bits stand out. From 0x00 the trigger input sets 0x40 alone,
        // and from 0xFF the link clears 0x04 alone. The sync source takes the two bits 0x18: from
        // 0xFF, BNC in leaves 0x08 of them and gives 0xEF, while internal clears both and gives
        // 0xE7.
        BYTE before;
        std::function<HRESULT()> set;
        BYTE after;
        std::function<LONG()> get;
        LONG read;
    };
    const auto unit = LONG(kUnit1);
    const auto card = LONG(kCard0);
    // Plain pointers, because the templates above deduce the interface from a pointer type and
    // would not match a CComPtr.
    IConfigTrigger* t = trigger_;
    IConfigSync* s = sync_;
    const Case cases[] = {
        {"trigger in, any non-zero is true", kUnit1Registers, kTriggerRegister, 0x00,
         Writer(t, &IConfigTrigger::SetBncTrigIn, unit, VARIANT_BOOL(1)), 0x40,
         Reader(t, &IConfigTrigger::GetBncTrigIn, unit), VARIANT_TRUE},
        {"trigger link off", kUnit1Registers, kTriggerRegister, 0xFF,
         Writer(t, &IConfigTrigger::SetBncTrigLink, unit, VARIANT_BOOL(VARIANT_FALSE)), 0xFB,
         Reader(t, &IConfigTrigger::GetBncTrigLink, unit), VARIANT_FALSE},
        {"input polarity falling", kUnit1Registers, kTriggerRegister, 0xFF,
         Writer(t, &IConfigTrigger::SelectBncTrigInPolarity, unit, PolarityFallingEdge), 0xF7,
         Reader(t, &IConfigTrigger::GetBncTrigInPolarity, unit), PolarityFallingEdge},
        {"DE9 output sync", kCardRegisters, kSyncRegister, 0x00,
         Writer(s, &IConfigSync::SetDE9OutSync, card, VARIANT_BOOL(VARIANT_TRUE)), 0x20,
         Reader(s, &IConfigSync::GetDE9OutSync, card), VARIANT_TRUE},
        {"source BNC in", kCardRegisters, kSyncRegister, 0xFF, Writer(s, &IConfigSync::SelectSyncSource, card, SyncBncIn),
         0xEF, Reader(s, &IConfigSync::GetSyncSource, card), SyncBncIn},
        {"a source outside its type is internal", kCardRegisters, kSyncRegister, 0xFF,
         Writer(s, &IConfigSync::SelectSyncSource, card, ESyncSource(7)), 0xE7, Reader(s, &IConfigSync::GetSyncSource, card),
         SyncInternal},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Gives every row a named configuration to lose: a successful setter turns the state into
        // CurrentConfiguration and empties the name. Adding the same name again is accepted.
        ASSERT_EQ(ts_->TSAddConfiguration(CComBSTR(u"Bench")), S_OK);
        ASSERT_EQ(State(), UserConfiguration);
        SetRegister(c.address, c.reg, c.before);
        // Read after the configuration was added, so only the setter's own save can make the file
        // differ.
        const std::string stored = File();
        EXPECT_EQ(c.set(), S_OK);
        EXPECT_EQ(Register(c.address, c.reg), c.after);
        EXPECT_EQ(c.get(), c.read);
        EXPECT_NE(File(), stored);
        EXPECT_EQ(State(), CurrentConfiguration);
        EXPECT_EQ(Name(), u"");
    }
}

TEST_F(KeldrinTrigSyncTest, RefusedCallsChangeAndMarkNothingAndNameTheirInterface) {
    ASSERT_EQ(ts_->TSAddConfiguration(CComBSTR(u"Bench")), S_OK);
    // Set after Bench was stored, so a load of Bench that went ahead despite its null result could
    // show as a changed register. 0xA5 has set and clear bits in both halves, so stray writes of
    // either kind can be noticed.
    SetRegister(kUnit1Registers, kTriggerRegister, 0xA5);
    const std::string stored = File();
    struct Case {
        const char* name;
        std::function<HRESULT()> call;
        HRESULT expected;
        const IID* iid;
    };
    VARIANT_BOOL flag = 5;
    // Trigger values outside their type are refused, unlike the sync source, which falls back to
    // internal. The name with the character 0x01 is refused because XML cannot hold it.
    const Case cases[] = {
        {"line outside its type", [&] { return trigger_->SelectBncTrigOutLine(LONG(kUnit1), ETrigLine(2)); },
         E_UNEXPECTED, &IConfigTrigger::iid},
        {"polarity outside its type", [&] { return trigger_->SelectBncTrigOutPolarity(LONG(kUnit1), ETrigPolarity(-1)); },
         E_UNEXPECTED, &IConfigTrigger::iid},
        {"a module's handle for a unit", [&] { return trigger_->SetBncTrigOut(LONG(kModule11), VARIANT_TRUE); },
         E_HANDLE, &IConfigTrigger::iid},
        {"a unit's handle for a card", [&] { return sync_->SetInternalSync(LONG(kUnit1), VARIANT_TRUE); }, E_HANDLE,
         &IConfigSync::iid},
        {"a unit's handle read as a card", [&] { ESyncSource s{}; return sync_->GetSyncSource(LONG(kUnit1), &s); },
         E_HANDLE, &IConfigSync::iid},
        {"the card's slot byte changed", [&] { return sync_->GetBncOutSync(LONG(kCard0 - 1), &flag); }, E_HANDLE,
         &IConfigSync::iid},
        {"a null output", [&] { return trigger_->GetBncTrigOut(LONG(kUnit1), nullptr); }, E_POINTER,
         &IConfigTrigger::iid},
        {"a null state", [&] { return ts_->TSState(nullptr); }, E_POINTER, &IKeldrin3::iid},
        {"a null list", [&] { return ts_->TSGetConfigurationList(nullptr); }, E_POINTER, &IKeldrin3::iid},
        {"a null load result", [&] { return ts_->TSLoadConfiguration(CComBSTR(u"Bench"), VARIANT_TRUE, nullptr); },
         E_POINTER, &IKeldrin3::iid},
        {"a name the file cannot hold, through the dual interface",
         [&] { return As<IKeldrinDispatch>()->TSAddConfiguration(CComBSTR(u"a\x01")); }, E_INVALIDARG,
         &IKeldrin3::iid},
    };
    // No row may change anything, so all of them are compared with the one register value, file
    // text and name taken before the loop.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.call(), c.expected);
        EXPECT_EQ(TakeError().guid, *c.iid);
        EXPECT_EQ(Register(kUnit1Registers, kTriggerRegister), 0xA5);
        EXPECT_EQ(File(), stored);
        EXPECT_EQ(State(), UserConfiguration);
        EXPECT_EQ(Name(), u"Bench");
    }
}

TEST_F(KeldrinTrigSyncTest, AFailedSaveIsTheSettersResultThoughTheRegisterIsWritten) {
    const auto file = root_ / "C" / "Quor" / "Velm" / "TrigSyncConfigurations.xml";
    // The file already exists after start-up. A directory put in its place under the same name
    // makes the save fail, whatever rights the test runs with.
    ASSERT_TRUE(std::filesystem::remove(file));
    std::filesystem::create_directory(file);
    SetRegister(kUnit1Registers, kTriggerRegister, 0x00);
    const HRESULT set = trigger_->SetBncTrigIn(LONG(kUnit1), VARIANT_TRUE);
    EXPECT_TRUE(FAILED(set)) << std::hex << set;
    // The document's own error information travels.
    EXPECT_FALSE(TakeError().description.empty());
    // The register is written first and not put back when the save fails, so a caller who gets an
    // error has to expect the new setting in the hardware.
    EXPECT_EQ(Register(kUnit1Registers, kTriggerRegister), 0x40);
}

TEST_F(KeldrinTrigSyncTest, NamedConfigurationsAreAddedListedAndLoadedWithForceOnlyOnTrue) {
    EXPECT_TRUE(List().empty());
    // A null name is the empty one, which names no configuration to add.
    EXPECT_EQ(ts_->TSAddConfiguration(nullptr), S_OK);
    EXPECT_TRUE(List().empty());
    ASSERT_EQ(ts_->TSAddConfiguration(CComBSTR(u"Bench")), S_OK);
    EXPECT_EQ(State(), UserConfiguration);
    EXPECT_EQ(Name(), u"Bench");
    EXPECT_EQ(List(), std::vector<std::u16string>{u"Bench"});

    // Saved without the apply-to-all flag, it is a configuration per unit.
    ASSERT_EQ(trigger_->SetBncTrigIn(LONG(kUnit1), VARIANT_FALSE), S_OK);
    // Force needs exactly VARIANT_TRUE, which is -1. A 1 counts as not forced here, although
    // SetBncTrigIn takes any non-zero value as true.
    EXPECT_EQ(Load(u"Bench", 1), ApplicableConfigurationNotLoaded);
    EXPECT_EQ(Load(u"Bench", VARIANT_FALSE), ApplicableConfigurationNotLoaded);
    EXPECT_EQ(Name(), u"");
    EXPECT_EQ(Load(u"Bench", VARIANT_TRUE), ValidConfigurationLoaded);
    EXPECT_EQ(Name(), u"Bench");
    EXPECT_EQ(Load(u"Elsewhere", VARIANT_TRUE), InvalidConfigurationNotLoaded);

    ASSERT_EQ(ts_->TSRemoveConfiguration(CComBSTR(u"Bench")), S_OK);
    EXPECT_TRUE(List().empty());
    // Removing the configuration in use leaves the default state, which the reset and the
    // acknowledgement below keep.
    EXPECT_EQ(State(), DefaultConfiguration);
    ASSERT_EQ(ts_->TSResetToFactorySettings(), S_OK);
    ASSERT_EQ(ts_->TSAcknowledgeInvalidState(), S_OK);
    EXPECT_EQ(State(), DefaultConfiguration);
}

TEST_F(KeldrinTrigSyncTest, OneUnitsTriggerSettingsServeAllUntilTheFlagIsCleared) {
    SetRegister(kUnit1Registers, kTriggerRegister, 0xC4);
    SetRegister(kUnit3Registers, kTriggerRegister, 0x00);
    ASSERT_EQ(ts_->TSApplyToAllUnitsBasedOnUnit(VARIANT_TRUE, LONG(kUnit1)), S_OK);
    EXPECT_EQ(ApplyToAll(), VARIANT_TRUE);
    // Unit 3 sits on the other card, so the copy reaches beyond the card of the unit it is based
    // on.
    EXPECT_EQ(Register(kUnit3Registers, kTriggerRegister), 0xC4);
    ASSERT_EQ(ts_->TSAddConfiguration(CComBSTR(u"All")), S_OK);
    // One set for every unit loads without force.
    EXPECT_EQ(Load(u"All", 1), ValidConfigurationLoaded);
    EXPECT_EQ(ts_->TSApplyToAllUnitsBasedOnUnit(VARIANT_TRUE, LONG(kModule11)), E_HANDLE);
    EXPECT_EQ(TakeError().guid, IKeldrin3::iid);

    // Cleared, the unit handle is not looked at: only the flag and the mark.
    SetRegister(kUnit3Registers, kTriggerRegister, 0x01);
    ASSERT_EQ(ts_->TSApplyToAllUnitsBasedOnUnit(VARIANT_FALSE, 0x7777), S_OK);
    EXPECT_EQ(ApplyToAll(), VARIANT_FALSE);
    EXPECT_EQ(State(), CurrentConfiguration);
    EXPECT_EQ(Name(), u"");
    EXPECT_EQ(Register(kUnit1Registers, kTriggerRegister), 0xC4);
    EXPECT_EQ(Register(kUnit3Registers, kTriggerRegister), 0x01);
}

// Calls from several threads are served one after the other: every
// configuration added is listed, and the file holds them all.
TEST_F(KeldrinTrigSyncTest, CallsOfSeveralThreadsDoNotInterleaveInTheStore) {
    constexpr int kThreads = 4;
    constexpr int kEach = 10;
    std::vector<std::thread> threads;
    // Atomic, since all the threads count into it. The checks are made on the main thread after
    // the join.
    std::atomic<int> failures{0};
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            // Each thread has to enter COM itself before its calls and leave it once at the end.
            CoInitializeEx(nullptr, COINIT_MULTITHREADED);
            for (int i = 0; i < kEach; ++i) {
                // Gives T0-0 to T3-9, 40 different names, so none replaces another and the count
                // at the end is exact. One digit for each part works only while both constants
                // stay at 10 or below.
                const std::u16string name = u"T" + std::u16string(1, char16_t(u'0' + t)) + u"-" +
                                            std::u16string(1, char16_t(u'0' + i));
                if (FAILED(ts_->TSAddConfiguration(CComBSTR(name.c_str())))) ++failures;
                // Stores the current settings between the adding and the listing, so two kinds of
                // write compete for the same file.
                if (FAILED(trigger_->SetBncTrigOut(LONG(kUnit1), VARIANT_BOOL(i % 2 ? VARIANT_TRUE : 0)))) ++failures;
                SAFEARRAY* list = nullptr;
                if (FAILED(ts_->TSGetConfigurationList(&list))) ++failures;
                SafeArrayDestroy(list);
            }
            CoUninitialize();
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(List().size(), size_t(kThreads * kEach));
    // The old pointers have to go before Stop. The new instance knows only what it reads from the
    // file, so the second count of 40 checks the disk and not the memory.
    ts_ = nullptr;
    sync_ = nullptr;
    trigger_ = nullptr;
    Stop();
    Start();
    ASSERT_EQ(started_, S_OK);
    ts_ = As<IKeldrin3>();
    EXPECT_EQ(List().size(), size_t(kThreads * kEach)) << "as the file holds them";
}

TEST_F(KeldrinTrigSyncTest, TheDualInterfaceCarriesTheStateByItsDispid) {
    ASSERT_EQ(ts_->TSAddConfiguration(CComBSTR(u"Bench")), S_OK);
    auto dual = As<IKeldrinDispatch>();
    DISPPARAMS none{nullptr, nullptr, 0, 0};
    CComVariant state;
    // 0x516 is TSState and 0x519 below is TSConfigName, both read as properties. The enumeration
    // arrives as a VT_I4 and the name as a VT_BSTR, which the CComVariant frees.
    ASSERT_EQ(dual->Invoke(0x516, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, &state, nullptr, nullptr), S_OK);
    ASSERT_EQ(state.vt, VT_I4);
    EXPECT_EQ(state.lVal, UserConfiguration);
    CComVariant name;
    ASSERT_EQ(dual->Invoke(0x519, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, &name, nullptr, nullptr), S_OK);
    ASSERT_EQ(name.vt, VT_BSTR);
    EXPECT_EQ(quor::com::bstr_view(name.bstrVal), u"Bench");
}

}  // namespace
}  // namespace keldrin_test
