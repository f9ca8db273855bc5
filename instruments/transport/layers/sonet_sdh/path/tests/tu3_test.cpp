/*
 * Mounts the TU-3 receive host through the section fixture and checks only that its Injection
 * object can then be found by key.
 */
#include <gtest/gtest.h>

#include "instruments/transport/layers/sonet_sdh/path/test_app_fg_tu3_tx_host.h"
#include "instruments/transport/layers/sonet_sdh/path/test_app_tu3_rx_host.h"
#include "instruments/transport/layers/sonet_sdh/section/tests/section_com_fixture.h"

namespace {

class Tu3RxTest : public SectionComTest<TestAppTu3RxHost> {};

TEST_F(Tu3RxTest, Builds) {
    JoinAndMount(16, 3);
    EXPECT_TRUE(Find<ITu3InjectionRx>("Injection"));
}

}  // namespace
