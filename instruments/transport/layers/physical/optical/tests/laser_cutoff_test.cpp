// The laser cut-off and the laser LED over the module's real inventory
// updates: the rate of the layer placed on the connector against the first
// transceiver's Speed text.
#include <gtest/gtest.h>

#include "instruments/transport/layers/physical/optical/tests/optical_fixture.h"

namespace {

using optical_testing::OpticalTest;

// An empty subclass gives these tests a suite name of their own over the shared fixture.
class LaserCutoffTest : public OpticalTest {};

// The cases run on one mounted application, so each starts from the child and inventory the
// previous one left. In the third, mapping 2 means rate 2, but the first transceiver announces
// only STM-4, so the laser is cut off although the second would fit. Mappings 5 and 48 are in no
// line of the rate table and are cut off whatever the speed.
TEST_F(LaserCutoffTest, TheChildsRateAgainstTheFirstTransceiverDecides) {
    const struct {
        int mapping;  // -1: no child
        std::vector<std::string> speeds;
        bool cutoff;
    } cases[] = {
        {-1, {"STM-16"}, true},
        {21, {"STM-16"}, false},
        {2, {"STM-4", "STM-16"}, true},  // the first transceiver alone counts
        {3, {}, true},
        {22, {"STM-4"}, false},
        {23, {"STM-16"}, false},  // the text "STM-1" is inside "STM-16"
        {4, {"STM-1"}, false},
        {5, {"STM-16"}, true},
        {48, {"STM-1"}, true},
    };
    JoinAndMount();
    for (const auto& c : cases) {
        if (c.mapping < 0) {
            // The first case finds no child to remove, hence the check.
            if (!tx.GetChildApplications().empty()) tx.RemoveChildApplication(&child);
        } else {
            Place(static_cast<std::uint8_t>(c.mapping));
        }
        Announce(c.speeds);
        EXPECT_EQ(CutOff(), c.cutoff) << c.mapping << " with " << (c.speeds.empty() ? "no SFP" : c.speeds[0]);
    }
}

TEST_F(LaserCutoffTest, AddingOrRemovingTheChildEvaluatesAtOnceAndEachEvaluationSends) {
    JoinAndMount();
    Announce({"STM-16"});
    // Discards the sends made so far. The count starts again at each reading, which is why the
    // later checks expect 1 and not a running total.
    CutoffSends();
    Place(2);
    EXPECT_FALSE(CutOff()) << "evaluated when the child came";
    EXPECT_EQ(CutoffSends(), 1);
    Announce({"STM-16"});
    EXPECT_FALSE(CutOff());
    EXPECT_EQ(CutoffSends(), 1) << "an unchanged cut-off is sent too";
    tx.RemoveChildApplication(&child);
    EXPECT_TRUE(CutOff()) << "no child: cut off at once";
    EXPECT_EQ(CutoffSends(), 1);
    EXPECT_EQ(tx.GetLaserCutoffProcessor()->GetChildPlacement(), nullptr);
}

TEST_F(LaserCutoffTest, TheLedFollowsLaserCutoffAndAlarmGenerationWithOneCallPerChange) {
    JoinAndMount();
    auto configuration = Find<IOpticalConnectorConfigurationTx>("Tx/Configuration");
    auto injection = Find<IOpticalConnectorInjection>("Tx/Injection");
    ASSERT_TRUE(configuration && injection);
    ASSERT_EQ(configuration->put_LaserStatus(VARIANT_TRUE), S_OK);
    EXPECT_FALSE(application.led.GetLaserLed()) << "no child: cut off";
    // Taken after the laser was switched on, so that only the calls from here on are compared.
    const int before = application.led.Calls();
    // The announcement alone leaves the LED dark, since there is still no child; the placement
    // after it lifts the cut-off and causes the single call.
    Announce({"STM-16"});
    Place(2);
    EXPECT_TRUE(application.led.GetLaserLed()) << "the cut-off lifted lights it, without a call on the configuration";
    EXPECT_EQ(application.led.Calls(), before + 1);
    // The unchanged cut-off is sent and the LED evaluated again, but the recorder returns before
    // counting when the state is the same.
    Announce({"STM-16"});
    EXPECT_EQ(application.led.Calls(), before + 1) << "no change, no call";
    ASSERT_EQ(injection->put_AlarmGenerationStatus(VARIANT_TRUE), S_OK);
    EXPECT_FALSE(application.led.GetLaserLed()) << "a generated loss of signal";
    ASSERT_EQ(injection->put_AlarmGenerationStatus(VARIANT_FALSE), S_OK);
    EXPECT_TRUE(application.led.GetLaserLed());
}

// A failing service call is traced and never stops the evaluation; the
// next evaluation asks again.
TEST_F(LaserCutoffTest, AFailingLedCallIsTracedAndSentAgainAtTheNextEvaluation) {
    JoinAndMount();
    auto configuration = Find<IOpticalConnectorConfigurationTx>("Tx/Configuration");
    ASSERT_EQ(configuration->put_LaserStatus(VARIANT_TRUE), S_OK);
    // From now on the recorder counts a call for a new state and then throws, before storing it,
    // so its LED stays off.
    application.led.SetFailing(true);
    Announce({"STM-16"});
    Place(21);
    EXPECT_FALSE(CutOff()) << "the cut-off changed all the same";
    EXPECT_TRUE(quor::win::wait_for_trace("the laser LED could not be switched on", 0));
    EXPECT_FALSE(application.led.GetLaserLed());
    application.led.SetFailing(false);
    // The repeated announcement changes nothing in the cut-off, yet its send reaches the
    // controller, which asks for the LED again; as the recorder still holds off, the call goes
    // through.
    Announce({"STM-16"});
    EXPECT_TRUE(application.led.GetLaserLed());
}

}  // namespace
