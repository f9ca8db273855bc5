// The trigger and synchronisation configurations over a chassis of the
// test's own, with the file in a temporary machine root: first start,
// restarts, per-unit loads, names, damaged files and the registry value.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "hardware_access/model/ha_system.h"
#include "hardware_access/model/tests/fake_chassis.h"
#include "hardware_access/model/tests/names_of.h"
#include "hardware_access/model/trig_sync_config_store.h"
#include "hardware_access/service/return_to_local_button_interrupt.h"
#include "platform/com/bstr.h"
#include "platform/win/registry.h"
#include "platform/win/tests/temp_root.h"

using namespace CindralLib;
using fake::raised;

namespace {

// One code covers a ConfigPath that is missing, of the wrong type or too long; the last test
// expects it from each case.
constexpr HRESULT kNoRegistryKey = HRESULT(0xC0049002);
// The handles repeat the chassis positions used in SetUp: 0x10F carries unit 1 above the low digit
// F, which is 15, just as at(0, 0, 1, 15) does. 0x30F would be a third unit, which this chassis
// does not have.
constexpr ULONG kCard = 0x0000000F;
constexpr ULONG kUnitA = 0x0000010F;
constexpr ULONG kUnitB = 0x0000020F;

// One card and two units, carrying the serials A1 and B2, stay alive for a whole test while stores
// come and go over them. The settings therefore outlive a store, and a test can tell what a new
// store applied from what was already there.
class StoreTest : public quor::win::testing::TempRootTest {
protected:
    // The base runs first because root_ is used below. The registry value and the installation
    // folder must also exist before a test opens a store, since the constructor reads the one and
    // puts its file under the other.
    void SetUp() override {
        TempRootTest::SetUp();
        CHaUnit::SetButtonSinkMaker(&CReturnToLocalButtonInterrupt::Create);
        set_config_path("C:\\Quor");
        std::filesystem::create_directories(root_ / "C" / "Quor");  // the installation's folder
        chassis_.at(0, 0, 0, 15).scan.id = 0x4001;
        chassis_.at(0, 0, 1, 15).identity = fake::Chassis::identity(0x4000, "A1");
        chassis_.at(0, 0, 2, 15).identity = fake::Chassis::identity(0x4000, "B2");
        chassis_.at(0, 0, 1, 14);
        chassis_.at(0, 0, 2, 14);
        // The system needs its hardware object before it can list what the chassis holds, and the
        // list before it can initialise units; the handles resolve only after that.
        system_.SetHardwareObject(chassis_.platform());
        system_.BuildInfoList();
        system_.InitializeUnits();
    }
    // The type is a parameter so that a test can store a value that is not text. The size passed
    // counts the terminating zero, as the registry expects for strings. A failed ASSERT leaves
    // this helper but not the calling test.
    void set_config_path(const std::string& value, DWORD type = REG_SZ) {
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\QUOR\\Shell\\1.0", 0, nullptr, 0, KEY_ALL_ACCESS,
                                  nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        ASSERT_EQ(RegSetValueExA(key, "ConfigPath", 0, type, reinterpret_cast<const BYTE*>(value.c_str()),
                                 DWORD(value.size() + 1)),
                  ERROR_SUCCESS);
        RegCloseKey(key);
    }
    // Constructing a store is the whole of a start: it finds the path, reads or creates the file
    // and applies settings. Opening a second one over the same system therefore plays a restart.
    std::unique_ptr<CTrigSyncConfigStore> open() { return std::make_unique<CTrigSyncConfigStore>(&system_); }
    // The same place as C:\Quor\Velm in the store's own terms, with the drive letter turned into a
    // folder of the temporary root.
    std::filesystem::path file() const { return root_ / "C" / "Quor" / "Velm" / "TrigSyncConfigurations.xml"; }
    // Binary mode keeps line ends as they are, so two readings can be compared byte for byte. A
    // file that cannot be opened reads as an empty string.
    static std::string read(const std::filesystem::path& path) {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }
    // Replaces the whole file. The stream is a temporary, so the text is flushed and closed by the
    // end of the statement, before a store can open it.
    void write(const std::string& text) {
        std::filesystem::create_directories(file().parent_path());
        std::ofstream(file(), std::ios::binary) << text;
    }
    // The pointer is dereferenced unchecked, so the handle must belong to a unit that SetUp
    // created.
    CHaUnit& unit(ULONG h) { return *system_.GetUnit(h); }
    CHaCard& card() { return *system_.GetCard(kCard); }
    // The caller owns the returned BSTR, so the text is copied before the string is freed.
    std::u16string name_of(const CTrigSyncConfigStore& store) {
        BSTR name = store.GetConfigName();
        std::u16string result(quor::com::bstr_view(name));
        SysFreeString(name);
        return result;
    }
    // Settings away from the factory ones, as a user would make them.
    void change_settings() {
        card().SetInternalSync(false);
        card().SetBncOutSync(true);
        card().SelectSyncSource(SyncBncIn);
        // Unit B is left alone, so a change seen there must have come from a store.
        unit(kUnitA).SetBncTrigIn(true);
        unit(kUnitA).SelectBncTrigOutLine(TrigA);
    }
    // Looks at the settings that change_settings touches, plus the DE9 output and unit B's output
    // line. TrigB is the factory line, which is why the change above picks TrigA.
    bool factory_settings() {
        return card().GetInternalSync() && !card().GetBncOutSync() && !card().GetDE9OutSync() &&
               card().GetSyncSource() == SyncInternal && !unit(kUnitA).GetBncTrigIn() &&
               unit(kUnitA).GetBncTrigOutLine() == TrigB && unit(kUnitB).GetBncTrigOutLine() == TrigB;
    }

