// The power information and the connections of the event sinks, over the
// transport and power-manager stand-ins in the test's process.
#include <gtest/gtest.h>

#include <fstream>
#include <optional>

#include "hardware_access/model/ha_system.h"
#include "hardware_access/model/tests/stand_in.h"
#include "outside/power_manager/power_manager_control.h"
#include "outside/power_manager/tests/recording_sink.h"
#include "platform/com/com_error.h"

using namespace CindralLib;
using namespace PowerMng;

namespace {

using GeneralSink = recording::Sink<_IPowerMngEvents>;
using SpySink = recording::Sink<_IPowerMngSpyEvents>;
using ThermalSink = recording::Sink<_IPowerMngThermalEvents>;

// Detected as platform Vkt70, the kind that looks for a power manager; the rack card below gives
// Yvs81p, which has none.
const char kPortableCard[] = R"(<entry address="0.0.0.15" id="0x1335"/>)";
const char kRackCard[] = R"(<entry address="0.0.0.15" id="0x4001"/><entry address="0.0.1.15" id="0x4000"/>)";
// Written into the chassis of both platforms, so neutral answers from the rack are not due to
// absent battery data. The three capacities differ, so a getter that reads the wrong one is
// noticed.
const char kPower[] = R"(<power-manager mains="true" capacity="85" time-left="7200">
    <battery name="Pack A" manufacturer="Quor" chemistry="LION" designed="56000" full="54000" current="46000" state="1"/>
  </power-manager>)";

// Takes over the BSTR: the text is copied first and the original freed, so the result may be
// compared at leisure and the caller must not free it again.
std::u16string Taken(BSTR text) {
    std::u16string copy(quor::com::bstr_view(text));
    SysFreeString(text);
    return copy;
}

class PowerTest : public stand_in::StandInTest {
protected:
    void TearDown() override {
        // The system goes first, so that its references to the platform and the power manager are
        // dropped before the base class tears down what they came from.
        system_.reset();
        simulation_power_.Release();
        StandInTest::TearDown();
    }
    // The chassis of `entries` with the power section, then its detection.
    void Detect(const char* entries, bool with_power_manager = true) {
        // Registration has to precede StartHardware, which makes the power manager. Leaving it out
        // gives a portable platform whose power manager cannot be created.
        if (with_power_manager) {
            ASSERT_EQ(stand_in::RegisterStandIn(QUOR_POWER_MNG), S_OK);
        }
        const auto path = root_ / "chassis.xml";
        // The stream is a temporary, closed at the end of this statement, so the file is complete
        // on disk when the next line hands over its path.
        std::ofstream(path) << "<chassis><hardware>" << entries << "</hardware>" << kPower << "</chassis>";
        ASSERT_EQ(Dorvik::use_chassis_file(path.string()), ERROR_SUCCESS);
        ASSERT_EQ(CoCreateInstance(Dorvik::CLSID_Dorvik, nullptr, CLSCTX_INPROC_SERVER, Dorvik::IDorvikPlatform::iid,
                                   reinterpret_cast<void**>(&platform_)),
                  S_OK);
        // A fresh system for each detection; nothing of the model exists before the chassis file
        // is in use and the platform object has been created.
        system_.emplace();
        system_->SetHardwareObject(platform_);
        system_->StartHardware();
        // Without a power manager simulation_power_ stays null, so such tests must not call Sinks
        // or read the log.
        if (!system_->GetPowerManager()) return;
        ASSERT_EQ(get_simulation(&simulation_power_), S_OK);
        ASSERT_EQ(simulation_power_->Reset(), S_OK);  // the platform outlives the tests before
    }
    // The count starts at -1, so that a call that leaves it alone is not taken for a set without
    // sinks.
    LONG Sinks(LONG set) {
        LONG count = -1;
        EXPECT_EQ(simulation_power_->GetSinkCount(set, &count), S_OK);
        return count;
    }

    // Optional, so that Detect decides when the system is made and TearDown when it ends, rather
    // than the fixture's own construction and destruction.
    std::optional<CHaSystem> system_;
    CComPtr<IPowerMngSimulation> simulation_power_;
};

