// Power budgets: the calls into the power manager, the module power budget
// file and the older modules' reservations at the first scan.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "hardware_access/model/ha_system.h"
#include "hardware_access/model/tests/fake_chassis.h"
#include "hardware_access/model/tests/fake_power_manager.h"
#include "hardware_access/model/tests/stand_in.h"
#include "platform/com/errorinfo.h"
#include "platform/win/registry.h"

using namespace CindralLib;
using fake::raised;

namespace {

// The literal has its top bit set, so it is unsigned and needs the cast to the signed HRESULT. The
// same bit makes FAILED true for it.
constexpr HRESULT kNoPower = static_cast<HRESULT>(0xC0049001);
constexpr HRESULT kNoFileKey = static_cast<HRESULT>(0xC0049002);

// The portable chassis: four modules, of which three of listed identities
// (0x2001 twice) and one unlisted.
const char kPortable[] = R"(
  <entry address="0.0.0.15" id="0x1335" serial="CARD-0"/>
  <entry address="0.0.1.15" id="0x1337" serial="UNIT-1"/>
  <entry address="0.0.1.14"/>
  <entry address="0.0.1.1" id="0x2001" serial="MOD-11"/>
  <entry address="0.0.1.2" id="0x2002" serial="MOD-12"/>
  <entry address="0.0.2.15" id="0x1336" serial="UNIT-2"/>
  <entry address="0.0.2.14"/>
  <entry address="0.0.2.1" id="0x2001" serial="MOD-21"/>
  <entry address="0.0.2.3" id="0x2003" serial="MOD-23"/>)";

// Identities are read as hexadecimal with or without the 0x prefix, so the first entry is 0x2001,
// which the power manager's log shows as 8193, and the second is 0x2002, shown as 8194. The second
// sits in a Group to show that nesting does not hide it. 0x2003 is left out on purpose for the
// tests of unlisted modules.
const char kBudget[] = R"(<Budget><Modules>
  <Module><Id>2001</Id><Min_plus_3_3>10</Min_plus_3_3><Min_plus_5>20</Min_plus_5>
          <Min_plus_12>30</Min_plus_12><Min_minus_12>40</Min_minus_12></Module>
  <Group><Module><Id>0x2002</Id><Min_plus_3_3>1</Min_plus_3_3><Min_plus_5>2</Min_plus_5>
          <Min_plus_12>3</Min_plus_12><Min_minus_12>4</Min_minus_12></Module></Group>
</Modules></Budget>)";

// An empty _bstr_t can convert to a null pointer, from which a u16string must not be built, so
// null becomes the empty string.
std::u16string Text(const _bstr_t& text) {
    const OLECHAR* chars = text;
    return chars ? std::u16string(chars) : std::u16string();
}

// The values are pasted in as raw text, without escaping or checks, which lets the tests write
// currents that are malformed or out of range.
std::string Entry(const char* id, const char* v3 = "1", const char* v5 = "2", const char* v12p = "3",
                  const char* v12n = "4") {
    return std::string("<Module><Id>") + id + "</Id><Min_plus_3_3>" + v3 + "</Min_plus_3_3><Min_plus_5>" + v5 +
           "</Min_plus_5><Min_plus_12>" + v12p + "</Min_plus_12><Min_minus_12>" + v12n + "</Min_minus_12></Module>";
}

class EnergyTest : public stand_in::StandInTest {
protected:
    void SetUp() override {
        StandInTest::SetUp();
        ASSERT_EQ(fake::PowerManager::CreateInstance(&manager_), S_OK);
        SetConfigPath("C:\\Quor\\Hardware\\");
        WriteBudget(kBudget);
    }
    // system_ is a member and is destroyed only after TearDown has run, so its references to the
    // platform and the manager are dropped by hand before the base class takes its environment
    // down.
    void TearDown() override {
        system_.SetHardwareObject(nullptr);
        system_.SetPowerManager(nullptr);
        manager_ = nullptr;
        StandInTest::TearDown();
    }
    static std::string Modules(const std::string& entries) { return "<Budget><Modules>" + entries + "</Modules></Budget>"; }
    // Connects as the service does; the power manager is the test's.
    void Connect(const std::string& entries = kPortable) {
        Load(entries);
        system_.SetHardwareObject(platform_);
        system_.StartHardware();
        // Assigned after StartHardware, so that the test's manager is the one in place when
        // BuildInfoList makes the reservations.
        system_.SetPowerManager(manager_);
    }

