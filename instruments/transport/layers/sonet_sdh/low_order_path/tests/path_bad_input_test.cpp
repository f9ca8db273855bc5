#include <gtest/gtest.h>

#include <string>

#include "instruments/transport/test_case/state/tests/controller_fixture.h"
#include "instruments/transport/object_model/com_interface_manager.h"
#include "instruments/transport/layers/common/tests/layer_start.h"
#include "instruments/transport/layers/common/tests/refused_bodies.h"
#include "instruments/transport/layers/sonet_sdh/low_order_path/test_app_lp_rx_host.h"
#include "instruments/transport/layers/sonet_sdh/path/test_app_tu3_rx_host.h"

namespace {

// The low-order path and TU-3 receivers over the module link to the module
// peer, each placed on a line of its own.
class PathBadInputTest : public ControllerTest {
protected:
    PathBadInputTest() : ControllerTest(true) {
        application.SetInterfaceManager(&interfaces);
        Place(lp, 18, "Au4[@id='1']/Tu12[@id='1']/");
        Place(tu3, 16, "Au4[@id='2']/Tu3[@id='1']/");
    }
    ~PathBadInputTest() override {
        tu3.Unmount();
        lp.Unmount();
        layer_testing::StopLayer(tu3);
        layer_testing::StopLayer(lp);
    }

    void Place(ApfTestApplication& path, std::uint8_t mapping, const std::string& below) {
        layer_testing::MakeLayer(path, application, owner);
        path.GetAppParam()->SetMapping(mapping);
        path.JoinTestStructure(&handler);
        path.Mount("/Pirrow/Test[@id='1']/Optical[@id='1'][@dir='Rx']/Stm16/" + below, 0);
    }

    quor::transport::ComInterfaceManager interfaces;
    TestAppLpRxHost lp;
    TestAppTu3RxHost tu3;
};

// Short, long and garbled bodies of the module's path records are refused
// with a trace and change nothing.
TEST_F(PathBadInputTest, ShortLongOrGarbledBodiesAreRefusedWhole) {
    DbObject* const records[] = {&lp.GetStatistic(), &lp.GetOhStatistic(), &tu3.GetStatistic(), &tu3.GetOhStatistic()};
    for (DbObject* record : records)
        layer_testing::ExpectBadBodiesRefused(application.platform.Peer(), application.manager, *record);
}

}  // namespace
