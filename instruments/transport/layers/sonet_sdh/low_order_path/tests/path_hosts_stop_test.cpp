// The low-order and TU-3 path hosts once their controllers are gone: the
// test structure may still remove or add a child while the application
// stops, and the signal label then has no controller to go through.
#include <gtest/gtest.h>

#include "instruments/transport/layers/sonet_sdh/low_order_path/test_app_fg_lp_tx_host.h"
#include "instruments/transport/layers/sonet_sdh/low_order_path/test_app_lp_rx_host.h"
#include "instruments/transport/layers/sonet_sdh/path/test_app_fg_tu3_tx_host.h"
#include "instruments/transport/layers/sonet_sdh/path/test_app_tu3_rx_host.h"
#include "instruments/transport/layers/sonet_sdh/path/tests/path_fixture.h"

namespace {

template <class Host>
class PathHostStopTest : public path_testing::PathTest<Host> {};

using PathHosts = ::testing::Types<TestAppLpRxHost, TestAppFgLpTxHost, TestAppTu3RxHost, TestAppFgTu3TxHost>;
TYPED_TEST_SUITE(PathHostStopTest, PathHosts);

TYPED_TEST(PathHostStopTest, AChildMovedAfterTheControllersWentSendsNothing) {
    EXPECT_TRUE(this->SentForAChildMovedAfterTheControllersWent(16, 48, 40).empty());
}

}  // namespace