    // Declared before system_ so that it is destroyed after it; the system holds the platform this
    // chassis supplies.
    fake::Chassis chassis_;
    CHaSystem system_;
};

TEST_F(StoreTest, AFirstStartCreatesAFileOfTheRootAloneAndAppliesTheFactorySettings) {
    // Changed before the store exists, so the factory settings seen below must be the
    // constructor's work.
    change_settings();
    auto store = open();
    EXPECT_EQ(store->GetState(), DefaultConfiguration);
    EXPECT_EQ(name_of(*store), u"");
    EXPECT_FALSE(store->GetApplyToAllUnits());
    EXPECT_TRUE(factory_settings());
    const std::string text = read(file());
    EXPECT_NE(text.find("<TSConfigurations"), std::string::npos) << text;
    // The trailing space matters: it matches a Configuration element followed by an attribute, but
    // not the root's name, where an s comes next.
    EXPECT_EQ(text.find("Configuration "), std::string::npos) << text;
    EXPECT_EQ(text.find("InitialConfigurationName"), std::string::npos) << text;
    EXPECT_EQ(store->GetPath(), "C:\\Quor\\Velm\\TrigSyncConfigurations.xml");
}

TEST_F(StoreTest, ARestartAppliesTheCurrentSettingsOnlyWhenTheyServeAllUnits) {
    {
        auto store = open();
        change_settings();
        // Copies unit A's trigger settings to unit B and saves the current settings as the
        // configuration with the empty name, which the file also records as the initial one.
        store->SetApplyToAllUnitsBasedOnUnit(true, kUnitA);
        EXPECT_TRUE(unit(kUnitB).GetBncTrigIn());
        EXPECT_EQ(store->GetState(), CurrentConfiguration);
        const std::string text = read(file());
        EXPECT_NE(text.find("ConfigName=\"\""), std::string::npos) << text;
        EXPECT_NE(text.find("<InitialConfigurationName"), std::string::npos) << text;
    }
    // Disturbs a unit and the card so that the next store has something to restore.
    unit(kUnitB).SetBncTrigIn(false);
    card().SetInternalSync(true);
    {
        auto store = open();
        EXPECT_EQ(store->GetState(), CurrentConfiguration);
        EXPECT_TRUE(store->GetApplyToAllUnits());
        EXPECT_TRUE(unit(kUnitB).GetBncTrigIn());
        EXPECT_FALSE(card().GetInternalSync());
        EXPECT_EQ(card().GetSyncSource(), SyncBncIn);

        // The unnamed configuration is now per unit. A restart does not apply such a configuration
        // by itself: it reports it as applicable and leaves the factory settings in force.
        store->SetApplyToAllUnitsBasedOnUnit(false, kUnitA);
    }
    auto store = open();
    EXPECT_EQ(store->GetState(), ApplicableUserConfiguration);
    EXPECT_EQ(name_of(*store), u"");
    EXPECT_TRUE(factory_settings());
}

TEST_F(StoreTest, AForcedPerUnitLoadAddsOneUnnamedUnitAndRefusesTwo) {
    auto store = open();
    change_settings();
    store->AddConfiguration(CComBSTR(u"Bench"));
    EXPECT_EQ(store->GetState(), UserConfiguration);
    // Back to factory settings, so that a load of Bench shows in the hardware.
    store->ResetToFactorySettings();
    ASSERT_TRUE(factory_settings());

    // Without the force flag a per-unit configuration is reported but not applied.
    EXPECT_EQ(store->LoadConfiguration(CComBSTR(u"Bench"), false), ApplicableConfigurationNotLoaded);
    EXPECT_TRUE(factory_settings());
    EXPECT_EQ(store->LoadConfiguration(CComBSTR(u"Nowhere"), true), InvalidConfigurationNotLoaded);
    EXPECT_EQ(store->LoadConfiguration(nullptr, true), InvalidConfigurationNotLoaded);

    // A unit the configuration does not name: factory settings and an entry of its own.
    unit(kUnitB).SetSerialNumber(CComBSTR(u"C3"));
    // Set so that the false expected below shows unit B was reset, rather than never touched.
    unit(kUnitB).SetBncTrigIn(true);
    EXPECT_EQ(store->LoadConfiguration(CComBSTR(u"Bench"), true), ValidConfigurationLoaded);
    EXPECT_EQ(store->GetState(), UserConfiguration);
    EXPECT_EQ(name_of(*store), u"Bench");
    EXPECT_TRUE(unit(kUnitA).GetBncTrigIn());
    EXPECT_FALSE(unit(kUnitB).GetBncTrigIn());
    EXPECT_FALSE(card().GetInternalSync());
    EXPECT_NE(read(file()).find("UnitSerialNumber=\"C3\""), std::string::npos);

    // Bench now knows A1, B2 and C3, so both D4 and E5 are strangers. One unknown unit is given an
    // entry; two make the load fail.
    unit(kUnitA).SetSerialNumber(CComBSTR(u"D4"));
    unit(kUnitB).SetSerialNumber(CComBSTR(u"E5"));
    EXPECT_EQ(raised([&] { store->LoadConfiguration(CComBSTR(u"Bench"), true); }), E_UNEXPECTED);
}

TEST_F(StoreTest, SerialNumbersCountUpToTheirFirstZero) {
    auto store = open();
    // The explicit length of 4 keeps the zero and the x behind it in the string. The file must
    // hold just A1, and the later serial with y behind the zero must still match that entry.
    unit(kUnitA).SetSerialNumber(CComBSTR(4, u"A1\0x"));
    unit(kUnitA).SetBncTrigIn(true);
    store->AddConfiguration(CComBSTR(u"Zeros"));
    const std::string text = read(file());
    EXPECT_NE(text.find("UnitSerialNumber=\"A1\""), std::string::npos) << text;
    store->ResetToFactorySettings();
    unit(kUnitA).SetSerialNumber(CComBSTR(4, u"A1\0y"));
    EXPECT_EQ(store->LoadConfiguration(CComBSTR(u"Zeros"), true), ValidConfigurationLoaded);
    EXPECT_TRUE(unit(kUnitA).GetBncTrigIn());
}

TEST_F(StoreTest, NamesAreValuesAndThoseTheFileCannotHoldAreRefusedFirst) {
    // Quotes and brackets would break a query pasted together from the name, and the markup
    // characters need escaping. An XML parser also turns a raw tab or line feed in an attribute
    // into a space, so those must be written as character references.
    const std::u16string odd = u"a\"]['b' or 1=1 <&>\tx\ny";
    {
        auto store = open();
        store->AddConfiguration(CComBSTR(u"First"));
        store->AddConfiguration(CComBSTR(odd));
        store->AddConfiguration(CComBSTR(u"First"));  // replaced, and moved to the end
        store->AddConfiguration(CComBSTR(u""));       // changes nothing
        EXPECT_EQ(name_of(*store), u"First");
        EXPECT_EQ(names_of(store->GetConfigurationList()), (std::vector<std::u16string>{odd, u"First"}));

        const std::string before = read(file());
        // A control character, a lone surrogate and U+FFFF are not XML characters, and a raw
        // carriage return would read back as a line feed. The name with a zero needs its length of
        // 5, or the literal would end at nul.
        for (const std::u16string& bad : {std::u16string(u"a\x01"), std::u16string(u"cr\r"), std::u16string(u"\xD800x"),
                                         std::u16string(u"nul\0z", 5), std::u16string(u"\xFFFF")}) {
            EXPECT_EQ(raised([&] { store->AddConfiguration(CComBSTR(bad)); }), E_INVALIDARG);
            EXPECT_EQ(raised([&] { store->RemoveConfiguration(CComBSTR(bad)); }), E_INVALIDARG);
            EXPECT_EQ(raised([&] { store->LoadConfiguration(CComBSTR(bad), true); }), E_INVALIDARG);
        }
        // Refusal comes before any change: neither the file nor the current name has moved.
        EXPECT_EQ(read(file()), before);
        EXPECT_EQ(name_of(*store), u"First");
        // Loading makes this the current name, so the restart below must find it, while the order
        // of the list stays as it was.
        EXPECT_EQ(store->LoadConfiguration(CComBSTR(odd), true), ValidConfigurationLoaded);
    }
    auto store = open();
    EXPECT_EQ(name_of(*store), odd);
    EXPECT_EQ(store->GetState(), ApplicableUserConfiguration);
    EXPECT_EQ(names_of(store->GetConfigurationList()), (std::vector<std::u16string>{odd, u"First"}));
}

TEST_F(StoreTest, WithoutAFileTheStoreKeepsItsStatesButCannotListOrLoad) {
    set_config_path("C:\\Missing\\Deeper");  // only the last folder is ever created
    auto store = open();
    EXPECT_FALSE(std::filesystem::exists(root_ / "C" / "Missing"));
    EXPECT_EQ(store->GetState(), DefaultConfiguration);
    EXPECT_EQ(raised([&] { store->GetConfigurationList(); }), E_POINTER);
    EXPECT_EQ(raised([&] { store->LoadConfiguration(CComBSTR(u"Any"), true); }), E_POINTER);
    store->MarkSettingsChanged();
    EXPECT_EQ(store->GetState(), CurrentConfiguration);
    // An unknown unit is refused before the flag changes.
    EXPECT_EQ(raised([&] { store->SetApplyToAllUnitsBasedOnUnit(true, 0x0000030F); }), E_HANDLE);
    EXPECT_FALSE(store->GetApplyToAllUnits());
    // Here the flag is set before the missing file is needed, so it stays true although the call
    // fails.
    EXPECT_EQ(raised([&] { store->SetApplyToAllUnitsBasedOnUnit(true, kUnitA); }), E_POINTER);
    EXPECT_TRUE(store->GetApplyToAllUnits());
    store->ResetToFactorySettings();
    EXPECT_EQ(store->GetState(), DefaultConfiguration);
    EXPECT_TRUE(factory_settings());
}

TEST_F(StoreTest, ANameOfBlanksReadsBackAsItWasWritten) {
    // The first store is gone by the end of this statement, so the name below comes from the file.
    // Text made of blanks alone is easily dropped by an XML parser, hence the check.
    open()->AddConfiguration(CComBSTR(u" \t "));
    EXPECT_EQ(name_of(*open()), u" \t ");
}

TEST_F(StoreTest, RemovingTheCurrentConfigurationRestoresTheFactorySettingsFirst) {
    auto store = open();
    change_settings();
    store->AddConfiguration(CComBSTR(u"Mine"));
    store->AcknowledgeInvalidState();  // not in an invalid state: nothing happens
    EXPECT_EQ(store->GetState(), UserConfiguration);
    // Removing a name that is not current leaves both state and hardware alone.
    store->RemoveConfiguration(CComBSTR(u"Other"));
    EXPECT_EQ(store->GetState(), UserConfiguration);
    EXPECT_FALSE(factory_settings());
    store->RemoveConfiguration(CComBSTR(u"Mine"));
    EXPECT_EQ(store->GetState(), DefaultConfiguration);
    EXPECT_TRUE(factory_settings());
    EXPECT_TRUE(names_of(store->GetConfigurationList()).empty());
}

TEST_F(StoreTest, TextsAreReadExactlyAndUnknownOnesLeaveTheSetting) {
    // Booleans count as true only when spelled TRUE, so the lower-case true turns internal sync
    // off. An unknown source, polarity or line name is skipped instead, and the setting keeps its
    // value.
    write("<TSConfigurations><Configuration ConfigName=\"\" ApplyToAllUnits=\"TRUE\"><SyncConfiguration>"
          "<SyncInternal>true</SyncInternal><SyncBncOut>TRUE</SyncBncOut><SyncDE9Out>FALSE</SyncDE9Out>"
          "<SyncSource>SyncSomewhere</SyncSource></SyncConfiguration><TrigConfiguration><BncTrigIn>TRUE</BncTrigIn>"
          "<BncTrigOut>x</BncTrigOut><BncTrigInPolarity>PolarityFallingEdge</BncTrigInPolarity>"
          "<BncTrigOutPolarity>falling</BncTrigOutPolarity><BncTrigInLine>TrigB</BncTrigInLine>"
          "<BncTrigOutLine>TrigC</BncTrigOutLine><BncTrigLink>TRUE</BncTrigLink></TrigConfiguration>"
          "</Configuration><InitialConfigurationName></InitialConfigurationName></TSConfigurations>");
    // These three are set beforehand because the file gives unknown texts for them; they must
    // survive the start.
    card().SelectSyncSource(SyncDE9In);
    unit(kUnitB).SelectBncTrigOutLine(TrigA);
    unit(kUnitB).SelectBncTrigOutPolarity(PolarityFallingEdge);
    auto store = open();
    EXPECT_EQ(store->GetState(), CurrentConfiguration);
    EXPECT_FALSE(card().GetInternalSync());
    EXPECT_TRUE(card().GetBncOutSync());
    EXPECT_EQ(card().GetSyncSource(), SyncDE9In);
    EXPECT_TRUE(unit(kUnitB).GetBncTrigIn());
    EXPECT_FALSE(unit(kUnitB).GetBncTrigOut());
    EXPECT_EQ(unit(kUnitB).GetBncTrigInPolarity(), PolarityFallingEdge);
    EXPECT_EQ(unit(kUnitB).GetBncTrigOutPolarity(), PolarityFallingEdge);
    EXPECT_EQ(unit(kUnitB).GetBncTrigInLine(), TrigB);
    EXPECT_EQ(unit(kUnitB).GetBncTrigOutLine(), TrigA);
    EXPECT_TRUE(unit(kUnitB).GetBncTrigLink());
}

TEST_F(StoreTest, AFileThatDoesNotLoadIsKeptAsideBeforeTheNewOneIsWritten) {
    write("<TSConfigurations><Configuration ConfigName=\"Lost");
    // The temporary store does its work in the constructor: it moves the broken file aside and
    // writes a new one.
    open();
    EXPECT_EQ(read(file().string() + ".damaged"), "<TSConfigurations><Configuration ConfigName=\"Lost");
    write("not xml");
    auto store = open();
    // The second damaged file gets a numbered name of its own, since .damaged is already taken.
    EXPECT_EQ(read(file().string() + ".damaged2"), "not xml");
    EXPECT_EQ(store->GetState(), DefaultConfiguration);
    EXPECT_EQ(read(file()).find("Lost"), std::string::npos);
}

TEST_F(StoreTest, AConfigurationMissingASettingFailsTheStore) {
    // Well-formed, but most settings have no element at all. Unlike an unknown text, which is
    // skipped, a missing element makes the constructor fail.
    write("<TSConfigurations><Configuration ConfigName=\"\" ApplyToAllUnits=\"TRUE\"><SyncConfiguration>"
          "<SyncInternal>TRUE</SyncInternal></SyncConfiguration></Configuration></TSConfigurations>");
    EXPECT_EQ(raised([&] { open(); }), E_POINTER);
}

TEST_F(StoreTest, AConfigPathMissingNotTextOrTooLongFailsTheStore) {
    // A trailing backslash is not doubled in the resulting path.
    set_config_path("C:\\Quor\\");
    EXPECT_EQ(open()->GetPath(), "C:\\Quor\\Velm\\TrigSyncConfigurations.xml");

    // The bytes are readable text, but the type alone is enough for refusal.
    set_config_path("1", REG_BINARY);
    EXPECT_EQ(raised([&] { open(); }), kNoRegistryKey);
    set_config_path("C:\\" + std::string(257, 'x'));  // 260 bytes
    EXPECT_EQ(raised([&] { open(); }), kNoRegistryKey);
    // The folder has 3 + 225 = 228 characters and \Velm\TrigSyncConfigurations.xml adds 32, giving
    // 260, which leaves no room for the ending zero within MAX_PATH.
    set_config_path("C:\\" + std::string(225, 'x'));  // fits, but the file's path does not
    EXPECT_EQ(raised([&] { open(); }), kNoRegistryKey);
    // One character fewer gives 227 + 32 = 259, which fits with its zero. The folder does not
    // exist, but that does not make the constructor fail.
    set_config_path("C:\\" + std::string(224, 'x'));
    EXPECT_EQ(raised([&] { open(); }), S_OK);

    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\QUOR\\Shell\\1.0", 0, KEY_ALL_ACCESS, &key), ERROR_SUCCESS);
    RegDeleteValueA(key, "ConfigPath");
    RegCloseKey(key);
    EXPECT_EQ(raised([&] { open(); }), kNoRegistryKey);
}

}  // namespace
