// The DS3 receiver's results as the module sends them over the link.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "instruments/transport/database/tests/bad_bodies.h"
#include "instruments/transport/database/state/tests/controller_fixture.h"
#include "instruments/transport/framework/com/com_interface_manager.h"
#include "instruments/transport/layers/pdh/ds3/test_app_ds3_rx_host.h"
#include "outside/module_peer/module_peer.h"
#include "platform/win/debug_output.h"

namespace {

class Ds3FromModuleTest : public ControllerTest {
protected:
    Ds3FromModuleTest() : ControllerTest(true) {
        application.SetInterfaceManager(&interfaces);
        rx.SetMainApp(&application);
        rx.CreateDbObjects();
        rx.CreateComObjects();  // the configuration's owner, as in the server
        rx.CreateControllers();
        rx.GetAppParam()->RegisterOwner(&owner);
        rx.GetAppParam()->SetReserved(true);
        rx.JoinTestStructure(&handler);
        rx.Mount("/Test/Au3/Ds3/", 0);
    }
    ~Ds3FromModuleTest() override {
        rx.Unmount();
        rx.LeaveTestStructure();
        rx.DestroyControllers();
        rx.DestroyComObjects();
        rx.DestroyDbObjects();
    }
    std::uint32_t Applied() {
        DbAccessKey key(&application.manager);
        return rx.GetStatistic().GetStats().Get(DbObjectStats::DeserializeAndRefresh);
    }
    std::uint32_t RdiSeconds() {
        DbAccessKey key(&application.manager);
        const auto* rdi = static_cast<DbData<AlarmContainer>*>(rx.GetStatistic().FindMember(DbDataIdentifier("AlarmRdi")));
        return rdi->GetValue().GetAlarmedSeconds();
    }

    quor::transport::ComInterfaceManager interfaces;
    TestAppDs3RxHost rx;
};

// Short, long and garbled bodies are refused whole with a trace; a whole
// one is applied, its key-1 alarm being "AlarmRdi".
TEST_F(Ds3FromModuleTest, BadResultsAreRefusedWithATraceAndAGoodOneApplies) {
    const std::string key = "Ds3OhRx\xA7Statistic";
    DbDs3StatisticRx reported(DbObjectIdentifier("Ds3OhRx", "Statistic"));
    AlarmContainer rdi;
    rdi.Set(2, 2, 9);
    static_cast<DbData<AlarmContainer>&>(*reported.FindMember(DbDataIdentifier("AlarmRdi"))).SetValue(rdi);
    const std::vector<std::uint8_t> good = db_testing::RecordBody(reported);
    for (const db_testing::BadBody& bad : db_testing::BadBodiesOf(good)) {
        quor::win::clear_trace();
        application.platform.Peer().Send(ModulePeer::Update, key, bad.body);
        EXPECT_TRUE(quor::win::wait_for_trace(bad.trace, 5000)) << bad.trace;
        EXPECT_EQ(RdiSeconds(), 0u) << bad.trace;
    }
    const std::uint32_t before = Applied();
    application.platform.Peer().Send(ModulePeer::Update, key, good);
    for (int tries = 0; tries < 500 && Applied() == before; ++tries)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(RdiSeconds(), 9u);
}

}  // namespace
