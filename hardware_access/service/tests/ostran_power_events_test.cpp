// The program Ostran on the portable chassis in a temporary machine root:
// this test program is a client in another process, which drives the power
// manager loaded into the service through its control object in the shared
// running object table and receives the relayed events through the
// service's connection points; quor-hardware prints the mains and batteries.
#include <gtest/gtest.h>

#include "hardware_access/service/ostran_energy.h"
#include "hardware_access/service/ostran_lib.h"
#include "hardware_access/service/tests/ostran_programs.h"
#include "outside/dorvik/dorvik_control.h"
#include "outside/power_manager/power_manager_control.h"
#include "outside/power_manager/tests/recording_sink.h"
#include "platform/com/connection_point.h"

using namespace ostran_testing;
using recording::Call;

namespace {

using ClientEvents = recording::Sink<_IKeldrinEvents>;
using ClientSpy = recording::Sink<_IKeldrinSpyEvents>;

// Each test gets a new instance, and thus a machine root and a service of its own, so no event or
// power state carries over from one test to the next.
class OstranPowerEvents : public ::testing::Test {
protected:
    // A failed assertion ends the set-up and skips the test body, but TearDown still runs, so it
    // has to cope with pointers that are still null.
    void SetUp() override {
        ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
        ASSERT_EQ(RunToEnd(QUOR_REGSVR, {QUOR_POWER_MNG}).status, 0);
        ASSERT_EQ(Dorvik::use_chassis_file(std::string(QUOR_DATA_DIR) + "/PortableChassis.xml"), ERROR_SUCCESS);
        ASSERT_EQ(RegisterService(), S_OK);
        ASSERT_EQ(CreateKeldrin(&keldrin_), S_OK);
        // Comes after CreateKeldrin, which starts the service: the power manager driven here is
        // the one loaded into that process.
        ASSERT_EQ(PowerMng::get_simulation(&power_), S_OK);
    }
    void TearDown() override {
        // The sinks are disconnected first, while the service still runs to answer. It must also
        // have stopped before root_ is destroyed, since it runs on the files there.
        connections_.Clear();
        power_.Release();
        keldrin_.Release();
        EXPECT_TRUE(StopService());
        CoUninitialize();
    }

    // Declared first, so it is built before the other members and destroyed after them.
    MachineRoot root_;
    CComPtr<IKeldrin4> keldrin_;
    CComPtr<PowerMng::IPowerMngSimulation> power_;
    recording::Connections connections_;
};

TEST_F(OstranPowerEvents, TheMainsAndTheThermalEventsReachAClientInAnotherProcess) {
    CComPtr<ClientEvents> events;
    CComPtr<ClientSpy> spy;
    ASSERT_EQ(ClientEvents::CreateInstance(&events), S_OK);
    ASSERT_EQ(ClientSpy::CreateInstance(&spy), S_OK);
    ASSERT_EQ(connections_.Advise(keldrin_, _IKeldrinEvents::iid, events->GetUnknown()), S_OK);
    ASSERT_EQ(connections_.Advise(keldrin_, _IKeldrinSpyEvents::iid, spy->GetUnknown()), S_OK);

    // Two opposite changes give two events whose order can be checked by value: 0 for off, then
    // -1, which is VARIANT_TRUE, for on.
    ASSERT_EQ(power_->SetAcLine(VARIANT_FALSE), S_OK);
    ASSERT_EQ(power_->SetAcLine(VARIANT_TRUE), S_OK);
    ASSERT_TRUE(events->WaitForCount(2));
    const auto general = events->Calls();
    EXPECT_EQ(general[0].id, 1);
    // The flag arrives as a 16-bit integer, VT_I2, not as VT_BOOL.
    EXPECT_EQ(general[0].types, std::vector<VARTYPE>{VT_I2});
    EXPECT_EQ(general[0].values, std::vector<LONG>{0});
    EXPECT_EQ(general[1].values, std::vector<LONG>{-1});

    ASSERT_EQ(power_->SetFanSpeed(2, 3000), S_OK);
    ASSERT_EQ(power_->SetRoomTemperature(41), S_OK);
    ASSERT_TRUE(spy->WaitForCount(2));
    const auto relayed = spy->Calls();
    // Event 8 being the first call recorded also shows that the mains changes above sent nothing
    // to the spy sink.
    EXPECT_EQ(relayed[0].id, 8);
    EXPECT_EQ(relayed[0].values, (std::vector<LONG>{2, 3000}));
    EXPECT_EQ(relayed[1].id, 9);
    EXPECT_EQ(relayed[1].values, std::vector<LONG>{41});
}

TEST_F(OstranPowerEvents, AReservationThroughTheServiceReachesAClientsSpySinkWithItsTypes) {
    CComPtr<ClientSpy> spy;
    ASSERT_EQ(ClientSpy::CreateInstance(&spy), S_OK);
    ASSERT_EQ(connections_.Advise(keldrin_, _IKeldrinSpyEvents::iid, spy->GetUnknown()), S_OK);
    CComQIPtr<IReserveEnergy> energy(keldrin_);
    ASSERT_TRUE(energy);

    ASSERT_EQ(energy->ReservePower(0x1234, 100, 200, 30, 4), S_OK);
    // The scan's own reservations may still be on their way: wait for this one.
    const auto reserved = spy->WaitFor([](const Call& call) {
        // Calls without values are ruled out before the first one is read.
        return call.id == 3 && !call.values.empty() && call.values[0] == 0x1234;
    });
    ASSERT_TRUE(reserved) << "no module reservation relayed";
    EXPECT_EQ(reserved->types, (std::vector<VARTYPE>{VT_I4, VT_I2, VT_I2, VT_I2, VT_I2, VT_I4}));
    // The five arguments come back in their order, followed by a sixth value that the client did
    // not pass. The handle and that last value are 32 bits wide, the four between them 16.
    EXPECT_EQ(reserved->values, (std::vector<LONG>{0x1234, 100, 200, 30, 4, 1738}));
    EXPECT_EQ(energy->ReleasePower(0x1234, 100, 200, 30, 4), S_OK);
}

TEST_F(OstranPowerEvents, QuorHardwarePowerPrintsTheMainsAndBatteries) {
    ASSERT_EQ(power_->SetAcLine(VARIANT_FALSE), S_OK);
    const Ran ran = RunToEnd(QUOR_HARDWARE, {"power"});
    EXPECT_EQ(ran.status, 0) << ran.output;
    // One search string spans both lines, so they must stand directly after each other.
    EXPECT_NE(ran.output.find("Mains: off line\nBatteries: 2  capacity 85 %  time left 7200 s\n"), std::string::npos)
        << ran.output;
    EXPECT_NE(ran.output.find("battery 1  present  \"VKT Battery B\"  Quor  LION  designed 56000 mW"),
              std::string::npos)
        << ran.output;
}

}  // namespace