// The answers of a system without power manager: zero, false or null, except that the mains count
// as connected. The null texts need no freeing.
void ExpectNeutral(const CHaSystem& system) {
    EXPECT_EQ(system.GetDeviceQuantity(), 0);
    EXPECT_TRUE(system.GetAcLineStatus());
    EXPECT_EQ(system.GetCurrentCapacity(), 0);
    EXPECT_EQ(system.GetEstimatedTimeLeft(), 0);
    // Indexes below and beyond any battery are answered like 0 and 1; none of them raises an
    // error.
    for (LONG index : {0, 1, -1, 99}) {
        EXPECT_FALSE(system.GetBatteryPresent(index));
        EXPECT_EQ(system.GetBatteryName(index), nullptr);
        EXPECT_EQ(system.GetBatteryManufacturer(index), nullptr);
        EXPECT_EQ(system.GetBatteryChemistry(index), nullptr);
        EXPECT_EQ(system.GetBatteryDesignedCapacity(index), 0);
        EXPECT_EQ(system.GetBatteryFullChargedCapacity(index), 0);
        EXPECT_EQ(system.GetBatteryCurrentCapacity(index), 0);
        EXPECT_EQ(system.GetBatteryPowerState(index), 0);
    }
}

TEST_F(PowerTest, WithoutAPowerManagerEveryAnswerIsNeutralAndTheSinksStayUnconnected) {
    Detect(kRackCard);
    EXPECT_EQ(system_->GetPlatformType(), Yvs81p);
    EXPECT_EQ(system_->GetPowerManager(), nullptr);
    ExpectNeutral(*system_);
    // Starting from kNoCookie matters: the cookies are passed by reference, and the value compared
    // at the end has been through both the connecting and the disconnecting call.
    DWORD general = CHaSystem::kNoCookie, spy = CHaSystem::kNoCookie, thermal = CHaSystem::kNoCookie;
    // Null sinks are accepted here because there is nothing to connect them to; an exception from
    // any of these four calls would fail the test.
    system_->AdvisePowerEventSink(nullptr, general, nullptr, spy);
    system_->AdviseThermalEventSink(nullptr, thermal);
    system_->UnadvisePowerEventSink(general, spy);
    system_->UnadviseThermalEventSink(thermal);
    EXPECT_EQ(general, CHaSystem::kNoCookie);
}

TEST_F(PowerTest, APortablePlatformWhosePowerManagerIsMissingAnswersNeutrally) {
    Detect(kPortableCard, false);
    // The platform type comes out the same as with a power manager, so callers cannot infer from
    // Vkt70 that GetPowerManager or GetFanTemperature is non-null.
    EXPECT_EQ(system_->GetPlatformType(), Vkt70);
    EXPECT_EQ(system_->GetPowerManager(), nullptr);
    EXPECT_EQ(system_->GetFanTemperature(), nullptr);
    ExpectNeutral(*system_);
}

TEST_F(PowerTest, ThePortablePlatformAnswersWhatItsPowerManagerSays) {
    Detect(kPortableCard);
    ASSERT_TRUE(system_->GetPowerManager());
    EXPECT_TRUE(system_->GetFanTemperature());
    EXPECT_EQ(system_->GetDeviceQuantity(), 1);
    EXPECT_TRUE(system_->GetAcLineStatus());
    EXPECT_EQ(system_->GetCurrentCapacity(), 85);
    EXPECT_EQ(system_->GetEstimatedTimeLeft(), 7200);
    EXPECT_TRUE(system_->GetBatteryPresent(0));
    EXPECT_FALSE(system_->GetBatteryPresent(1));
    EXPECT_EQ(system_->GetBatteryDesignedCapacity(0), 56000);
    EXPECT_EQ(system_->GetBatteryFullChargedCapacity(0), 54000);
    EXPECT_EQ(system_->GetBatteryCurrentCapacity(0), 46000);
    EXPECT_EQ(system_->GetBatteryPowerState(0), 1);
    // Each text is the caller's own.
    BSTR first = system_->GetBatteryName(0);
    BSTR second = system_->GetBatteryName(0);
    // Compared while both strings are still allocated; had the first been freed already, the
    // second might have received the same address.
    EXPECT_NE(first, second);
    EXPECT_EQ(Taken(first), u"Pack A");
    EXPECT_EQ(Taken(second), u"Pack A");
    EXPECT_EQ(Taken(system_->GetBatteryManufacturer(0)), u"Quor");
    EXPECT_EQ(Taken(system_->GetBatteryChemistry(0)), u"LION");
    // Any non-zero boolean is true; the index goes on unchanged.
    ASSERT_EQ(simulation_power_->SetAcLine(1), S_OK);
    EXPECT_TRUE(system_->GetAcLineStatus());
    ASSERT_EQ(simulation_power_->SetAcLine(VARIANT_FALSE), S_OK);
    EXPECT_FALSE(system_->GetAcLineStatus());
    // Waits for the events of the two mains changes before the log is emptied, so that the
    // comparison below concerns the one query.
    EXPECT_TRUE(simulation_power_->WaitForEvents(5000) == S_OK);
    ASSERT_EQ(simulation_power_->ClearLog(), S_OK);
    // The result is of no interest, just the logged call: with one battery, index 7 still arrives
    // as 7, neither refused nor clamped by the system.
    system_->GetBatteryPresent(7);
    EXPECT_EQ(log_lines(simulation_power_), std::vector<std::string>{"BatteryPresent 7"});
}

