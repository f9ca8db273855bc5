// The power-manager stand-in in the test's process, over the portable
// chassis of data/ or small chassis of the test's.
#include <gtest/gtest.h>

#include <fstream>

#include "outside/dorvik/dorvik_control.h"
#include "outside/power_manager/power_manager_control.h"
#include "outside/power_manager/tests/recording_sink.h"
#include "outside/vesk/platform_stand_in.h"
#include "platform/com/activation.h"
#include "platform/com/ccombstr.h"
#include "platform/com/connection_point.h"
#include "platform/com/errorinfo.h"
#include "platform/win/tests/temp_root.h"

// Declared here because the server is linked into the test program and registers itself from there
// instead of being loaded as a library.
extern "C" HRESULT DllRegisterServer();

using namespace PowerMng;
using recording::Call;

namespace {

using GeneralSink = recording::Sink<_IPowerMngEvents>;
using SpySink = recording::Sink<_IPowerMngSpyEvents>;
using ThermalSink = recording::Sink<_IPowerMngThermalEvents>;

const std::string kPortable = std::string(QUOR_DATA_DIR) + "/PortableChassis.xml";

// Gives each test a temporary root, a registered server, a power manager and the control object.
// The platform outlives the single test, so each one begins by resetting it.
class PowerManagerStandIn : public quor::win::testing::TempRootTest {
protected:
    void SetUp() override {
        // The order matters from here on: the root comes before registration, registration before
        // Create, and Create before get_simulation, because making a power manager is what
        // publishes the control object.
        TempRootTest::SetUp();
        ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
        ASSERT_EQ(DllRegisterServer(), S_OK);
        ASSERT_EQ(Dorvik::use_chassis_file(kPortable), ERROR_SUCCESS);
        info_ = Create();
        ASSERT_TRUE(info_);
        ASSERT_EQ(get_simulation(&simulation_), S_OK);
        // Reads the chassis file chosen above and drops what an earlier test left behind, such as
        // bookings and log lines.
        ASSERT_EQ(simulation_->Reset(), S_OK);
    }
    void TearDown() override {
        // Connections and interface pointers must go before CoUninitialize, since releasing them
        // afterwards would call into COM after it has been shut down.
        connections_.Clear();
        info_.Release();
        simulation_.Release();
        CoUninitialize();
        TempRootTest::TearDown();
    }

    // Uses EXPECT because ASSERT can't be used in a function that returns a value. On failure it
    // returns null, which SetUp then catches.
    static CComPtr<IPowerMngInfo> Create() {
        CComPtr<IPowerMngInfo> info;
        EXPECT_EQ(CoCreateInstance(CLSID_PowerMng, nullptr, CLSCTX_INPROC_SERVER, IPowerMngInfo::iid,
                                   reinterpret_cast<void**>(&info)),
                  S_OK);
        return info;
    }
    // Asks the given object, or the fixture's power manager if there is none, for another
    // interface. The result is null when the object does not offer it.
    template <class I>
    CComPtr<I> As(IUnknown* object = nullptr) {
        CComQIPtr<I> asked(object ? object : info_.p);
        return CComPtr<I>(asked.p);
    }
    // Events arrive on another thread, so a test must call this before it looks at a sink's calls.
    // An ASSERT in here ends only this helper, and the test itself goes on with the failure
    // recorded.
    void Delivered() { ASSERT_EQ(simulation_->WaitForEvents(10000), S_OK); }
    std::vector<std::string> Book() { return book_lines(simulation_); }

