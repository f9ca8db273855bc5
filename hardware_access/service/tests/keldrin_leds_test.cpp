// The lights through ILaserLed and IPlatformLed: the laser LED read from the
// embedded controller's log, the lock and remote LEDs from the units'
// controller registers.
#include "hardware_access/model/tests/laser_led_log.h"
#include "hardware_access/service/tests/keldrin_fixture.h"

namespace keldrin_test {
namespace {

// Three units with lights, the first of each rack card.
const char kThreeUnits[] = R"(
  <entry address="0.0.0.15" id="0x4001"/>
  <entry address="0.0.1.15" id="0x4000" options="1=1 4=10"/><entry address="0.0.1.14"/>
  <entry address="1.0.0.15" id="0x4001"/>
  <entry address="1.0.1.15" id="0x4000"/><entry address="1.0.1.14"/>
  <entry address="2.0.0.15" id="0x4001"/>
  <entry address="2.0.1.15" id="0x4000"/><entry address="2.0.1.14"/>)";
// The controllers sit in slot 14 of unit 1 on cards 0, 1 and 2; the index here is the card number.
const ULONG kControllers[] = {stand_in::Addr(0, 0, 1, 14), stand_in::Addr(1, 0, 1, 14), stand_in::Addr(2, 0, 1, 14)};
constexpr ULONG kLedRegister = 7;
// Both lights share register 7, one bit each, so a test masks the bit it means.
constexpr BYTE kLockLed = 0x02;
constexpr BYTE kRemoteLed = 0x01;

class KeldrinLedTest : public KeldrinTest {
protected:
    // The log is cleared after the start, so what a test reads there comes from its own calls.
    void StartPortable() {
        Start(laser_led::kPortableChassis);
        ASSERT_EQ(started_, S_OK);
        ASSERT_EQ(keldrin_->System().GetPlatformType(), Vkt70);
        ec_ = CComQIPtr<IEcDriverSimulation>(platform_.p);
        ASSERT_NE(ec_.p, nullptr);
        ec_->ClearBufferLog();
    }
    void TearDown() override {
        // Released before the base fixture takes its own parts down, so that no reference is left
        // from here.
        ec_ = nullptr;
        KeldrinTest::TearDown();
    }
    BYTE Leds(ULONG controller) {
        BYTE value = 0;
        EXPECT_EQ(simulation_->GetRegister(controller, kLedRegister, &value), S_OK);
        return value;
    }

