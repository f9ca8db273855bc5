// The DS3 receiver's results as the module sends them over the link.
#include <gtest/gtest.h>

#include "instruments/transport/test_case/state/tests/controller_fixture.h"
#include "instruments/transport/object_model/com_interface_manager.h"
#include "instruments/transport/layers/pdh/common/tests/pdh_from_module.h"
#include "instruments/transport/layers/pdh/common/tests/pdh_layer_calls.h"
#include "instruments/transport/layers/pdh/ds3/test_app_ds3_rx_host.h"

namespace {

class Ds3FromModuleTest : public ControllerTest {
protected:
    Ds3FromModuleTest() : ControllerTest(true) {
        application.SetInterfaceManager(&interfaces);
        pdh_testing::Build(rx, application, owner);  // its COM objects own the configuration, as in the server
        rx.JoinTestStructure(&handler);
        rx.Mount("/Test/Au3/Ds3/", 0);
    }
    ~Ds3FromModuleTest() override { pdh_testing::Release(rx); }
    quor::transport::ComInterfaceManager interfaces;
    TestAppDs3RxHost rx;
};

// Short, long and garbled bodies are refused whole with a trace; a whole
// one is applied, its key-1 alarm being "AlarmRdi".
TEST_F(Ds3FromModuleTest, BadResultsAreRefusedWithATraceAndAGoodOneApplies) {
    pdh_testing::RefuseThenApply(application, rx.GetStatistic(), "AlarmRdi");
    DbAccessKey hold(&application.manager);
    EXPECT_EQ(rx.GetStatistic().Members().FindKeyed(LayerMap::Alarm, 1),
              rx.GetStatistic().FindMember(DbDataIdentifier("AlarmRdi")));
}

}  // namespace
