// The energy methods over the power-manager stand-in on the portable
// chassis: the older modules' budgets booked at the scan and given back at
// disconnection, refusals, module energy accounts, and power that belongs
// to the caller that reserved it.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "hardware_access/service/module_reserve_energy.h"
#include "hardware_access/service/tests/keldrin_fixture.h"
#include "outside/power_manager/power_manager_control.h"
#include "platform/com/remoting_runtime.h"

namespace keldrin_test {
namespace {

using quor::com::CallerIdentity;
using Lines = std::vector<std::string>;

constexpr HRESULT kNoPower = static_cast<HRESULT>(0xC0049001);
constexpr HRESULT kNoFileKey = static_cast<HRESULT>(0xC0049002);
constexpr UINT kSuspend = 4;
constexpr UINT kResume = 18;

// The portable chassis of data/: two modules of identity 0x2201 and one of
// 0x2301, which the budget file lists, and one of 0x2101, which it does not.
const char kPortableWithBudgets[] = R"(
  <entry address="0.0.0.15" id="0x1335" serial="VKT70-001"/>
  <entry address="0.0.1.15" id="0x1337" serial="VKT7-0001"/>
  <entry address="0.0.1.14"/>
  <entry address="0.0.1.1" id="0x2101" serial="TRS-0101"/>
  <entry address="0.0.1.3" id="0x2201" serial="PMD-0103"/>
  <entry address="0.0.1.4" id="0x2201" serial="PMD-0104"/>
  <entry address="0.0.2.15" id="0x1336" serial="VKT2-0001"/>
  <entry address="0.0.2.14"/>
  <entry address="0.0.2.1" id="0x2301" serial="OLT-0201"/>
  <entry address="1.0.0.15" id="0x4001"/>
  <entry address="1.0.1.14"/>
  <entry address="1.0.1.15" id="0x4000"/>)";

// What data/ModuleMinPower.xml books for that chassis.
const Lines kOlderModules{"module 8705 800 1200 300 40", "module 8961 300 500 100 10"};

class KeldrinEnergyTest : public KeldrinTest {
protected:
    void SetUp() override {
        KeldrinTest::SetUp();
        ASSERT_EQ(stand_in::RegisterStandIn(QUOR_POWER_MNG), S_OK);
        SetValue("SOFTWARE\\QUOR\\Hardware Access\\1.0", "ConfigPath", "C:\\Quor\\Hardware\\");
        std::filesystem::create_directories(root_ / "C" / "Quor" / "Hardware");
        std::filesystem::copy_file(std::filesystem::path(QUOR_DATA_DIR) / "ModuleMinPower.xml",
                                   root_ / "C" / "Quor" / "Hardware" / "ModuleMinPower.xml");
    }
    void TearDown() override {
        Stop();
        power_ = nullptr;
        manager_ = nullptr;
        KeldrinTest::TearDown();
    }
    // The stand-in's platform over the chassis, before the service connects:
    // read anew from this case's chassis file, with an empty book.
    void Prepare(const std::string& entries = kPortableWithBudgets) {
        power_ = nullptr;
        manager_ = nullptr;
        Load(entries);
        ASSERT_EQ(CoCreateInstance(PowerMng::CLSID_PowerMng, nullptr, CLSCTX_INPROC_SERVER,
                                   PowerMng::IPowerMngInfo::iid, reinterpret_cast<void**>(&manager_)),
                  S_OK);
        ASSERT_EQ(Simulation(power_), S_OK);
        ASSERT_EQ(power_->Reset(), S_OK);
    }
    // The stand-in plays one platform a process and publishes its control
    // object once, in the running object table of the first case's machine
    // root: the cases after it in the process take the object kept then.
    static HRESULT Simulation(CComPtr<PowerMng::IPowerMngSimulation>& power) {
        static CComPtr<PowerMng::IPowerMngSimulation>* kept = new CComPtr<PowerMng::IPowerMngSimulation>;
        if (!*kept) {
            if (const HRESULT found = PowerMng::get_simulation(&kept->p); FAILED(found)) return found;
        }
        power = *kept;
        return S_OK;
    }
    void StartPortable() {
        Prepare();
        if (HasFatalFailure()) return;
        Start(kPortableWithBudgets);
        ASSERT_EQ(started_, S_OK);
        power_->ClearLog();
    }
    Lines Book(const std::string& kind) {
        Lines kept;
        for (const auto& line : PowerMng::book_lines(power_))
            if (line.rfind(kind + " ", 0) == 0) kept.push_back(line);
        return kept;
    }
    // The calls of IPowerMngEnergy so far, which start anew.
    Lines Reservations() {
        Lines kept;
        for (const auto& line : Log())
            if (line.rfind("Reserve ", 0) == 0 || line.rfind("Release ", 0) == 0) kept.push_back(line);
        return kept;
    }
    Lines Log() {
        Lines lines = PowerMng::log_lines(power_);
        power_->ClearLog();
        return lines;
    }
    void Fail(const char16_t* operation, HRESULT code, const char16_t* source, const char16_t* description,
              LONG times = 1) {
        CComBSTR from(source);
        ASSERT_EQ(power_->FailOperation(CComBSTR(operation), code, from, CComBSTR(description), times), S_OK);
    }
    CComPtr<IModuleReserveEnergy> Account(HRESULT expected = S_OK) {
        CComPtr<IModuleReserveEnergy> account;
        EXPECT_EQ(As<IModuleEnergy>()->CreateModuleReserveEnergy(0, 0, 1, 3, 1, &account), expected);
        return account;
    }