    CComPtr<IPowerMngInfo> info_;
    CComPtr<IPowerMngSimulation> simulation_;
    recording::Connections connections_;
};

// Takes ownership: the string is freed after copying, so a BSTR may be passed here only once.
std::u16string Text(BSTR text) {
    std::u16string copy(quor::com::bstr_view(text));
    SysFreeString(text);
    return copy;
}

TEST_F(PowerManagerStandIn, AnswersBatteriesAndMainsOfTheChassisFile) {
    LONG count = 0;
    VARIANT_BOOL on_line = VARIANT_FALSE, present = VARIANT_FALSE;
    LONG capacity = 0, left = 0, designed = 0, full = 0, current = 0, state = 0;
    ASSERT_EQ(info_->DeviceQuantity(&count), S_OK);
    EXPECT_EQ(count, 2);
    ASSERT_EQ(info_->AcLineStatus(&on_line), S_OK);
    EXPECT_EQ(on_line, VARIANT_TRUE);
    ASSERT_EQ(info_->CurrentCapacity(&capacity), S_OK);
    ASSERT_EQ(info_->EstimatedTimeLeft(&left), S_OK);
    EXPECT_EQ(std::make_pair(capacity, left), std::make_pair(LONG(85), LONG(7200)));
    ASSERT_EQ(info_->BatteryPresent(1, &present), S_OK);
    EXPECT_EQ(present, VARIANT_TRUE);
    // Index 2 is one past the last battery. BatteryPresent answers that with success and
    // VARIANT_FALSE, where the name query further down gives E_INVALIDARG.
    ASSERT_EQ(info_->BatteryPresent(2, &present), S_OK);
    EXPECT_EQ(present, VARIANT_FALSE);
    BSTR name = nullptr, maker = nullptr, chemistry = nullptr;
    ASSERT_EQ(info_->BatteryName(1, &name), S_OK);
    ASSERT_EQ(info_->BatteryManufacturer(1, &maker), S_OK);
    ASSERT_EQ(info_->BatteryChemistry(1, &chemistry), S_OK);
    EXPECT_EQ(Text(name), u"VKT Battery B");
    EXPECT_EQ(Text(maker), u"Quor");
    EXPECT_EQ(Text(chemistry), u"LION");
    ASSERT_EQ(info_->BatteryDesignedCapacity(0, &designed), S_OK);
    ASSERT_EQ(info_->BatteryFullChargedCapacity(0, &full), S_OK);
    ASSERT_EQ(info_->BatteryCurrentCapacity(0, &current), S_OK);
    ASSERT_EQ(info_->BatteryPowerState(0, &state), S_OK);
    EXPECT_EQ((std::vector<LONG>{designed, full, current, state}), (std::vector<LONG>{56000, 54000, 46000, 1}));
    // No battery there, no answer; a null out-pointer.
    EXPECT_EQ(info_->BatteryName(2, &name), E_INVALIDARG);
    // The pointer still held the string freed by Text above; null shows that the server clears the
    // result before it rejects the index.
    EXPECT_EQ(name, nullptr);
    EXPECT_EQ(info_->BatteryDesignedCapacity(-1, &designed), E_INVALIDARG);
    EXPECT_EQ(info_->DeviceQuantity(nullptr), E_POINTER);
    // The first line is this test's first query, so the log was emptied by Reset in SetUp and the
    // control object's own calls are not in it.
    EXPECT_EQ(log_lines(simulation_)[0], "DeviceQuantity");
}

// What the transport stand-in serves of the same file.
TEST(PortableChassis, HasItsCardTwoUnitsTheBackplaneAndTheEmbeddedController) {
    quor::outside::vesk::Chassis chassis;
    std::string reason;
    ASSERT_EQ(quor::outside::vesk::LoadChassis(kPortable, &chassis, &reason), S_OK) << reason;
    const auto& hardware = chassis.hardware;
    EXPECT_TRUE(hardware.has_backplane);
    EXPECT_TRUE(hardware.embedded_controller);
    // Collected in the order of the entries, and the comparison below covers order and number as
    // well as the values.
    std::vector<USHORT> ids;
    for (const auto& entry : hardware.entries)
        if (entry.address[3] == 15) ids.push_back(entry.identity.id);
    EXPECT_EQ(ids, (std::vector<USHORT>{0x1335, 0x1337, 0x1336, 0x4001, 0x4000}));
    EXPECT_EQ(hardware.entries.back().address, (std::array<BYTE, 4>{1, 0, 1, 15})) << "the backplane's unit is last";
}

TEST_F(PowerManagerStandIn, AChassisWithoutPowerSectionHasMainsAndNoBattery) {
    std::ofstream(root_ / "rack.xml") << "<chassis><hardware/></chassis>";
    ASSERT_EQ(Dorvik::use_chassis_file((root_ / "rack.xml").string()), ERROR_SUCCESS);
    ASSERT_EQ(simulation_->Reset(), S_OK);
    // Starts at -1, so that the expected 0 must have been written by the call.
    LONG count = -1;
    VARIANT_BOOL on_line = VARIANT_FALSE;
    ASSERT_EQ(info_->DeviceQuantity(&count), S_OK);
    ASSERT_EQ(info_->AcLineStatus(&on_line), S_OK);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(on_line, VARIANT_TRUE);

    std::ofstream(root_ / "bad.xml") << "<chassis>\n<power-manager vcc3='lots'/></chassis>";
    ASSERT_EQ(Dorvik::use_chassis_file((root_ / "bad.xml").string()), ERROR_SUCCESS);
    EXPECT_EQ(simulation_->Reset(), E_FAIL);
    CComPtr<IErrorInfo> error;
    // GetErrorInfo hands the thread's error object over and clears it, so it can be fetched once
    // for each failure.
    ASSERT_EQ(GetErrorInfo(0, &error), S_OK);
    BSTR text = nullptr;
    error->GetDescription(&text);
    EXPECT_NE(Text(text).find(u"bad.xml:2: attribute \"vcc3\""), std::u16string::npos);
}

TEST_F(PowerManagerStandIn, TheBookAddsUpPerModuleAndRefusesBeyondARailsBudget) {
    ASSERT_EQ(simulation_->SetBudget(1000, 1000, 100, 100, 5000), S_OK);
    auto energy = As<IPowerMngEnergy>();
    ASSERT_EQ(energy->Reserve(0x2201, 300, 200, 10, 5), S_OK);
    ASSERT_EQ(energy->Reserve(0x2201, 300, 0, 0, -5),
              S_OK);  // -12 V counted by its magnitude
    ASSERT_EQ(energy->Reserve(0x2101, 100, 0, 0, 0), S_OK);
    // Modules are listed in decimal and in rising order: 0x2101 is 8449 and 0x2201 is 8705. The
    // latter holds 300 + 300 on the first rail and 5 + 5 on the last, where -5 counted as 5. The
    // first rail's total is 600 + 100 = 700.
    EXPECT_EQ(Book(), (std::vector<std::string>{"budget 1000 1000 100 100 5000", "used 700 200 10 10 0",
                                                "module 8449 100 0 0 0", "module 8705 600 200 10 10"}));
    // 301 more on 3.3 V is too much: refused, with the power manager as source;
    // nothing booked.
    EXPECT_EQ(energy->Reserve(0x2301, 301, 0, 0, 0), POWERMNG_E_NO_POWER);
    // 700 in use and 301 more make 1001 against a budget of 1000, so 300 would still have fitted.
    CComPtr<IErrorInfo> error;
    ASSERT_EQ(GetErrorInfo(0, &error), S_OK);
    BSTR source = nullptr;
    error->GetSource(&source);
    EXPECT_EQ(Text(source), kPowerMngSource);
    EXPECT_EQ(Book()[1], "used 700 200 10 10 0");
    // Releasing gives back at most what the module holds.
    ASSERT_EQ(energy->Release(0x2201, 600, 500, 10, 10), S_OK);
    // This module holds nothing, and releasing is still a success that changes nothing. The call
    // before asked for 500 on the second rail where only 200 were held.
    ASSERT_EQ(energy->Release(0x2301, 5, 5, 5, 5), S_OK);
    // A module whose holdings are down to zero loses its line, so 8705 is gone and only the other
    // module's 100 remains in use.
    EXPECT_EQ(Book(),
              (std::vector<std::string>{"budget 1000 1000 100 100 5000", "used 100 0 0 0 0", "module 8449 100 0 0 0"}));

    auto vpower = As<IPowerMngVPower>();
    ASSERT_EQ(vpower->Reserve(USHORT(0x2101), 3000), S_OK);
    // 3000 + 2001 is 5001, one more than the 5000 set as budget. The budget is shared by the
    // modules, not given to each.
    EXPECT_EQ(vpower->Reserve(USHORT(0x2201), 2001), POWERMNG_E_NO_POWER);
    EXPECT_EQ(Book().back(), "vpower 8449 3000");
    ASSERT_EQ(vpower->Release(USHORT(0x2101), 3000), S_OK);
    EXPECT_EQ(Book().back(), "module 8449 100 0 0 0");
}

TEST_F(PowerManagerStandIn, AccountsCountFromOneAndGiveBackWhatTheyHoldWhenClosed) {
    ASSERT_EQ(simulation_->SetBudget(500, 500, 500, 500, 0), S_OK);
    auto modules = As<IPowerMngModuleEnergy>();
    LONG first = 0, second = 0;
    ASSERT_EQ(modules->OpenAccount(0, 0, 1, 3, 1, &first), S_OK);
    ASSERT_EQ(modules->OpenAccount(0, 0, 2, 1, 2, &second), S_OK);
    // Numbering starts again at 1 after the Reset in SetUp, whatever accounts earlier tests
    // opened.
    EXPECT_EQ(std::make_pair(first, second), std::make_pair(LONG(1), LONG(2)));
    ASSERT_EQ(modules->SetThreshold(first, 7), S_OK);
    ASSERT_EQ(modules->Reserve(first, 400, 10, 0, 0), S_OK);
    // The accounts share the rail's budget: 400 + 101 is 501, one more than the 500 allowed.
    EXPECT_EQ(modules->Reserve(second, 101, 0, 0, 0), POWERMNG_E_NO_POWER);
    // An account's line gives its number, address, slot count, threshold and four currents. The
    // refused reservation leaves the second account at zero.
    EXPECT_EQ(Book(), (std::vector<std::string>{"budget 500 500 500 500 0", "used 400 10 0 0 0",
                                                "account 1 0.0.1.3 1 7 400 10 0 0", "account 2 0.0.2.1 2 0 0 0 0 0"}));
    ASSERT_EQ(modules->CloseAccount(first), S_OK);
    // Takes the whole budget of 500, which is possible only because closing the first account gave
    // back its 400.
    ASSERT_EQ(modules->Reserve(second, 500, 0, 0, 0), S_OK);
    // A closed number stays invalid for closing again and for reserving.
    EXPECT_EQ(modules->CloseAccount(first), E_INVALIDARG);
    EXPECT_EQ(modules->Reserve(first, 1, 0, 0, 0), E_INVALIDARG);
    // An account must cover at least one slot, so a slot count of 0 is refused.
    EXPECT_EQ(modules->OpenAccount(0, 0, 1, 1, 0, &first), E_INVALIDARG);
    EXPECT_EQ(modules->OpenAccount(0, 0, 1, 1, 1, nullptr), E_POINTER);
    // The 10 that the first account held on the second rail went back as well, and the refused
    // calls added nothing.
    EXPECT_EQ(Book()[1], "used 500 0 0 0 0");
}

TEST_F(PowerManagerStandIn, OneBookForEveryPowerManagerOfTheProcess) {
    ASSERT_EQ(As<IPowerMngEnergy>()->Reserve(0x2101, 10, 20, 30, 40), S_OK);
    info_.Release();  // the last power manager goes; the platform stays
    info_ = Create();
    EXPECT_EQ(Book()[2], "module 8449 10 20 30 40");
    LONG account = 0;
    ASSERT_EQ(As<IPowerMngModuleEnergy>()->OpenAccount(0, 0, 1, 1, 1, &account), S_OK);
    // A second power manager continues the numbering, so its first account is number 2.
    CComPtr<IPowerMngModuleEnergy> other = As<IPowerMngModuleEnergy>(Create());
    ASSERT_EQ(other->OpenAccount(0, 0, 1, 2, 1, &account), S_OK);
    EXPECT_EQ(account, 2);
}

TEST_F(PowerManagerStandIn, ACallFailsAsAskedWithOrWithoutErrorInformation) {
    auto modules = As<IPowerMngModuleEnergy>();
    // Plans three kinds of failure: with a description but no source, with neither and repeated,
    // and with both. They take effect when the named operations are called further down.
    ASSERT_EQ(simulation_->FailOperation(CComBSTR(u"OpenAccount"), E_FAIL, nullptr, CComBSTR(u"broken"), 1), S_OK);
    ASSERT_EQ(simulation_->FailOperation(CComBSTR(u"AcLineStatus"), E_ACCESSDENIED, nullptr, nullptr, -1), S_OK);
    ASSERT_EQ(simulation_->FailOperation(CComBSTR(u"Reserve"), POWERMNG_E_NO_POWER, CComBSTR(u"Elsewhere"),
                                         CComBSTR(u"Other words."), 1),
              S_OK);
    LONG account = -1;
    EXPECT_EQ(modules->OpenAccount(0, 0, 1, 1, 1, &account), E_FAIL);
    // It was -1 before the call, so the 0 shows that OpenAccount clears the result even when it
    // fails.
    EXPECT_EQ(account, 0);
    CComPtr<IErrorInfo> error;
    ASSERT_EQ(GetErrorInfo(0, &error), S_OK);
    GUID iid{};
    BSTR text = nullptr, source = nullptr;
    error->GetGUID(&iid);
    error->GetDescription(&text);
    error->GetSource(&source);
    // The error names the interface that was called, because each method passes its own id to
    // Enter.
    EXPECT_EQ(iid, IPowerMngModuleEnergy::iid);
    EXPECT_EQ(Text(text), u"broken");
    EXPECT_EQ(Text(source), kPowerMngSource);
    EXPECT_EQ(modules->OpenAccount(0, 0, 1, 1, 1, &account), S_OK);  // once only
    VARIANT_BOOL on_line = VARIANT_FALSE;
    // Twice, to show that a failure planned with -1 is not used up by the first call. As it has no
    // description, no error object is left behind, hence S_FALSE.
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(info_->AcLineStatus(&on_line), E_ACCESSDENIED);
        CComPtr<IErrorInfo> none;
        EXPECT_EQ(GetErrorInfo(0, &none), S_FALSE);
    }
    EXPECT_EQ(As<IPowerMngEnergy>()->Reserve(1, 1, 1, 1, 1), POWERMNG_E_NO_POWER);
    // The smart pointer must be empty before its address is passed to be filled again, or the old
    // reference would be lost.
    error.Release();
    ASSERT_EQ(GetErrorInfo(0, &error), S_OK);
    error->GetSource(&source);
    EXPECT_EQ(Text(source), u"Elsewhere");
    // The three lines are the budget, the use and the one account opened by the second
    // OpenAccount.
    EXPECT_EQ(Book().size(), 3u) << "the failed call booked nothing";
    // Failed calls are logged along with the others, so OpenAccount is there twice. Calls on the
    // control object are not logged.
    EXPECT_EQ(log_lines(simulation_), (std::vector<std::string>{"OpenAccount 0 0 1 1 1", "OpenAccount 0 0 1 1 1",
                                                                "AcLineStatus", "AcLineStatus", "Reserve 1 1 1 1 1"}));
}

