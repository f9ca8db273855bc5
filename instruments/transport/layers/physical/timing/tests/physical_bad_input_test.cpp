#include <gtest/gtest.h>

#include "instruments/transport/test_case/state/tests/controller_fixture.h"
#include "instruments/transport/object_model/com_interface_manager.h"
#include "instruments/transport/layers/common/tests/layer_start.h"
#include "instruments/transport/layers/common/tests/refused_bodies.h"
#include "instruments/transport/layers/physical/electrical/test_app_elec_conn_rx_host.h"
#include "instruments/transport/layers/physical/ethernet/test_app_external_ethernet_rx_host.h"
#include "instruments/transport/layers/physical/timing/tests/external_timing_start.h"

namespace {

// The physical interfaces' receivers over the module link to the module
// peer: the external timing pair, the first Bantam connector's receiver
// and the external Ethernet receiver, each started and placed.
class PhysicalBadInputTest : public ControllerTest {
protected:
    PhysicalBadInputTest() : ControllerTest(true) {
        application.SetInterfaceManager(&interfaces);
        timing_testing::Start(timing_tx, timing_rx, application);
        layer_testing::StartLayer(connector, application, owner, &handler, "/Pirrow/Test[@id='1']/Bantam[@id='1']/Rx/");
        layer_testing::StartLayer(ethernet, application, owner, &handler, "/Pirrow/Test[@id='1']/ExternalEthernet/Rx/");
    }
    ~PhysicalBadInputTest() override {
        layer_testing::StopLayer(ethernet);
        layer_testing::StopLayer(connector);
        timing_testing::Stop(timing_tx, timing_rx);
    }

    quor::transport::ComInterfaceManager interfaces;
    SubAppExternalTimingTxHost timing_tx;
    SubAppExternalTimingRxHost timing_rx;
    TestAppElecConnRxHost connector;
    TestAppExternalEthernetRxHost ethernet;
};

// Short, long and garbled bodies of the module's records are refused with
// a trace and change nothing.
TEST_F(PhysicalBadInputTest, ShortLongOrGarbledBodiesAreRefusedWhole) {
    DbObject* const records[] = {timing_rx.GetStatisticObject(), &connector.GetStatistic(), &ethernet.GetStatistic()};
    for (DbObject* record : records) {
        ASSERT_NE(record, nullptr);
        layer_testing::ExpectBadBodiesRefused(application.platform.Peer(), application.manager, *record);
    }
}

}  // namespace