    CComPtr<IEcDriverSimulation> ec_;
};

TEST_F(KeldrinLedTest, TheLaserLedStaysLitUntilTheLastLaserIsOff) {
    StartPortable();
    auto laser = As<ILaserLed>();
    struct Step {
        VARIANT_BOOL state;
        SHORT slot;  // module A is 1, B is 2
        std::vector<int> sent;
        ULONG count;
    };
    // Any non-zero state is on; the location takes no part in the count.
    const Step steps[] = {{VARIANT_TRUE, 1, {2}, 1}, {1, 2, {2}, 2},     {0, 1, {}, 1},
                          {0, 2, {0}, 0},            {0, 2, {0}, 0},     {VARIANT_TRUE, 1, {2}, 1},
                          {VARIANT_TRUE, 1, {2}, 2}, {0, 1, {}, 1}};
    int index = 0;
    // Two switch-ons count to 2 and send 2 each time. The first switch-off sends nothing, as one
    // laser is still in use, and the second brings the count to 0 and sends 0. One more at 0 sends
    // 0 again and leaves the count there. At the end slot 1 is switched on twice and off once, and
    // the remaining count of 1 shows that uses are counted, not slots.
    for (const Step& step : steps) {
        SCOPED_TRACE(index++);
        EXPECT_EQ(laser->ChangeLaserLedState(step.state, 0, 0, 1, step.slot), S_OK);
        EXPECT_EQ(laser_led::Take(ec_), step.sent);
        EXPECT_EQ(keldrin_->System().GetLaserUsageCount(), step.count);
    }
}

TEST_F(KeldrinLedTest, TheCountOutlivesTheConnection) {
    StartPortable();
    auto laser = As<ILaserLed>();
    ASSERT_EQ(laser->ChangeLaserLedState(VARIANT_TRUE, 0, 0, 1, 1), S_OK);
    ASSERT_EQ(keldrin_->DisconnectFromHardware(false), S_OK);
    ASSERT_EQ(keldrin_->ConnectToHardware(), S_OK);
    EXPECT_EQ(keldrin_->System().GetLaserUsageCount(), 1u);
    // Whatever the reconnect wrote is cleared, which leaves the switch-off alone in the log. The 0
    // it sends shows that the count went from 1 to 0 across the two connections.
    ec_->ClearBufferLog();
    ASSERT_EQ(laser->ChangeLaserLedState(VARIANT_FALSE, 0, 0, 1, 1), S_OK);
    EXPECT_EQ(laser_led::Take(ec_), std::vector<int>{0});
}

TEST_F(KeldrinLedTest, OnARackTheLaserIsNotCounted) {
    Start(kThreeUnits);
    ASSERT_EQ(started_, S_OK);
    // The call succeeds without touching the count, so a client need not ask for the platform
    // first.
    EXPECT_EQ(As<ILaserLed>()->ChangeLaserLedState(VARIANT_TRUE, 0, 0, 1, 1), S_OK);
    EXPECT_EQ(keldrin_->System().GetLaserUsageCount(), 0u);
}

TEST_F(KeldrinLedTest, LockAndRemoteLedsAreSwitchedAtEveryUnitAndLitWhenLitAtAny) {
    Start(kThreeUnits);
    ASSERT_EQ(started_, S_OK);
    auto leds = As<IPlatformLed>();
    // 5 is neither of the two VARIANT_BOOL values, so an unwritten output shows.
    VARIANT_BOOL lit = 5;
    ASSERT_EQ(leds->get_LockLed(&lit), S_OK);
    EXPECT_EQ(lit, VARIANT_FALSE);
    ASSERT_EQ(leds->put_LockLed(VARIANT_TRUE), S_OK);
    for (const ULONG controller : kControllers) EXPECT_EQ(Leds(controller) & kLockLed, kLockLed);
    ASSERT_EQ(leds->get_LockLed(&lit), S_OK);
    EXPECT_EQ(lit, VARIANT_TRUE);

    // Remote LEDs off and on at two units; any non-zero value switches on.
    ASSERT_EQ(leds->put_RemoteLed(7), S_OK);
    // Clearing the register at the first and third unit leaves the light on at the second alone,
    // which is enough for the answer to be lit.
    ASSERT_EQ(simulation_->SetRegister(kControllers[0], kLedRegister, 0), S_OK);
    ASSERT_EQ(simulation_->SetRegister(kControllers[2], kLedRegister, 0), S_OK);
    ASSERT_EQ(leds->get_RemoteLed(&lit), S_OK);
    EXPECT_EQ(lit, VARIANT_TRUE);
    ASSERT_EQ(leds->put_RemoteLed(VARIANT_FALSE), S_OK);
    EXPECT_EQ(Leds(kControllers[1]) & kRemoteLed, 0);
    ASSERT_EQ(leds->get_RemoteLed(&lit), S_OK);
    EXPECT_EQ(lit, VARIANT_FALSE);
}

TEST_F(KeldrinLedTest, ThePortablePlatformHasNoLockLed) {
    StartPortable();
    auto leds = As<IPlatformLed>();
    // Cleared so that an empty log at the end proves that neither call reached the component; the
    // put still succeeds and the get answers off.
    simulation_->ClearLog();
    EXPECT_EQ(leds->put_LockLed(VARIANT_TRUE), S_OK);
    VARIANT_BOOL lit = 5;
    EXPECT_EQ(leds->get_LockLed(&lit), S_OK);
    EXPECT_EQ(lit, VARIANT_FALSE);
    EXPECT_TRUE(CallLog().empty());
}

TEST_F(KeldrinLedTest, FailuresNameTheLightsInterface) {
    Start(kThreeUnits);
    ASSERT_EQ(started_, S_OK);
    auto leds = As<IPlatformLed>();
    for (auto get : {&IPlatformLed::get_LockLed, &IPlatformLed::get_RemoteLed}) {
        EXPECT_EQ((leds.p->*get)(nullptr), E_POINTER);
        const PostedError error = TakeError();
        EXPECT_EQ(error.guid, IPlatformLed::iid);
        EXPECT_EQ(error.source, u"Quor.Ostran.Keldrin.1");
        EXPECT_EQ(error.description, u"Invalid pointer");
    }
    // The switch goes from unit to unit and stops at the first failure: with the first controller
    // refusing, the register of the second stays 0.
    Fail(u"SetBits", kControllers[0], E_ACCESSDENIED);
    EXPECT_EQ(leds->put_LockLed(VARIANT_TRUE), E_ACCESSDENIED);
    EXPECT_EQ(TakeError().guid, IPlatformLed::iid);
    EXPECT_EQ(Leds(kControllers[1]), 0);
}

}  // namespace
}  // namespace keldrin_test