TEST_F(PowerManagerStandIn, ChangesOfMainsAndBatteriesFireTheGeneralEvents) {
    CComPtr<GeneralSink> first, second;
    ASSERT_EQ(GeneralSink::CreateInstance(&first), S_OK);
    ASSERT_EQ(GeneralSink::CreateInstance(&second), S_OK);
    // One sink on each of two power managers, so the test shows that an event reaches the sinks of
    // both and not just those of one object.
    ASSERT_EQ(connections_.Advise(info_, _IPowerMngEvents::iid, first.p->GetUnknown()), S_OK);
    CComPtr<IPowerMngInfo> other = Create();
    ASSERT_EQ(connections_.Advise(other, _IPowerMngEvents::iid, second.p->GetUnknown()), S_OK);
    LONG sinks = 0;
    ASSERT_EQ(simulation_->GetSinkCount(kGeneralSinks, &sinks), S_OK);
    EXPECT_EQ(sinks, 2);
    first->answer = E_FAIL;  // keeps the event from nobody

    ASSERT_EQ(simulation_->SetAcLine(VARIANT_FALSE), S_OK);
    ASSERT_EQ(simulation_->SetCapacity(40), S_OK);
    ASSERT_EQ(simulation_->SetTimeLeft(1800), S_OK);
    ASSERT_EQ(simulation_->SetBattery(1, CComBSTR(u"")), S_OK);
    ASSERT_EQ(simulation_->RaiseCriticalTemperature(), S_OK);
    Delivered();
    for (GeneralSink* sink : {first.p, second.p}) {
        const auto calls = sink->Calls();
        ASSERT_EQ(calls.size(), 5u);
        EXPECT_EQ(calls[0].id, DISPID_AcLineStatus);
        EXPECT_EQ(calls[0].types, std::vector<VARTYPE>{VT_BOOL});
        EXPECT_EQ(calls[0].values, std::vector<LONG>{0});
        EXPECT_EQ(calls[1].values, std::vector<LONG>{40});
        EXPECT_EQ(calls[2].values, std::vector<LONG>{1800});
        // The first event was checked by name, and the other four must follow in the order in
        // which the changes were made.
        EXPECT_EQ((std::vector<DISPID>{calls[1].id, calls[2].id, calls[3].id, calls[4].id}),
                  (std::vector<DISPID>{2, 3, 4, 5}));
        EXPECT_TRUE(calls[3].types.empty());
        EXPECT_NE(calls[0].thread, GetCurrentThreadId()) << "events come on the stand-in's thread";
    }
    VARIANT_BOOL on_line = VARIANT_TRUE;
    LONG count = 0;
    ASSERT_EQ(info_->AcLineStatus(&on_line), S_OK);
    ASSERT_EQ(info_->DeviceQuantity(&count), S_OK);
    EXPECT_EQ(on_line, VARIANT_FALSE);
    EXPECT_EQ(count, 1);
    // Two separate reasons for a refusal: here the entry is well formed but the index is out of
    // reach, and on the next line the index is good but the element is not <battery>.
    EXPECT_EQ(simulation_->SetBattery(3, CComBSTR(u"<battery/>")), E_INVALIDARG);
    EXPECT_EQ(simulation_->SetBattery(1, CComBSTR(u"<cell/>")), E_INVALIDARG);
}

