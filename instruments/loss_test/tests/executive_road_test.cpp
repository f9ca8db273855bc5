// The optical loss test set through the executive, as ./run.sh serves it:
// the executive installed from its modules, the demonstration chassis's
// loss test entry bound through the executive adapter, which wraps the
// loss test set's server over the module controller's stand-in; program
// messages through the executive's SCPI access. The transport entry is
// left out here: its server is not part of this test.
#include <gtest/gtest.h>

#include "outside/controler_wq31/controller_wq31.h"
#include "outside/vesk/platform_stand_in.h"
#include "platform/com/ccombstr.h"
#include "remote/executive/tests/demo_executive.h"

namespace {

namespace vesk = quor::outside::vesk;
using quor::remote::testing::Ask;

class LossTestThroughTheExecutive : public quor::remote::testing::DemoExecutiveTest {
protected:
    void SetUp() override {
        DemoExecutiveTest::SetUp();
        ASSERT_EQ(ControlerWq31::register_stand_in(), S_OK);
        ASSERT_EQ(ControlerWq31::get_simulation(&control_), S_OK);
        control_->Reset();
        StartExecutive({QUOR_FERRICK_MODULE, QUOR_EXEC_ADAPTER_MODULE}, {3});
    }
    void TearDown() override {
        control_.Release();
        DemoExecutiveTest::TearDown();
    }

    CComPtr<ControlerWq31::IControllerWq31Simulation> control_;
};

TEST_F(LossTestThroughTheExecutive, ThePowerAndTheStandardCommandsReachTheInstrument) {
    struct Exchange {
        const char* message;
        const char* answer;
    };
    const Exchange exchanges[] = {
        {"SYST3:IDEN?\n", "Quor Engineering Inc.,Wq31,OLT-0001,1.0"},
        {"SENS3:POW?\n", "-3.250000"},
        {"SENSE3:POWER?\n", "-3.250000"},
        {"SYST3:OPT?\n", "NO OPTIONS"},
        {"STAT3:QUES:ENAB 4660;:STAT3:QUES:ENAB?\n", "4660"},
        {"STAT3:PRES;:STAT3:QUES:ENAB?\n", "0"},
        {"SYST:ERR?\n", "0,\"No error\""},
    };
    for (const Exchange& exchange : exchanges)
        EXPECT_EQ(Ask(access_, exchange.message), exchange.answer) << exchange.message;
    LONG simulation = -1;
    control_->get_Simulation(&simulation);
    EXPECT_EQ(simulation, 1) << "the adapter's default options";
    EXPECT_EQ(vesk::BoundDisplayNames(),
              std::vector<std::u16string>{u"QUOR.instrument:addr(0.0.3.0!Quor.ExecAdapter.Ferrick):"});

    // The meter's reading as it changes, and its failure as the instrument's error.
    control_->put_Level(1310, -12.5);
    EXPECT_EQ(Ask(access_, "SENS3:POW?\n"), "-12.500000");
    control_->FailOperation(CComBSTR(u"get_Power"), E_FAIL);
    EXPECT_EQ(Ask(access_, "SENS3:POW?\n").rfind("<", 0), 0u) << "no response to read";
    const std::string error = Ask(access_, "SYST:ERR?\n");
    EXPECT_EQ(error.rfind("-300,\"Device-specific error;", 0), 0u) << error;
}

}  // namespace
