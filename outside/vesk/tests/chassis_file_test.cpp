/*
 * Checks LoadChassis from both sides: the demonstration chassis and an inline description must
 * come out field by field, while malformed texts must fail, leave the caller's chassis as it was
 * and, for the hardware records, name the line and the reason. Inline texts reach the reader
 * through the fixture's Write, which puts them into a file under the temporary root. The tests
 * fill local Chassis objects and serve none of them, so they share no state with the broker or the
 * moniker.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>

#include "outside/vesk/platform_stand_in.h"
#include "platform/com/bstr.h"
#include "platform/win/tests/temp_root.h"

using namespace quor::outside::vesk;

namespace {

class ChassisFile : public quor::win::testing::TempRootTest {
protected:
    // Every call overwrites the same chassis.xml, so a text must be loaded before the next one is
    // written. Binary mode keeps each "\n" a single byte. The temporary stream closes, and so
    // flushes, at the end of its statement, before the path is handed out.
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
    // An assertion rather than an expectation: the indexes up to 3 below would run past a shorter
    // vector.
    ASSERT_EQ(chassis.modules.size(), 4u);
    EXPECT_EQ(chassis.modules[0].physical_address, u"0.0.1.0");
    ASSERT_TRUE(chassis.modules[0].instrument);
    EXPECT_EQ(chassis.modules[0].instrument->class_id, u"QUOR.Pirrow.ComPirrow");
    // The transport instrument runs in demonstration mode; the loss test
    // set is reached through the executive adapter; the PMD analyser's
    // server is not started.
    EXPECT_TRUE(chassis.modules[0].instrument->enable);
    EXPECT_EQ(chassis.modules[0].instrument->options, u"/DEMO");
    ASSERT_TRUE(chassis.modules[1].instrument);
    EXPECT_FALSE(chassis.modules[1].instrument->enable);
    ASSERT_TRUE(chassis.modules[2].instrument);
    EXPECT_TRUE(chassis.modules[2].instrument->enable);
    EXPECT_TRUE(chassis.modules[2].instrument->exec_adapter);
    EXPECT_EQ(chassis.modules[2].instrument->class_id, u"Quor.ExecAdapter.Ferrick");
    // Empty option text is what sends the moniker to initialisation by module address, so it must
    // read as empty and not pick up the first module's text.
    for (std::size_t other : {1u, 2u}) EXPECT_EQ(chassis.modules[other].instrument->options, u"");
    // A module without an instrument element keeps the optional empty; it does not get a default
    // ChassisInstrument.
    EXPECT_FALSE(chassis.modules[3].instrument);
    ASSERT_EQ(chassis.units.size(), 1u);
    EXPECT_EQ(chassis.units[0].type, 0);
    EXPECT_FALSE(chassis.option_enabled);
}

TEST_F(ChassisFile, BadFilesLeaveTheChassisAsItWas) {
    Chassis chassis;
    // The marker module makes both kinds of damage visible: a chassis cleared on failure would
    // have 0 modules, one appended to would have more than 1.
    chassis.modules.push_back({.logical_number = 9, .physical_address = u"x", .user_given_name = u"", .instrument = {}});
    // Each of the 300 modules is well formed by itself, so only their number can make the load
    // fail.
    const std::string too_many = [] {
        std::string text = "<chassis>";
        for (int i = 0; i < 300; ++i) text += "<module logical=\"1\" address=\"a\"/>";
        return text + "</chassis>";
    }();
    // In order: a number that is no number, a tag cut off, a wrong root element, a module without
    // an address, a Boolean that is neither true nor false, a unit without a serial, the same
    // Boolean rule on the option, and too many modules.
    for (const std::string& text :
         {std::string("<chassis><module logical=\"x\" address=\"a\"/></chassis>"), std::string("<chassis><module"),
          std::string("<other/>"), std::string("<chassis><module logical=\"1\"/></chassis>"),
          std::string("<chassis><module logical=\"1\" address=\"a\"><instrument name=\"n\" identifier=\"1\" "
                      "mono=\"maybe\" classid=\"c\"/></module></chassis>"),
          std::string("<chassis><unit type=\"0\"/></chassis>"),
          std::string("<chassis><option enabled=\"yes\"/></chassis>"),
          too_many}) {
        // The message is cut to 80 characters because the text with 300 modules is nearly ten
        // thousand long.
        EXPECT_TRUE(FAILED(LoadChassis(Write(text), &chassis))) << text.substr(0, 80);
        ASSERT_EQ(chassis.modules.size(), 1u);
    }
    // Nothing writes none.xml, so this is the missing file rather than a malformed one.
    EXPECT_TRUE(FAILED(LoadChassis((root_ / "none.xml").string(), &chassis)));
}

TEST_F(ChassisFile, TheDemonstrationChassisHasTheRackBehindItsModules) {
    Chassis chassis;
    ASSERT_EQ(LoadChassis(DemoChassisPath(), &chassis), S_OK);
    const auto& entries = chassis.hardware.entries;
    // Gives a pointer into the chassis's own vector, or null when no entry has the address; it
    // stays valid because the chassis is not changed after loading.
    auto at = [&](std::array<BYTE, 4> address) {
        const auto found = std::find_if(entries.begin(), entries.end(), [&](const auto& e) { return e.address == address; });
        return found == entries.end() ? nullptr : &*found;
    };
    ASSERT_TRUE(at({0, 0, 0, 15}));
    EXPECT_EQ(at({0, 0, 0, 15})->identity.id, 0x4001);
    const HardwareEntry* first = at({0, 0, 1, 15});
    ASSERT_TRUE(first);
    EXPECT_EQ(first->identity.id, 0x4000);
    EXPECT_EQ(first->identity.options[1], 1);
    EXPECT_EQ(first->identity.options[4], 10);
    // The serial is stated twice in the description, in the hardware entry and in the unit list,
    // and the two must agree.
    EXPECT_EQ(quor::com::to_utf16(first->identity.serial), chassis.units[0].serial_number);
    // A module entry at each module's address, and a unit entry for its unit.
    for (const ChassisModule& module : chassis.modules) {
        const std::string address = quor::com::to_utf8(module.physical_address);
        BYTE card = 0, link = 0, unit = 0, slot = 0;
        ASSERT_EQ(std::sscanf(address.c_str(), "%hhu.%hhu.%hhu.%hhu", &card, &link, &unit, &slot), 4) << address;
        EXPECT_TRUE(at({card, link, unit, slot})) << address;
        ASSERT_TRUE(at({card, link, unit, 15})) << address;
        EXPECT_EQ(at({card, link, unit, 15})->identity.id, 0x4000) << address;
    }
    EXPECT_FALSE(chassis.hardware.embedded_controller);
    EXPECT_FALSE(chassis.hardware.has_backplane);
}

TEST_F(ChassisFile, HardwareRecordsRead) {
    Chassis chassis;
    ASSERT_EQ(LoadChassis(Write(R"(<chassis><hardware>
        <entry address="1.0.1.14" registers="0=3 255=0xFF"/>
        <entry address="1.0.1.2" id="4660" version="0x0102" serial="ABCDEFGHIJ" kind="9" options="0=1 112=255">
          <board group="1" position="8" id="0x1234" unreadable="true"/>
        </entry>
        <backplane><entry address="1.0.2.15"/></backplane>
        <embedded-controller version="1.2" LAZG="3" CHAR="0xFFFFFFFF"/>
        <entry address="0.0.1.0"><host-interface peer="127.0.0.9" config="0=2 1=1">
          <record device="1" page="0" bytes=")" + std::string(256, 'A') + R"("/>
          <flash file="C:\Flash.bin" cfi="0x2D=7" erase-ms="5" program-us="2"/>
        </host-interface></entry>
      </hardware></chassis>)"),
                          &chassis),
              S_OK);
    const auto& entries = chassis.hardware.entries;
    ASSERT_EQ(entries.size(), 4u);
    ASSERT_TRUE(entries[3].host_interface);
    EXPECT_EQ(entries[3].host_interface->peer, "127.0.0.9");
    EXPECT_EQ(entries[3].host_interface->config.at(1), 1);
    // The 256 letters "A" are hex digits, two to a byte, so they make 128 bytes of 0xAA; index 127
    // is the last. The key is device, then page.
    EXPECT_EQ(entries[3].host_interface->records.at({1, 0})[127], 0xAA);
    ASSERT_TRUE(entries[3].host_interface->flash);
    EXPECT_EQ(entries[3].host_interface->flash->file, "C:\\Flash.bin");
    EXPECT_EQ(entries[3].host_interface->flash->cfi.at(0x2D), 7);
    EXPECT_EQ(entries[3].host_interface->flash->erase_ms, 5u);
    EXPECT_EQ(entries[3].host_interface->flash->program_us, 2u);
    EXPECT_FALSE(entries[1].host_interface);
    EXPECT_EQ(entries[0].registers.at(0), 3);
    EXPECT_EQ(entries[0].registers.at(255), 0xFF);
    // Written in decimal in the text: 4660 is 0x1234.
    EXPECT_EQ(entries[1].identity.id, 0x1234);
    EXPECT_EQ(entries[1].identity.version, 0x0102);
    // Ten characters is the longest serial accepted; the eleven-character one is refused in the
    // test of bad records.
    EXPECT_EQ(entries[1].identity.serial, "ABCDEFGHIJ");
    EXPECT_EQ(entries[1].kind, 9);
    // Index 112 is the last one the options allow.
    EXPECT_EQ(entries[1].identity.options[112], 255);
    ASSERT_EQ(entries[1].boards.size(), 1u);
    EXPECT_TRUE(entries[1].boards[0].unreadable);
    EXPECT_TRUE(entries[2].behind_backplane);
    EXPECT_FALSE(entries[1].behind_backplane);
    ASSERT_TRUE(chassis.hardware.embedded_controller);
    EXPECT_EQ(chassis.hardware.embedded_controller->version, (std::array<BYTE, 2>{1, 2}));
    EXPECT_EQ(chassis.hardware.embedded_controller->values.at("LAZG"), 3);
    // 0xFFFFFFFF is taken as a 32-bit pattern, so it reads back as -1 and is not refused as too
    // large.
    EXPECT_EQ(chassis.hardware.embedded_controller->values.at("CHAR"), -1);
    // An attribute left out still has its key, with the value 0; without the key, at() would
    // throw.
    EXPECT_EQ(chassis.hardware.embedded_controller->values.at("_STA"), 0);
}

TEST_F(ChassisFile, BadHardwareRecordsNameTheirLineAndReason) {
    // Each record has one fault, and the bounds are probed one step outside: byte 256, option
    // index 113, group 2, cfi index 0x3D where 60 is the last. The reason repeats a number as the
    // text spelled it, so 0x3D stays hexadecimal beside the decimal range.
    const struct {
        const char* records;
        const char* reason;
    } cases[] = {
        {"<entry/>", "missing attribute \"address\""},
        {"<entry address=\"0.0.1\"/>", "address \"0.0.1\" is not card.link.unit.slot"},
        {"<entry address=\"0.0.256.2\"/>", "attribute \"address\": byte 256 is outside 0..255"},
        // One sign at most, wherever a number is read.
        {"<entry address=\"0.0.--1.15\"/>", "attribute \"address\": byte \"--1\" is not a number"},
        {"<entry address=\"0.0.1.2\" id=\"--16385\"/>", "attribute \"id\" \"--16385\" is not a number"},
        {"<entry address=\"0.0.1.2\" version=\"-+3\"/>", "attribute \"version\" \"-+3\" is not a number"},
        {"<entry address=\"0.0.1.2\" kind=\"+3\"/>", "attribute \"kind\" \"+3\" is not a number"},
        {"<entry address=\"0.0.1.2\" id=\"0x-10\"/>", "attribute \"id\" \"0x-10\" is not a number"},
        {"<entry address=\"0.0.1.2\" options=\"--1=1\"/>", "attribute \"options\": index \"--1\" is not a number"},
        {"<entry address=\"0.0.1.2\" options=\"4=--10\"/>", "attribute \"options\": value \"--10\" is not a number"},
        {"<embedded-controller version=\"--1.2\"/>", "attribute \"version\": byte \"--1\" is not a number"},
        {"<entry address=\"0.0.1.2\"/><entry address=\"0.0.1.2\"/>", "a second entry of that address"},
        {"<entry address=\"0.0.1.2\" id=\"x\"/>", "attribute \"id\" \"x\" is not a number"},
        {"<entry address=\"0.0.1.2\" serial=\"ELEVENCHARS\"/>", "serial \"ELEVENCHARS\" is not at most 10 ASCII characters"},
        {"<entry address=\"0.0.1.2\" options=\"113=1\"/>", "attribute \"options\": index 113 is outside 0..112"},
        {"<entry address=\"0.0.1.2\" options=\"4:5\"/>", "attribute \"options\": \"4:5\" is not index=value"},
        {"<entry address=\"0.0.1.2\" registers=\"7=256\"/>", "attribute \"registers\": value 256 is outside 0..255"},
        {"<entry address=\"0.0.1.2\" unreadable=\"yes\"/>", "attribute \"unreadable\" is neither true nor false"},
        {"<entry address=\"0.0.1.2\"><board group=\"2\" position=\"1\"/></entry>", "attribute \"group\" 2 is outside 0..1"},
        {"<entry address=\"0.0.1.2\"><board group=\"0\" position=\"1\"/><board group=\"0\" position=\"1\"/></entry>",
         "a second board at that position"},
        {"<backplane><entry address=\"1.0.2.15\"/></backplane>", "a backplane needs the entry 1.0.1.14 in front of it"},
        {"<embedded-controller version=\"1\"/>", "attribute \"version\" is not major.minor"},
        {"<fan/>", "unknown element <fan>"},
        {"<entry address=\"0.0.1.0\"><host-interface config=\"256=1\"/></entry>",
         "attribute \"config\": index 256 is outside 0..255"},
        {"<entry address=\"0.0.1.0\"><host-interface><record device=\"1\" page=\"0\" bytes=\"00 11\"/></host-interface>"
         "</entry>",
         "attribute \"bytes\" is not 128 hex bytes"},
        {"<entry address=\"0.0.1.0\"><host-interface><record device=\"1\" page=\"256\" bytes=\"\"/></host-interface>"
         "</entry>",
         "attribute \"page\" 256 is outside 0..255"},
        {"<entry address=\"0.0.1.0\"><host-interface><flash cfi=\"0x3D=1\"/></host-interface></entry>",
         "attribute \"cfi\": index 0x3D is outside 0..60"},
    };
    for (const auto& c : cases) {
        Chassis chassis;
        std::string reason;
        const std::string path = Write(std::string("<chassis>\n<hardware>\n") + c.records + "\n</hardware></chassis>");
        EXPECT_EQ(LoadChassis(path, &chassis, &reason), E_FAIL) << c.records;
        EXPECT_EQ(reason, path + ":3: " + c.reason);
        // Holds also for the duplicate address, where the first entry was good: nothing read
        // before the fault reaches the caller.
        EXPECT_TRUE(chassis.hardware.entries.empty());
    }
    std::string reason;
    Chassis chassis;
    const std::string path = Write("<chassis>\n<module logical=\"1\"\n");
    EXPECT_TRUE(FAILED(LoadChassis(path, &chassis, &reason)));
    // Only the start of the reason is fixed here, since the tag is never closed and the line where
    // that is noticed is left open.
    EXPECT_EQ(reason.rfind(path + ":", 0), 0u) << reason;
}