TEST_F(PowerManagerStandIn, EveryReservationReleaseAndRefusalFiresTheSpyEvents) {
    CComPtr<SpySink> spy;
    ASSERT_EQ(SpySink::CreateInstance(&spy), S_OK);
    ASSERT_EQ(connections_.Advise(info_, _IPowerMngSpyEvents::iid, spy.p->GetUnknown()), S_OK);
    ASSERT_EQ(simulation_->SetBudget(1000, 1000, 1000, 1000, 0), S_OK);
    auto energy = As<IPowerMngEnergy>();
    ASSERT_EQ(energy->Reserve(0x2101, 100, 200, 10, 0), S_OK);
    EXPECT_EQ(energy->Reserve(0x2201, 1000, 0, 0, 0), POWERMNG_E_NO_POWER);
    ASSERT_EQ(energy->Release(0x2101, 100, 200, 10, 0), S_OK);
    ASSERT_EQ(simulation_->SetCharger(15000), S_OK);
    ASSERT_EQ(simulation_->RaiseChargerFailed(), S_OK);
    Delivered();
    const auto calls = spy->Calls();
    ASSERT_EQ(calls.size(), 11u);
    std::vector<DISPID> ids;
    for (const Call& call : calls) ids.push_back(call.id);
    // Each booking call fires three events: its own (3 reserve, 5 refusal, 4 release), then 2 for
    // what is in use and 1 for what is available. With 7 for the charger and 6 for its failure
    // that makes 3 * 3 + 2 = 11.
    EXPECT_EQ(ids, (std::vector<DISPID>{3, 2, 1, 5, 2, 1, 4, 2, 1, 7, 6}));
    // The module, four currents, their power in mW: 3.3 * 100 + 5 * 200 + 12
    // * 10.
    EXPECT_EQ(calls[0].types, (std::vector<VARTYPE>{VT_I4, VT_I2, VT_I2, VT_I2, VT_I2, VT_I4}));
    // The last number is the power: 330 + 1000 + 120 = 1450.
    EXPECT_EQ(calls[0].values, (std::vector<LONG>{0x2101, 100, 200, 10, 0, 1450}));
    EXPECT_EQ(calls[1].values, (std::vector<LONG>{100, 200, 10, 0, 1450}));       // in use
    // What is left of 1000 on each rail after the reservation. The power is worked out from those
    // remainders: 2970 + 4000 + 11880 + 12000 = 30850.
    EXPECT_EQ(calls[2].values, (std::vector<LONG>{900, 800, 990, 1000, 30850}));  // available
    // A refusal reports the demand that was turned down, 3.3 * 1000 = 3300, although nothing was
    // booked.
    EXPECT_EQ(calls[3].values, (std::vector<LONG>{0x2201, 1000, 0, 0, 0, 3300}));
    EXPECT_EQ(calls[6].values, (std::vector<LONG>{0x2101, 100, 200, 10, 0, 1450}));
    EXPECT_EQ(calls[9].values, std::vector<LONG>{15000});
    EXPECT_EQ(calls[10].types, std::vector<VARTYPE>{});
}