    CHaSystem system_;
    CComPtr<fake::PowerManager> manager_;
};

// ---- the budget file --------------------------------------------------------------------

TEST_F(EnergyTest, TheFileGivesOneEntryPerIdentityWithTheLow16BitsOfEachCurrent) {
    WriteBudget(Modules(Entry("1a2b", "70000", "-100", "0", "7") + Entry("0x1A2B", "9", "9", "9", "9") +
                        Entry("  0X00ff  ", " 5 ", "+6", "-32768", "65535")));
    system_.LoadModuleMinPower();
    using C = CHaSystem::RailCurrents;
    // Each current keeps its low 16 bits, read as signed: 70000 - 65536 = 4464, and 65535 becomes
    // -1. The second entry for 0x1A2B, in other letter case and with 9s, changes nothing because
    // the first one wins. Blanks around a number, a plus sign and a capital X are accepted.
    const std::map<LONG, C> expected{{0x1A2B, C{4464, -100, 0, 7}}, {0xFF, C{5, 6, -32768, -1}}};
    EXPECT_EQ(system_.GetModuleMinPower(), expected);
}

TEST_F(EnergyTest, ABadEntryFailsTheReadingWithEPointerAndKeepsTheEntriesBeforeIt) {
    const struct {
        const char* name;
        std::string bad;
    } cases[] = {
        {"values as attributes",
         R"(<Module Id="2" Min_plus_3_3="1" Min_plus_5="1" Min_plus_12="1" Min_minus_12="1"/>)"},
        {"a missing element", "<Module><Id>2</Id><Min_plus_3_3>1</Min_plus_3_3></Module>"},
        {"an identity that is no number", Entry("zz")},
        {"a hex identity beyond 32 bits", Entry("0x100000000")},
        {"a current that is no number", Entry("2", "1", "five")},
        {"an empty current", Entry("2", "")},
        {"a current with trailing text", Entry("2", "12mA")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new system for each case, so that the entry counted below comes from this reading and
        // not from an earlier one.
        CHaSystem system;
        // The bad entry stands between two good ones. Identity 1 must survive and 3 must be
        // absent, which shows that reading stops at the fault instead of skipping over it.
        WriteBudget(Modules(Entry("1") + c.bad + Entry("3")));
        EXPECT_EQ(raised([&] { system.LoadModuleMinPower(); }), E_POINTER);
        ASSERT_EQ(system.GetModuleMinPower().size(), 1u);
        EXPECT_EQ(system.GetModuleMinPower().begin()->first, 1);
    }
}

TEST_F(EnergyTest, OnlyModulesBelowAModulesChildOfTheDocumentElementCount) {
    // Identity 5 lies outside any Modules element, and 6 lies in one that is not a direct child of
    // the document element. Identity 7 is two levels down inside a proper Modules, where depth
    // does not matter, so it alone is taken.
    WriteBudget("<Budget><Module>" + Entry("5") + "</Module><Other><Modules>" + Entry("6") +
                "</Modules></Other><Modules><Deep><Deeper>" + Entry("7") + "</Deeper></Deep></Modules></Budget>");
    system_.LoadModuleMinPower();
    ASSERT_EQ(system_.GetModuleMinPower().size(), 1u);
    EXPECT_EQ(system_.GetModuleMinPower().begin()->first, 7);
}

TEST_F(EnergyTest, AFileThatIsMissingOrIllFormedOrMisplacedIsEPointer) {
    const struct {
        const char* name;
        const char* config_path;
        const char* text;
    } cases[] = {
        {"ill-formed", "C:\\Quor\\Hardware\\", "<Budget><Modules>"},
        {"missing", "C:\\Quor\\Nowhere\\", nullptr},
        // Without its backslash the folder's name runs into the file's.
        {"no trailing backslash", "C:\\Quor\\Hardware", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetConfigPath(c.config_path);
        // A null text writes nothing, so that case depends on the configured path alone.
        if (c.text) WriteBudget(c.text);
        EXPECT_EQ(raised([&] { system_.LoadModuleMinPower(); }), E_POINTER);
        EXPECT_TRUE(system_.GetModuleMinPower().empty());
    }
}

TEST_F(EnergyTest, AFileAboveTheDomsBoundIsNotRead) {
    const std::string entries = Modules(Entry("1"));
    // The last 9 characters are the closing </Budget> tag. A comment of 65 MiB of blanks goes in
    // just before it, so the document stays well formed and its size is the only reason for the
    // refusal.
    WriteBudget(entries.substr(0, entries.size() - 9) + "<!--" + std::string(65u << 20, ' ') + "-->" +
                entries.substr(entries.size() - 9));
    EXPECT_EQ(raised([&] { system_.LoadModuleMinPower(); }), E_POINTER);
    EXPECT_TRUE(system_.GetModuleMinPower().empty());
}

TEST_F(EnergyTest, WithoutTheKeyOrItsValueOrWithAValueTooLongTheReadingIsTheRegistryError) {
    // The text comes from the service's message table (its tests show it).
    const auto expect_no_key = [&] { EXPECT_EQ(raised([&] { system_.LoadModuleMinPower(); }), kNoFileKey); };
    // Three states in turn must give the same error: no key at all, then a key that exists but
    // holds no value, then a value that is too long.
    RegDeleteTreeA(HKEY_LOCAL_MACHINE, stand_in::kSettingsKey);
    expect_no_key();
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, stand_in::kSettingsKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    RegCloseKey(key);
    expect_no_key();
    // The path comes to 304 characters: three for the drive, 300 for the name and one for the
    // closing backslash.
    SetConfigPath("C:\\" + std::string(300, 'x') + "\\");
    expect_no_key();
}

// ---- the older modules' reservations ------------------------------------------------------

TEST_F(EnergyTest, TheFirstScanReservesForEveryPresentListedModuleInTreeOrder) {
    Connect();
    ASSERT_EQ(system_.GetPlatformType(), Vkt70);
    system_.BuildInfoList();
    // The log is in decimal, so 8193 is 0x2001. It appears twice because two modules carry that
    // identity, one on each side of 0x2002 in address order. The module 0x2003 is present but has
    // no budget entry, so no call is made for it.
    EXPECT_EQ(manager_->Take(), (fake::Log{"Reserve 8193 10 20 30 40", "Reserve 8194 1 2 3 4",
                                           "Reserve 8193 10 20 30 40"}));
    EXPECT_TRUE(system_.HoldsOldModulePower(0x2001));
    EXPECT_FALSE(system_.HoldsOldModulePower(0x2003));
}

TEST_F(EnergyTest, ARefusalForTheSecondListedModuleLeavesTheThirdWithoutAndFailsTheScan) {
    Connect();
    // The failure is tied to the log text of the second reservation, so the first one goes through
    // and stays booked.
    manager_->Fail("Reserve 8194", {kNoPower, PowerMng::kPowerMngSource, u"refused"});
    try {
        system_.BuildInfoList();
        ADD_FAILURE() << "the scan went through";
    } catch (const _com_error& e) {
        EXPECT_EQ(e.Error(), kNoPower);
        EXPECT_EQ(Text(e.Source()), PowerMng::kPowerMngSource);
    }
    // The refused call is logged too, but no third one follows. The book holds one entry, that of
    // the first module, since the scan does not give it back when it fails.
    EXPECT_EQ(manager_->Take(), (fake::Log{"Reserve 8193 10 20 30 40", "Reserve 8194 1 2 3 4"}));
    EXPECT_EQ(manager_->book.size(), 1u);
}

TEST_F(EnergyTest, WhatTheScansReservedIsGivenBackOnceAndNotBookedTwice) {
    Connect();
    system_.BuildInfoList();
    const auto first = manager_->book;
    // Three reservations make two entries, as both 0x2001 modules are booked under one identity.
    // Comparing the whole book later also catches a doubled amount, which the size alone would not
    // show.
    ASSERT_EQ(first.size(), 2u);
    // Scanning again books the modules once, not twice.
    system_.BuildInfoList();
    EXPECT_EQ(manager_->book, first);
    for (int cycle = 0; cycle < 10; ++cycle) {
        system_.ReleasePowerOldModule();
        EXPECT_TRUE(manager_->book.empty());
        system_.BuildInfoList();
    }
    EXPECT_EQ(manager_->book, first);
    system_.ReleasePowerOldModule();
    // Empties the log of the release just made, so that the check below sees only what the second
    // release does.
    manager_->Take();
    // Nothing is left to give back a second time.
    system_.ReleasePowerOldModule();
    EXPECT_TRUE(manager_->Take().empty());
    EXPECT_FALSE(system_.HoldsOldModulePower(0x2001));
}

TEST_F(EnergyTest, ARefusedReleaseIsForgottenAndTheOthersAreStillGivenBack) {
    Connect();
    system_.BuildInfoList();
    manager_->Take();
    // The failure hits the first release in the list. The log still has to show all three calls,
    // and ReleasePowerOldModule must not raise, since nothing here would catch it.
    manager_->Fail("Release 8193", {E_FAIL, u"elsewhere", u"no", 0});
    system_.ReleasePowerOldModule();
    EXPECT_EQ(manager_->Take(), (fake::Log{"Release 8193 10 20 30 40", "Release 8194 1 2 3 4",
                                           "Release 8193 10 20 30 40"}));
    EXPECT_FALSE(system_.HoldsOldModulePower(0x2002));
}

TEST_F(EnergyTest, ARackNeitherReadsTheFileNorCallsAnyPowerManager) {
    // With the settings key gone, any attempt to read the budget file would raise kNoFileKey, so a
    // scan that goes through proves that the file was not looked for.
    RegDeleteTreeA(HKEY_LOCAL_MACHINE, stand_in::kSettingsKey);
    Load(R"(<entry address="0.0.0.15" id="0x4001"/><entry address="0.0.1.15" id="0x4000" options="1=1 4=10"/>
            <entry address="0.0.1.14"/><entry address="0.0.1.1" id="0x2001"/>)");
    // Connect is not used here because it would set the test's power manager. The system has to
    // stay without one.
    system_.SetHardwareObject(platform_);
    system_.StartHardware();
    ASSERT_EQ(system_.GetPlatformType(), Yvs81p);
    EXPECT_EQ(system_.GetPowerManager(), nullptr);
    system_.BuildInfoList();
    EXPECT_TRUE(system_.GetModuleMinPower().empty());
    // Without a manager each of these calls does nothing and raises nothing, and
    // CreateModuleEnergy returns 0 in place of an account number.
    EXPECT_EQ(raised([&] {
                  system_.ReservePower(1, 2, 3, 4, 5);
                  system_.ReleasePower(1, 2, 3, 4, 5);
                  EXPECT_EQ(system_.CreateModuleEnergy(0, 0, 1, 1, 1), 0);
                  system_.SetModulePowerThreshold(0, 10);
                  system_.ReserveModulePower(0, 1, 2, 3, 4);
                  system_.ReleaseModulePower(0, 1, 2, 3, 4);
                  system_.DeleteModuleEnergy(0);
                  system_.ReserveVPower(1, 5);
                  system_.ReleaseVPower(1, 5);
              }),
              S_OK);
}

// ---- forwarding -------------------------------------------------------------------------------

TEST_F(EnergyTest, EveryOperationForwardsItsValuesUnchanged) {
    system_.SetPowerManager(manager_);
    // The numbers are chosen to expose narrowing or a lost sign on the way: the largest 16-bit
    // identity, negative currents, and voltage-independent arguments in a recognisable order. No
    // hardware is connected, as forwarding needs only the manager.
    system_.ReservePower(0xFFFF, -1, 2, 3, 32767);
    system_.ReleasePower(7, 1, 2, 3, 4);
    EXPECT_EQ(system_.CreateModuleEnergy(1, 2, 3, 4, 5), 1);
    EXPECT_EQ(system_.CreateModuleEnergy(0, 0, 1, 2, 1), 2);
    system_.SetModulePowerThreshold(2, 15);
    system_.ReserveModulePower(2, 100, 200, -300, 400);
    system_.ReleaseModulePower(2, 100, 200, -300, 400);
    system_.DeleteModuleEnergy(2);
    // 70000 does not fit in 16 bits, so a conversion to a short would show up in the log as a
    // different number.
    system_.ReserveVPower(9, -70000);
    system_.ReleaseVPower(9, 70000);
    EXPECT_EQ(manager_->Take(),
              (fake::Log{"Reserve 65535 -1 2 3 32767", "Release 7 1 2 3 4", "OpenAccount 1 2 3 4 5",
                         "OpenAccount 0 0 1 2 1", "SetThreshold 2 15", "ReserveAccount 2 100 200 -300 400",
                         "ReleaseAccount 2 100 200 -300 400", "CloseAccount 2", "ReserveVPower 9 -70000",
                         "ReleaseVPower 9 70000"}));
}

TEST_F(EnergyTest, AFailureComesBackWithTheManagersCodeAndErrorObject) {
    system_.SetPowerManager(manager_);
    // Only the code and the description are compared, and the description can reach the caller
    // only through the error object that goes with the HRESULT.
    manager_->Fail("OpenAccount", {E_ACCESSDENIED, PowerMng::kPowerMngSource, u"no account"});
    try {
        system_.CreateModuleEnergy(0, 0, 1, 1, 1);
        ADD_FAILURE() << "no error";
    } catch (const _com_error& e) {
        EXPECT_EQ(e.Error(), E_ACCESSDENIED);
        EXPECT_EQ(Text(e.Description()), u"no account");
    }
}

// A power manager with information only: the energy interfaces are missing.
class InfoOnly : public quor::com::ComObject<InfoOnly, PowerMng::IPowerMngInfo> {
public:
// The stubs exist only to make the class concrete. What the test uses is that a query for any
// other power interface on this object fails.
#define QUOR_NOT_HERE(name, ...) \
    HRESULT name(__VA_ARGS__) override { return E_NOTIMPL; }
    QUOR_NOT_HERE(DeviceQuantity, LONG*)
    QUOR_NOT_HERE(AcLineStatus, VARIANT_BOOL*)
    QUOR_NOT_HERE(CurrentCapacity, LONG*)
    QUOR_NOT_HERE(EstimatedTimeLeft, LONG*)
    QUOR_NOT_HERE(BatteryPresent, LONG, VARIANT_BOOL*)
    QUOR_NOT_HERE(BatteryName, LONG, BSTR*)
    QUOR_NOT_HERE(BatteryManufacturer, LONG, BSTR*)
    QUOR_NOT_HERE(BatteryChemistry, LONG, BSTR*)
    QUOR_NOT_HERE(BatteryDesignedCapacity, LONG, LONG*)
    QUOR_NOT_HERE(BatteryFullChargedCapacity, LONG, LONG*)
    QUOR_NOT_HERE(BatteryCurrentCapacity, LONG, LONG*)
    QUOR_NOT_HERE(BatteryPowerState, LONG, LONG*)
#undef QUOR_NOT_HERE
};

TEST_F(EnergyTest, AMissingEnergyInterfaceIsEPointer) {
    CComPtr<InfoOnly> info;
    ASSERT_EQ(InfoOnly::CreateInstance(&info), S_OK);
    system_.SetPowerManager(info);
    // A manager that lacks the interface is an error, unlike having no manager at all, where the
    // same calls pass silently.
    EXPECT_EQ(raised([&] { system_.ReservePower(1, 1, 1, 1, 1); }), E_POINTER);
    EXPECT_EQ(raised([&] { system_.CreateModuleEnergy(0, 0, 1, 1, 1); }), E_POINTER);
    EXPECT_EQ(raised([&] { system_.ReserveVPower(1, 1); }), E_POINTER);
    // Drops the system's reference while info is still in scope.
    system_.SetPowerManager(nullptr);
}

}  // namespace
