// The PDH receivers over the module link: short, long and garbled
// statistics bodies from the module are refused whole with a trace, and a
// whole one is applied; a put the module never acknowledges.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "instruments/transport/test_case/state/tests/controller_fixture.h"
#include "instruments/transport/object_model/com_interface_manager.h"
#include "instruments/transport/layers/pdh/common/tests/pdh_from_module.h"
#include "instruments/transport/layers/pdh/common/tests/pdh_layer_calls.h"
#include "instruments/transport/layers/pdh/ds1/test_app_ds1_rx_host.h"
#include "instruments/transport/layers/pdh/e1/test_app_e1_rx_host.h"
#include "instruments/transport/layers/pdh/e1/test_app_e1_tx_host.h"
#include "instruments/transport/layers/pdh/e2/test_app_e2_rx_host.h"
#include "instruments/transport/layers/pdh/e3/test_app_e3_rx_host.h"
#include "instruments/transport/layers/pdh/e4/test_app_e4_rx_host.h"
#include "platform/com/tests/error_seen.h"
#include "outside/module_peer/module_peer.h"
#include "platform/win/debug_output.h"

namespace {

class PdhModuleLinkTest : public ControllerTest {
protected:
    PdhModuleLinkTest() : ControllerTest(true) {
        application.SetInterfaceManager(&interfaces);
        for (ApfTestApplication* layer : Layers()) {
            pdh_testing::Build(*layer, application, owner);
            layer->JoinTestStructure(&handler);
            layer->Mount("/Test/" + layer->GetIdentifier().GetName() + "/", 0);
        }
    }
    ~PdhModuleLinkTest() override {
        e1.ClearCoupledApplication();
        for (ApfTestApplication* layer : Layers()) pdh_testing::Release(*layer);
    }
    std::vector<ApfTestApplication*> Layers() { return {&e1, &ds1, &e1_tx, &e2, &e3, &e4}; }

    static inline const std::string kTxPath = "/Test/E1OhTx/";
    quor::transport::ComInterfaceManager interfaces;
    TestAppE1RxHost e1;
    TestAppDs1RxHost ds1;
    TestAppE1TxHost e1_tx;
    TestAppE2RxHost e2;
    TestAppE3RxHost e3;
    TestAppE4RxHost e4;
};

TEST_F(PdhModuleLinkTest, BadStatisticsBodiesAreRefusedWholeAndAGoodOneApplies) {
    pdh_testing::RefuseThenApply(application, e1.GetStatistic(), "AlarmTs16Ais");
    pdh_testing::RefuseThenApply(application, ds1.GetStatistic(), "AlarmOof");
    pdh_testing::RefuseThenApply(application, e2.GetStatistic(), "AlarmLof");
    pdh_testing::RefuseThenApply(application, e3.GetStatistic(), "AlarmRai");
    pdh_testing::RefuseThenApply(application, e4.GetStatistic(), "AlarmLof");
}

// A client's put fails when the module never acknowledges it, and both
// directions keep the old framing: the coupled copy made on the way is
// told the old value again and sent once more (its sends are traced).
TEST_F(PdhModuleLinkTest, APutTheModuleNeverAcknowledgesFailsAndLeavesBothDirectionsAsTheyWere) {
    e1.SetCoupledApplication(&e1_tx);
    CComPtr<IDispatch> found;
    ASSERT_EQ(interfaces.GetInterface(kTxPath + "Configuration", &found.p), S_OK);
    CComPtr<IE1ConfigurationTx> framing;
    ASSERT_EQ(found->QueryInterface(IE1ConfigurationTx::iid, reinterpret_cast<void**>(&framing.p)), S_OK);
    const std::string rx_key = ModulePeer::ToHex(std::vector<std::uint8_t>{'E', '1', 'O', 'h', 'R', 'x', 0xA7});
    application.platform.Take();
    application.manager.SetAnswerWait(100);
    application.platform.Peer().Withhold(ModulePeer::Completed);
    quor::win::clear_trace();
    EXPECT_EQ(framing->put_Framing(E1FramingPcm31), static_cast<HRESULT>(0xC004040C));
    EXPECT_EQ(quor::com::testing::take_error().description, "Operation TimeOut");
    EXPECT_TRUE(quor::win::wait_for_trace("time-out waiting for ack", 0));
    EXPECT_EQ(SentTo(application.platform, rx_key + " 43"), 2) << "the copy, then the old framing again";
    DbAccessKey hold(&application.manager);
    const auto framing_of = [](DbObject& record) {
        return static_cast<DbData<std::uint8_t>&>(*record.FindMember(DbDataIdentifier("Framing"))).GetValue();
    };
    EXPECT_EQ(framing_of(e1_tx.GetConfiguration()), E1FramingPcm30);
    EXPECT_EQ(framing_of(e1.GetConfiguration()), E1FramingPcm30);
}

}  // namespace