TEST_F(PowerManagerStandIn, TheFanAndTemperatureObjectFiresTheThermalEvents) {
    CComPtr<IPowerMngFanTemperature> fan, again;
    auto thermal = As<IPowerMngThermal>();
    ASSERT_TRUE(thermal);
    ASSERT_EQ(thermal->GetFanTemperature(&fan), S_OK);
    ASSERT_EQ(thermal->GetFanTemperature(&again), S_OK);
    // The power manager makes its fan object once and keeps it, so a sink connected through one
    // pointer is also seen through the other.
    EXPECT_EQ(fan.p, again.p);
    EXPECT_EQ(thermal->GetFanTemperature(nullptr), E_POINTER);
    CComPtr<ThermalSink> sink;
    ASSERT_EQ(ThermalSink::CreateInstance(&sink), S_OK);
    ASSERT_EQ(connections_.Advise(fan, _IPowerMngThermalEvents::iid, sink.p->GetUnknown()), S_OK);
    ASSERT_EQ(simulation_->SetFanSpeed(2, 3000), S_OK);
    ASSERT_EQ(simulation_->SetRoomTemperature(41), S_OK);
    Delivered();
    const auto calls = sink->Calls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].id, DISPID_FanSpeed);
    EXPECT_EQ(calls[0].types, (std::vector<VARTYPE>{VT_I4, VT_I4}));
    EXPECT_EQ(calls[0].values, (std::vector<LONG>{2, 3000}));
    EXPECT_EQ(calls[1].id, DISPID_RoomTemperature);
    EXPECT_EQ(calls[1].values, std::vector<LONG>{41});
    // The call with a null pointer is missing because it is refused before it is logged. The last
    // entry is the connection made to the fan object.
    EXPECT_EQ(log_lines(simulation_),
              (std::vector<std::string>{"GetFanTemperature", "GetFanTemperature", "AdviseThermalEvents"}));
}