    CComPtr<PowerMng::IPowerMngInfo> manager_;
    CComPtr<PowerMng::IPowerMngSimulation> power_;
};

// ---- the older modules ---------------------------------------------------------------------

TEST_F(KeldrinEnergyTest, TheScanBooksEachPresentListedModuleAndTenSuspendsAndResumesKeepTheBook) {
    StartPortable();
    EXPECT_EQ(Book("module"), kOlderModules);
    for (int cycle = 0; cycle < 10; ++cycle) {
        keldrin_->PowerBroadcastMessage(kSuspend, 0);
        ASSERT_FALSE(keldrin_->IsConnected());
        EXPECT_TRUE(Book("module").empty());
        keldrin_->PowerBroadcastMessage(kResume, 0);
        ASSERT_TRUE(keldrin_->IsConnected());
    }
    EXPECT_EQ(Book("module"), kOlderModules);
    Stop();
    EXPECT_TRUE(Book("module").empty());
}

TEST_F(KeldrinEnergyTest, ARefusalForTheSecondListedModuleLeavesTheThirdWithoutFailsTheConnectionAndLeavesNothingBooked) {
    Prepare();
    // Room for one module of 0x2201 only.
    ASSERT_EQ(power_->SetBudget(700, 6000, 2000, 500, 60000), S_OK);
    power_->ClearLog();
    Start(kPortableWithBudgets);
    EXPECT_FALSE(keldrin_->IsConnected());
    Lines energy = Reservations();
    EXPECT_EQ(energy, (Lines{"Reserve 8705 400 600 150 20", "Reserve 8705 400 600 150 20",
                             "Release 8705 400 600 150 20"}));
    EXPECT_TRUE(Book("module").empty());
    // The connection's failure is the power manager's refusal.
    EXPECT_EQ(keldrin_->ConnectToHardware(), kNoPower);
    EXPECT_EQ(TakeError().description, u"Not enough power for the module.");
    EXPECT_FALSE(keldrin_->IsConnected());
    EXPECT_EQ(Reservations().size(), 3u);
    EXPECT_TRUE(Book("module").empty());
}


TEST_F(KeldrinEnergyTest, WithoutTheKeyOrItsValueTheConnectionFailsNamingTheRegistry) {
    for (const bool whole_key : {true, false}) {
        SCOPED_TRACE(whole_key ? "no key" : "no value");
        if (whole_key) {
            ASSERT_EQ(RegDeleteTreeA(HKEY_LOCAL_MACHINE, "SOFTWARE\\QUOR\\Hardware Access\\1.0"), ERROR_SUCCESS);
        } else {
            SetValue("SOFTWARE\\QUOR\\Hardware Access\\1.0", "LedButton", "ON");
        }
        Prepare();
        Start(kPortableWithBudgets);
        EXPECT_FALSE(keldrin_->IsConnected());
        EXPECT_EQ(keldrin_->ConnectToHardware(), kNoFileKey);
        const PostedError posted = TakeError();
        EXPECT_EQ(posted.description, u"No registry key exist to find the power information file.");
        EXPECT_EQ(posted.source, u"Quor.Ostran.Keldrin.1");
        Stop();
    }
    // Each failed connection left its reason in the log.
    std::ifstream log(root_ / "logs" / "eventlog.txt");
    const std::string text((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
    const std::string line =
        "No connection to the hardware: 0xC0049002 No registry key exist to find the power information file.";
    size_t count = 0;
    for (size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1)) ++count;
    EXPECT_EQ(count, 4u) << text;
}

TEST_F(KeldrinEnergyTest, OnARackNoPowerCallIsMadeAndAnAccountIsZero) {
    Prepare(kRack);
    Start();
    ASSERT_EQ(started_, S_OK);
    EXPECT_EQ(keldrin_->System().GetPlatformType(), Yvs81p);
    EXPECT_EQ(As<IReserveEnergy>()->ReservePower(1, 100, 100, 100, 100), S_OK);
    EXPECT_EQ(As<IReserveEnergy>()->ReleasePower(2, 1, 1, 1, 1), S_OK);
    EXPECT_EQ(As<IReserveVPower>()->ReserveVPower(1, 1000000), S_OK);
    auto account = Account();
    ASSERT_TRUE(account);
    EXPECT_EQ(static_cast<CModuleReserveEnergy*>(account.p)->GetAccount(), 0);
    EXPECT_EQ(account->ReservePower(1, 2, 3, 4), S_OK);
    account = nullptr;
    EXPECT_TRUE(Log().empty());
}

// ---- power under a module identifier -------------------------------------------------------

TEST_F(KeldrinEnergyTest, ThePowerManagersRefusalIsToldInTheServicesWords) {
    StartPortable();
    // The older modules use 1100, 1700, 400 and 50 mA.
    ASSERT_EQ(power_->SetBudget(2000, 2000, 1000, 1000, 1000), S_OK);
    const auto expect_refusal = [&](HRESULT hr, REFIID iid) {
        EXPECT_EQ(hr, kNoPower);
        const PostedError posted = TakeError();
        EXPECT_EQ(posted.description, u"No power available for the module.");
        EXPECT_EQ(posted.source, u"Quor.Ostran.Keldrin.1");
        EXPECT_EQ(posted.guid, iid);
    };
    expect_refusal(As<IReserveEnergy>()->ReservePower(0x1234, 2000, 0, 0, 0), IID_IReserveEnergy);
    expect_refusal(As<IReserveVPower>()->ReserveVPower(0x1234, 5000), IID_IReserveVPower);
    EXPECT_TRUE(Book("vpower").empty());
    // The same code from another source keeps its own words.
    Fail(u"Reserve", kNoPower, u"Quor.Elsewhere", u"Their own words.");
    EXPECT_EQ(As<IReserveEnergy>()->ReservePower(0x1234, 1, 0, 0, 0), kNoPower);
    EXPECT_EQ(TakeError().description, u"Their own words.");
    // A release is never retold.
    ASSERT_EQ(As<IReserveEnergy>()->ReservePower(0x1234, 10, 0, 0, 0), S_OK);
    Fail(u"Release", kNoPower, nullptr, u"Not released.");
    EXPECT_EQ(As<IReserveEnergy>()->ReleasePower(0x1234, 10, 0, 0, 0), kNoPower);
    EXPECT_EQ(TakeError().description, u"Not released.");
}

TEST_F(KeldrinEnergyTest, ReservedPowerBelongsToItsCaller) {
    StartPortable();
    const CallerIdentity first{CallerIdentity::Kind::Process, 4100, 0};
    const CallerIdentity second{CallerIdentity::Kind::RemoteLink, 4200, 7};
    auto energy = As<IReserveEnergy>();
    auto vpower = As<IReserveVPower>();
    {
        CKeldrin::ActingFor as(first);
        ASSERT_EQ(energy->ReservePower(0x1234, 100, 200, 0, 0), S_OK);
        ASSERT_EQ(vpower->ReserveVPower(0x1234, 3000), S_OK);
    }
    const Lines held{"module 4660 100 200 0 0"};
    {
        CKeldrin::ActingFor as(second);
        EXPECT_EQ(energy->ReleasePower(0x1234, 100, 200, 0, 0), E_ACCESSDENIED);
        EXPECT_EQ(TakeError().guid, IID_IReserveEnergy);
        EXPECT_EQ(vpower->ReleaseVPower(0x1234, 3000), E_ACCESSDENIED);
        // Nor is the service's own booking for an older module another's to give back.
        EXPECT_EQ(energy->ReleasePower(0x2201, 400, 600, 150, 20), E_ACCESSDENIED);
        // What nobody holds passes to the power manager.
        EXPECT_EQ(energy->ReleasePower(0x4321, 1, 1, 1, 1), S_OK);
    }
    EXPECT_EQ(Book("module").front(), held.front());
    EXPECT_EQ(Book("vpower"), (Lines{"vpower 4660 3000"}));
    CKeldrin::ActingFor as(first);
    EXPECT_EQ(energy->ReleasePower(0x1234, 100, 200, 0, 0), S_OK);
    EXPECT_EQ(vpower->ReleaseVPower(0x1234, 3000), S_OK);
    EXPECT_EQ(Book("module"), kOlderModules);
    EXPECT_TRUE(Book("vpower").empty());
}

// A holder gives back at most what it holds, rail by rail; the rest is
// another's or the service's, and a refusal changes nothing. Its end gives
// back exactly what it still holds.
TEST_F(KeldrinEnergyTest, AHolderReleasesAtMostWhatItHolds) {
    StartPortable();
    const CallerIdentity a{CallerIdentity::Kind::Process, 4100, 0};
    const CallerIdentity b{CallerIdentity::Kind::Process, 4200, 0};
    auto energy = As<IReserveEnergy>();
    auto vpower = As<IReserveVPower>();
    for (const CallerIdentity& caller : {a, b}) {
        CKeldrin::ActingFor as(caller);
        ASSERT_EQ(energy->ReservePower(500, 100, 0, 0, 0), S_OK);
        ASSERT_EQ(vpower->ReserveVPower(500, 1000), S_OK);
    }
    const Lines both{"module 500 200 0 0 0", "module 8705 800 1200 300 40", "module 8961 300 500 100 10"};
    ASSERT_EQ(Book("module"), both);
    {
        CKeldrin::ActingFor as(a);
        EXPECT_EQ(energy->ReleasePower(500, 200, 0, 0, 0), E_ACCESSDENIED);
        EXPECT_EQ(TakeError().guid, IID_IReserveEnergy);
        EXPECT_EQ(energy->ReleasePower(500, 100, 1, 0, 0), E_ACCESSDENIED) << "a rail it holds nothing of";
        EXPECT_EQ(vpower->ReleaseVPower(500, 1001), E_ACCESSDENIED);
        // Beside the service's booking for an older module, its own is all it may give.
        ASSERT_EQ(energy->ReservePower(8705, 10, 0, 0, 0), S_OK);
        EXPECT_EQ(energy->ReleasePower(8705, 810, 0, 0, 0), E_ACCESSDENIED);
        EXPECT_EQ(Book("module"), (Lines{"module 500 200 0 0 0", "module 8705 810 1200 300 40",
                                         "module 8961 300 500 100 10"}));
        EXPECT_EQ(Book("vpower"), (Lines{"vpower 500 2000"}));
        // A release within the holding, given as a negative amount as the
        // power manager takes it, leaves the rest held.
        EXPECT_EQ(energy->ReleasePower(500, -40, 0, 0, 0), S_OK);
        EXPECT_EQ(vpower->ReleaseVPower(500, 400), S_OK);
    }
    EXPECT_EQ(Book("module").front(), "module 500 160 0 0 0");
    quor::com::remoting::client_gone(a.process_id);
    EXPECT_EQ(Book("module"), (Lines{"module 500 100 0 0 0", "module 8705 800 1200 300 40", "module 8961 300 500 100 10"}))
        << "a's end gave back its 60 and 10, and nothing of b's";
    EXPECT_EQ(Book("vpower"), (Lines{"vpower 500 1000"}));
    quor::com::remoting::client_gone(b.process_id);
    EXPECT_EQ(Book("module"), kOlderModules);
    EXPECT_TRUE(Book("vpower").empty());
}

// ---- module energy accounts ----------------------------------------------------------------------

TEST_F(KeldrinEnergyTest, AnAccountIsOpenedForTheModuleAndClosedOnceByTheLastRelease) {
    StartPortable();
    auto account = Account();
    ASSERT_TRUE(account);
    const LONG id = static_cast<CModuleReserveEnergy*>(account.p)->GetAccount();
    EXPECT_GE(id, 1);
    {
        CComQIPtr<ISupportErrorInfo> errors(account);
        ASSERT_TRUE(errors);
        EXPECT_EQ(errors->InterfaceSupportsErrorInfo(IModuleReserveEnergy::iid), S_OK);
        EXPECT_EQ(errors->InterfaceSupportsErrorInfo(IID_IModuleEnergy), S_FALSE);
    }
    const std::string n = std::to_string(id);
    EXPECT_EQ(account->ReservePower(10, 20, 30, 40), S_OK);
    EXPECT_EQ(account->put_PowerThreshold(12), S_OK);
    EXPECT_EQ(account->ReleasePower(10, 20, 30, 40), S_OK);
    CComPtr<IModuleReserveEnergy> second = account;
    account = nullptr;
    EXPECT_EQ(Book("account").size(), 1u);
    second = nullptr;
    EXPECT_EQ(Log(), (Lines{"OpenAccount 0 0 1 3 1", "ReserveAccount " + n + " 10 20 30 40", "SetThreshold " + n + " 12",
                            "ReleaseAccount " + n + " 10 20 30 40", "CloseAccount " + n}));
    EXPECT_TRUE(Book("account").empty());
}

TEST_F(KeldrinEnergyTest, ReleasingAnAccountStillHoldingCurrentsGivesThemBack) {
    StartPortable();
    const Lines before = Book("used");
    auto account = Account();
    ASSERT_EQ(account->ReservePower(100, 100, 0, 0), S_OK);
    EXPECT_NE(Book("used"), before);
    account = nullptr;
    EXPECT_EQ(Book("used"), before);
}

// The service stops while a client keeps using its account: the calls
// under way end before the model goes, and later ones reach nothing.
TEST_F(KeldrinEnergyTest, AnAccountCalledThroughTheStopAnswersUnexpectedAfterIt) {
    StartPortable();
    auto account = Account();
    ASSERT_TRUE(account);
    EXPECT_GE(StopWhileCalling([&](int i) {
                  if (i % 2) account->ReleasePower(1, 1, 0, 0);
                  else account->ReservePower(1, 1, 0, 0);
              }),
              20);
    EXPECT_EQ(account->ReservePower(1, 1, 0, 0), E_UNEXPECTED);
    EXPECT_EQ(account->put_PowerThreshold(1), E_UNEXPECTED);
    account = nullptr;
}

TEST_F(KeldrinEnergyTest, TheAccountsRefusalsComeBackWithThePowerManagersCodeAndErrorObject) {
    StartPortable();
    auto account = Account();
    ASSERT_EQ(power_->SetBudget(10, 10, 10, 10, 10), S_OK);
    EXPECT_EQ(account->ReservePower(1000, 0, 0, 0), kNoPower);
    const PostedError posted = TakeError();
    // The power manager's error object, as it named itself.
    EXPECT_EQ(posted.description, u"Not enough power for the module.");
    EXPECT_EQ(posted.source, PowerMng::kPowerMngSource);
}

TEST_F(KeldrinEnergyTest, ANullOutPointerOrAFailedOpeningLeavesNoObjectAndNoAccount) {
    StartPortable();
    SetErrorInfo(0, nullptr);
    EXPECT_EQ(As<IModuleEnergy>()->CreateModuleReserveEnergy(0, 0, 1, 3, 1, nullptr), E_POINTER);
    EXPECT_EQ(TakeError().description, u"");
    LONG id = 5;
    EXPECT_EQ(keldrin_->CreateModuleEnergy(0, 0, 1, 3, 1, nullptr), E_POINTER);
    Fail(u"OpenAccount", E_FAIL, nullptr, u"No account.");
    IModuleReserveEnergy* out = reinterpret_cast<IModuleReserveEnergy*>(&id);
    EXPECT_EQ(As<IModuleEnergy>()->CreateModuleReserveEnergy(0, 0, 1, 3, 1, &out), E_FAIL);
    EXPECT_EQ(out, nullptr);
    const PostedError posted = TakeError();
    EXPECT_EQ(posted.description, u"No account.");
    EXPECT_EQ(Log(), (Lines{"OpenAccount 0 0 1 3 1"}));
    EXPECT_TRUE(Book("account").empty());
}

}  // namespace
}  // namespace keldrin_test
