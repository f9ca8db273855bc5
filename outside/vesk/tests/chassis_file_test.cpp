#include <gtest/gtest.h>

#include <fstream>

#include "outside/vesk/platform_stand_in.h"
#include "platform/win/tests/temp_root.h"

using namespace quor::outside::vesk;

namespace {

class ChassisFile : public quor::win::testing::TempRootTest {
protected:
    std::string Write(const std::string& text) {
        const auto path = root_ / "chassis.xml";
        std::ofstream(path, std::ios::binary) << text;
        return path.string();
    }
};

}  // namespace

TEST_F(ChassisFile, TheDemonstrationChassisReads) {
    Chassis chassis;
    ASSERT_EQ(LoadChassis(DemoChassisPath(), &chassis), S_OK);
    ASSERT_EQ(chassis.modules.size(), 4u);
    EXPECT_EQ(chassis.modules[0].physical_address, u"0.0.1.0");
    ASSERT_TRUE(chassis.modules[0].instrument);
    EXPECT_EQ(chassis.modules[0].instrument->class_id, u"QUOR.Pirrow.ComPirrow");
    EXPECT_FALSE(chassis.modules[3].instrument);
    ASSERT_EQ(chassis.units.size(), 1u);
    EXPECT_EQ(chassis.units[0].type, 0);
    EXPECT_FALSE(chassis.option_enabled);
}

TEST_F(ChassisFile, BadFilesLeaveTheChassisAsItWas) {
    Chassis chassis;
    chassis.modules.push_back({.logical_number = 9, .physical_address = u"x", .user_given_name = u"", .instrument = {}});
    const std::string too_many = [] {
        std::string text = "<chassis>";
        for (int i = 0; i < 300; ++i) text += "<module logical=\"1\" address=\"a\"/>";
        return text + "</chassis>";
    }();
    for (const std::string& text :
         {std::string("<chassis><module logical=\"x\" address=\"a\"/></chassis>"), std::string("<chassis><module"),
          std::string("<other/>"), std::string("<chassis><module logical=\"1\"/></chassis>"),
          std::string("<chassis><module logical=\"1\" address=\"a\"><instrument name=\"n\" identifier=\"1\" "
                      "mono=\"maybe\" classid=\"c\"/></module></chassis>"),
          std::string("<chassis><unit type=\"0\"/></chassis>"),
          std::string("<chassis><option enabled=\"yes\"/></chassis>"),
          too_many}) {
        EXPECT_TRUE(FAILED(LoadChassis(Write(text), &chassis))) << text.substr(0, 80);
        ASSERT_EQ(chassis.modules.size(), 1u);
    }
    EXPECT_TRUE(FAILED(LoadChassis((root_ / "none.xml").string(), &chassis)));
}