TEST_F(PowerManagerStandIn, AFailedAdviseConnectsNothingAndAFailedUnadviseIsReported) {
    CComPtr<GeneralSink> sink;
    ASSERT_EQ(GeneralSink::CreateInstance(&sink), S_OK);
    CComPtr<IConnectionPoint> point;
    // Goes to the connection point directly and not through connections_, so that the test sees
    // the results of Advise and Unadvise themselves.
    ASSERT_EQ(As<IConnectionPointContainer>()->FindConnectionPoint(_IPowerMngEvents::iid, &point), S_OK);
    ASSERT_EQ(simulation_->FailOperation(CComBSTR(u"AdviseEvents"), E_OUTOFMEMORY, nullptr, nullptr, 1), S_OK);
    DWORD cookie = 0;
    EXPECT_EQ(point->Advise(sink->GetUnknown(), &cookie), E_OUTOFMEMORY);
    // Starts at -1, so the 0 must come from the call. It shows that the refused sink was not kept.
    LONG sinks = -1;
    ASSERT_EQ(simulation_->GetSinkCount(kGeneralSinks, &sinks), S_OK);
    EXPECT_EQ(sinks, 0);
    // The planned failure was for one call and is used up, so the same sink now connects.
    ASSERT_EQ(point->Advise(sink->GetUnknown(), &cookie), S_OK);
    ASSERT_EQ(simulation_->FailOperation(CComBSTR(u"UnadviseEvents"), E_FAIL, nullptr, nullptr, 1), S_OK);
    // Only the reported result is checked here, not whether the sink is still connected
    // afterwards.
    EXPECT_EQ(point->Unadvise(cookie), E_FAIL);
}

}  // namespace