TEST_F(PowerTest, APowerManagersFailureIsRaisedWithItsErrorInformation) {
    Detect(kPortableCard);
    ASSERT_EQ(simulation_power_->FailOperation(CComBSTR(u"BatteryChemistry"), E_ACCESSDENIED, nullptr,
                                               CComBSTR(u"Battery locked."), 1),
              S_OK);
    try {
        // Should the call succeed after all, the text is freed before the test reports the absent
        // failure.
        BSTR text = system_->GetBatteryChemistry(0);
        SysFreeString(text);
        FAIL() << "no failure";
    } catch (const _com_error& e) {
        // Code, description and interface id all survive the way through the system: the
        // description is the one given to FailOperation, and the id is that of the interface the
        // failing call belongs to.
        EXPECT_EQ(e.Error(), E_ACCESSDENIED);
        EXPECT_EQ(std::u16string(quor::com::bstr_view(e.Description())), u"Battery locked.");
        EXPECT_EQ(e.GUID(), IPowerMngInfo::iid);
    }
    // An index beyond the batteries is the power manager's affair: here a refusal.
    EXPECT_THROW(system_->GetBatteryDesignedCapacity(5), _com_error);
}

TEST_F(PowerTest, TheSinksConnectInOrderAndTheirCookiesReturnToNotConnected) {
    Detect(kPortableCard);
    CComPtr<GeneralSink> general;
    CComPtr<SpySink> spy;
    CComPtr<ThermalSink> thermal;
    ASSERT_EQ(GeneralSink::CreateInstance(&general), S_OK);
    ASSERT_EQ(SpySink::CreateInstance(&spy), S_OK);
    ASSERT_EQ(ThermalSink::CreateInstance(&thermal), S_OK);
    DWORD general_cookie = CHaSystem::kNoCookie, spy_cookie = CHaSystem::kNoCookie;
    DWORD thermal_cookie = CHaSystem::kNoCookie;
    // Drops what detection has logged, so that the list compared at the end begins with the first
    // connection.
    ASSERT_EQ(simulation_power_->ClearLog(), S_OK);
    system_->AdvisePowerEventSink(general->GetUnknown(), general_cookie, spy->GetUnknown(), spy_cookie);
    system_->AdviseThermalEventSink(thermal->GetUnknown(), thermal_cookie);
    EXPECT_NE(general_cookie, CHaSystem::kNoCookie);
    EXPECT_NE(spy_cookie, CHaSystem::kNoCookie);
    EXPECT_NE(thermal_cookie, CHaSystem::kNoCookie);
    // One change for the general sink and one for the thermal sink; each must receive exactly one
    // call. The wait comes before the counts are read, since events may arrive after the setter
    // returns.
    ASSERT_EQ(simulation_power_->SetCapacity(50), S_OK);
    ASSERT_EQ(simulation_power_->SetRoomTemperature(30), S_OK);
    ASSERT_EQ(simulation_power_->WaitForEvents(5000), S_OK);
    EXPECT_EQ(general->Calls().size(), 1u);
    EXPECT_EQ(thermal->Calls().size(), 1u);

    system_->UnadvisePowerEventSink(general_cookie, spy_cookie);
    system_->UnadviseThermalEventSink(thermal_cookie);
    EXPECT_EQ((std::vector<DWORD>{general_cookie, spy_cookie, thermal_cookie}),
              (std::vector<DWORD>(3, CHaSystem::kNoCookie)));
    // General comes before spy both when connecting and when disconnecting. The two setters in
    // between leave no line in this log.
    EXPECT_EQ(log_lines(simulation_power_),
              (std::vector<std::string>{"AdviseEvents", "AdviseSpyEvents", "AdviseThermalEvents", "UnadviseEvents",
                                        "UnadviseSpyEvents", "UnadviseThermalEvents"}));
    EXPECT_EQ(Sinks(kGeneralSinks) + Sinks(kSpySinks) + Sinks(kThermalSinks), 0);
}

