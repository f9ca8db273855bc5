// The transport instrument as ./run.sh serves it: the executive installed
// from its modules with Pirrow registered, on the demonstration chassis,
// whose transport entry the executive binds and the moniker initialises in
// demonstration mode; program messages through the executive's SCPI access.
// The self-test and the reset, which the instrument does not implement,
// report failure while it runs.
#include <gtest/gtest.h>

#include "outside/vesk/platform_stand_in.h"
#include "remote/executive/tests/demo_executive.h"

namespace {

namespace vesk = quor::outside::vesk;

// Only the transport's entry: the loss test set's servers are not registered here.
class ThroughTheExecutive : public quor::remote::testing::DemoExecutiveTest {
protected:
    void SetUp() override {
        DemoExecutiveTest::SetUp();
        StartExecutive({QUOR_PIRROW_MODULE}, {1});
    }
};

TEST_F(ThroughTheExecutive, StandardCommandsReachTheDemonstrationInstrument) {
    struct Exchange {
        const char* message;
        const char* answer;
    };
    const Exchange exchanges[] = {
        {"STAT1:QUES:PTR?\n", "-1"},
        {"STAT1:QUES:ENAB 4660;:STAT1:QUES:ENAB?\n", "4660"},
        {"STAT1:PRES;:STAT1:QUES:ENAB?\n", "0"},
        {"SYST1:IDEN?\n", "Quor Engineering Inc.,,,"},
        {"SYST1:OPT?\n", "NO OPTIONS"},
        {"SYST:ERR?\n", "0,\"No error\""},
        {"*TST?\n", "1"},
    };
    for (const Exchange& exchange : exchanges)
        EXPECT_EQ(quor::remote::testing::Ask(access_, exchange.message), exchange.answer) << exchange.message;
    // The instrument's reset is not implemented: *RST reports it.
    quor::remote::testing::SafeArrayHolder reset(quor::remote::testing::ProgramBytes("*RST\n"));
    EXPECT_EQ(access_->WriteBinary(reset.array), S_OK);
    const std::string error = quor::remote::testing::Ask(access_, "SYST:ERR?\n");
    EXPECT_EQ(error.rfind("-300,\"Device-specific error;Not implemented (compo:QUOR.PIRROW.COMPIRROW.1);", 0), 0u)
        << error;
    EXPECT_EQ(vesk::BoundDisplayNames(),
              std::vector<std::u16string>{u"QUOR.instrument:addr(0.0.1.0!QUOR.Pirrow.ComPirrow):"});
}

}  // namespace
