// Starting the transport stand-in and telling the platform from the
// identities of card 0 and of the first unit behind a rack card.
#include <gtest/gtest.h>

#include <algorithm>

#include "hardware_access/model/ha_system.h"
#include "hardware_access/model/tests/stand_in.h"

using namespace CindralLib;

namespace {

// The card byte is the lowest and the slot byte the highest, giving 0x0F000000 for the card and
// 0x0F010000 for its first unit.
constexpr ULONG kCard = AddressValue(0, 0, 0, 15);
constexpr ULONG kUnit = AddressValue(0, 0, 1, 15);

class DetectionTest : public stand_in::StandInTest {
protected:
    // Load has to come first, because it provides the platform_ that is handed to the system here.
    void Detect(const std::string& entries) {
        Load(entries);
        system_.SetHardwareObject(platform_);
        system_.StartHardware();
    }
    BYTE Register(ULONG address, ULONG reg) {
        BYTE value = 0;
        EXPECT_EQ(simulation_->GetRegister(address, reg, &value), S_OK);
        return value;
    }
    // The component's own operations, in order.
    std::vector<std::string> Operations() {
        std::vector<std::string> kept;
        // Other calls, such as register accesses, are dropped, so the tests compare only how often
        // and in what order these two ran.
        for (const auto& line : CallLog())
            if (line == "Initialize" || line == "Start") kept.push_back(line);
        return kept;
    }
    void TearDown() override {
        system_.SetHardwareObject(nullptr);
        StandInTest::TearDown();
    }
    CHaSystem system_;
};

TEST_F(DetectionTest, AnyOtherCardZeroKeepsThePcPlatformAndStarts) {
    // The first list has no card 0 at all, only card 1; the second has a card 0 with an identity
    // that selects no other platform.
    for (const char* entries : {R"(<entry address="1.0.0.15" id="0x4001"/>)",
                                R"(<entry address="0.0.0.15" id="0x2222"/>)"}) {
        SCOPED_TRACE(entries);
        Detect(entries);
        EXPECT_EQ(system_.GetPlatformType(), PcPlatform);
        EXPECT_EQ(Operations(), (std::vector<std::string>{"Initialize", "Start"}));
        EXPECT_TRUE(system_.IsHardwareStarted());
        system_.SetHardwareObject(nullptr);
        simulation_ = nullptr;
        platform_ = nullptr;
        // The same system serves both rounds. Without this the second round's started check could
        // pass on the flag left by the first.
        system_.ClearHardwareStarted();
    }
}

TEST_F(DetectionTest, AFiveSlotRackUnitIsTheYvs85pAndIsReaddressed) {
    Detect(R"(<entry address="0.0.0.15" id="0x4001"/><entry address="0.0.1.15" id="0x4000" options="1=1 4=5"/>)");
    EXPECT_EQ(system_.GetPlatformType(), Yvs85p);
    EXPECT_EQ(Register(kCard, 14), 0x01);
    // The 5 of option 4 turns up in the low four bits of register 7; the high four are masked out
    // of the comparison.
    EXPECT_EQ(Register(kUnit, 7) & 0x0F, 5);
    // Readdressing brings a second Initialize, which must come before Start.
    EXPECT_EQ(Operations(), (std::vector<std::string>{"Initialize", "Initialize", "Start"}));
}

TEST_F(DetectionTest, TheModuleQuantityDecidesTypeAndAddressing) {
    struct Case {
        const char* options;
        EPlatformType type;
        int nibble;  // -1: not rewritten
    };
    // Option 4 at 10 or 0, or option 1 at 0, gives the Yvs81p and leaves register 7 alone. With
    // option 1 at 1, a quantity of 8 keeps the PC platform but still rewrites the low four bits,
    // to 2.
    const Case cases[] = {{"1=1 4=10", Yvs81p, -1}, {"1=0 4=5", Yvs81p, -1}, {"1=1 4=0", Yvs81p, -1},
                          {"1=1 4=8", PcPlatform, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options);
        Load(std::string(R"(<entry address="0.0.0.15" id="0x4001"/><entry address="0.0.1.15" id="0x4000" options=")") +
             c.options + "\"/>");
        // Seeding the high four bits shows whether a rewrite keeps them: the last case must read
        // 0xA2, the others an untouched 0xA0. Detect is not used because this has to happen
        // between loading and starting.
        ASSERT_EQ(simulation_->SetRegister(kUnit, 7, 0xA0), S_OK);
        // The cases before the last leave Yvs81p behind, and the last one expects the PC platform.
        system_.SetPlatformType(PcPlatform);
        system_.SetHardwareObject(platform_);
        system_.StartHardware();
        EXPECT_EQ(system_.GetPlatformType(), c.type);
        EXPECT_EQ(Register(kUnit, 7), c.nibble < 0 ? 0xA0 : 0xA0 | c.nibble);
        system_.SetHardwareObject(nullptr);
        simulation_ = nullptr;
        platform_ = nullptr;
    }
}

TEST_F(DetectionTest, ThePortableChassisIsTheVkt70WithoutStart) {
    // Two ways to the same result: card 0 carries the identity itself, or a rack card 0x4001 has a
    // first unit 0x6080.
    for (const char* entries : {R"(<entry address="0.0.0.15" id="0x1335"/>)",
                                R"(<entry address="0.0.0.15" id="0x4001"/><entry address="0.0.1.15" id="0x6080"/>)"}) {
        SCOPED_TRACE(entries);
        Detect(entries);
        EXPECT_EQ(system_.GetPlatformType(), Vkt70);
        // Start is left out on this chassis, which is why the started flag stays false although
        // StartHardware returned normally.
        EXPECT_EQ(Operations(), (std::vector<std::string>{"Initialize"}));
        EXPECT_FALSE(system_.IsHardwareStarted());
        // Without a power manager (it comes later) the device is still there.
        EXPECT_TRUE(system_.HasEcDevice());
        system_.SetHardwareObject(nullptr);
        simulation_ = nullptr;
        platform_ = nullptr;
        // Otherwise the second round would begin as Vkt70 and prove nothing about detection.
        system_.SetPlatformType(PcPlatform);
    }
}

TEST_F(DetectionTest, AFailingInitializeIsRaisedAndNothingIsStarted) {
    Load(R"(<entry address="0.0.0.15" id="0x4001"/>)");
    ASSERT_EQ(simulation_->FailOperation(CComBSTR(u"Initialize"), 0, E_ABORT, nullptr, 1), S_OK);
    system_.SetHardwareObject(platform_);
    // Starting from S_OK makes a call that raises nothing fail the comparison with E_ABORT below.
    HRESULT raised = S_OK;
    try {
        system_.StartHardware();
    } catch (const _com_error& e) {
        raised = e.Error();
    }
    EXPECT_EQ(raised, E_ABORT);
    EXPECT_FALSE(system_.IsHardwareStarted());
}

}  // namespace