TEST_F(PowerTest, AFailedConnectionIsRaisedAndWhatWasConnectedStays) {
    Detect(kPortableCard);
    CComPtr<GeneralSink> general;
    CComPtr<SpySink> spy;
    ASSERT_EQ(GeneralSink::CreateInstance(&general), S_OK);
    ASSERT_EQ(SpySink::CreateInstance(&spy), S_OK);
    DWORD general_cookie = CHaSystem::kNoCookie, spy_cookie = CHaSystem::kNoCookie;
    // The general sink connects first, so the failure strikes when half the work is done. It is
    // not rolled back: one general sink remains, no spy sink.
    ASSERT_EQ(simulation_power_->FailOperation(CComBSTR(u"AdviseSpyEvents"), E_OUTOFMEMORY, nullptr, nullptr, 1), S_OK);
    try {
        system_->AdvisePowerEventSink(general->GetUnknown(), general_cookie, spy->GetUnknown(), spy_cookie);
        FAIL() << "no failure";
    } catch (const _com_error& e) {
        EXPECT_EQ(e.Error(), E_OUTOFMEMORY);
    }
    EXPECT_EQ(Sinks(kGeneralSinks), 1);
    EXPECT_EQ(Sinks(kSpySinks), 0);
    // The failure is used up, so the repeat with the same cookie variables connects the spy sink.
    // Its cookie is copied for the comparison after the failed disconnection.
    system_->AdvisePowerEventSink(general->GetUnknown(), general_cookie, spy->GetUnknown(), spy_cookie);
    const DWORD connected_spy = spy_cookie;

    // The first disconnection fails: its cookie is cleared all the same and the second part stays.
    ASSERT_EQ(simulation_power_->FailOperation(CComBSTR(u"UnadviseEvents"), E_FAIL, nullptr, nullptr, 1), S_OK);
    EXPECT_THROW(system_->UnadvisePowerEventSink(general_cookie, spy_cookie), _com_error);
    EXPECT_EQ(general_cookie, CHaSystem::kNoCookie);
    // The exception leaves before the spy part is reached, so this cookie is still valid and the
    // caller keeps what a later disconnection needs.
    EXPECT_EQ(spy_cookie, connected_spy);
    EXPECT_EQ(Sinks(kSpySinks), 1);
}

TEST_F(PowerTest, EachDetectionMakesThePowerManagerAnewOverOneBook) {
    Detect(kPortableCard);
    auto energy = CComQIPtr<IPowerMngEnergy>(system_->GetPowerManager());
    ASSERT_EQ(energy->Reserve(0x2101, 10, 0, 0, 0), S_OK);
    // Gives up the test's own reference to the first power manager, so that it does not keep that
    // object alive through the second detection.
    energy.Release();
    system_->StartHardware();
    ASSERT_TRUE(system_->GetPowerManager());
    // 0x2101 is 8449 in decimal. The reservation made through the first power manager is still in
    // the book after the second detection, so the book does not belong to one power manager
    // object.
    EXPECT_EQ(book_lines(simulation_power_)[2], "module 8449 10 0 0 0");
}

}  // namespace
