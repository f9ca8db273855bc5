// The automatic update's view of the module: its settings, its boards read
// through the transport stand-in, and the images it picks from the list.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <thread>
#include <filesystem>
#include <fstream>

#include "hardware_access/model/tests/stand_in_loader.h"
#include "instruments/transport/runtime/hal_instance_id.h"
#include "instruments/transport/runtime/hal_man_info.h"
#include "instruments/transport/runtime/registry.h"
#include "instruments/transport/link/firmware/firmware_update_zq90.h"
#include "instruments/transport/link/firmware/tests/board_eeprom.h"
#include "instruments/transport/link/packet_buffer_pool.h"
#include "instruments/transport/link/qo_socket_dorvik.h"
#include "instruments/transport/link/tests/dorvik_fixture.h"
#include "platform/com/ccombstr.h"
#include "platform/win/debug_output.h"
#include "platform/win/machine_root.h"
#include "platform/win/reg_key.h"
#include "platform/win/tests/temp_root.h"

namespace {

constexpr ULONG kTransportModule = stand_in::Addr(0, 0, 1, 0);

using firmware_testing::SetProductSetting;

class AutomaticUpdateTest : public dorvik_testing::StandInTest {
protected:
    void SetUp() override {
        StandInTest::SetUp();
        quor::win::clear_trace();
        // The module's identifier, bytes 16-17 of its identity record, is 26.
        LoadChassis("<entry address=\"0.0.0.15\" id=\"0x4001\" version=\"1\" serial=\"C\"/>"
                    "<entry address=\"0.0.1.15\" id=\"0x4000\" version=\"1\" serial=\"U\"/>"
                    "<entry address=\"0.0.1.0\" id=\"0x2101\" version=\"3\" serial=\"TRS-0001\""
                    " options=\"2=0 3=26\"><host-interface/></entry>");
    }
    // Writes one board's identity into the given page of a device. The two last arguments form the
    // revision: bare 1 and assembly 3 make 1.3. A failed ASSERT_EQ leaves only this helper; the
    // calling test is marked failed but runs on.
    void SetBoard(ULONG device, BYTE page, std::uint16_t part, std::uint8_t bare = 1, std::uint8_t assembly = 0) {
        ASSERT_EQ(simulation->SetRecord(kTransportModule, device, page,
                                        CComBSTR(firmware_testing::BoardEeprom(part, bare, assembly).c_str())),
                  S_OK);
    }
    // The index of each configuration byte is the device it speaks for.
    void SetCounts(BYTE device1, BYTE device0) {
        simulation->SetConfigByte(kTransportModule, 1, device1);
        simulation->SetConfigByte(kTransportModule, 0, device0);
    }
    // Keeps the order of the log, so tests can compare the sequence of reads as well as their
    // number.
    std::vector<std::string> RecordsRead() {
        std::vector<std::string> lines = Dorvik::simulation_log(simulation);
        std::erase_if(lines, [](const std::string& line) { return !line.starts_with("ReadRecord"); });
        return lines;
    }

    PacketBufferPool pool;
};

EOperationState WaitForEnd(FirmwareUpdate& update) { return WaitForUpdateEnd(update, std::chrono::seconds(30)); }

}  // namespace

TEST_F(AutomaticUpdateTest, OnlyAnAutoFirmwareUpdateOfExactly1SwitchesItOn) {
    EXPECT_FALSE(FirmwareUpdateZq90::IsAutoUpdateEnabled(FirmwareUpdateZq90::kProductKey)) << "no settings";
    // The text is compared exactly: a leading zero, a trailing space or another word for yes
    // leaves the update off.
    for (const auto& [text, on] : std::vector<std::pair<const char*, bool>>{
             {"1", true}, {"01", false}, {"1 ", false}, {"true", false}, {"0", false}}) {
        SetProductSetting("AutoFirmwareUpdate", text);
        EXPECT_EQ(FirmwareUpdateZq90::IsAutoUpdateEnabled(FirmwareUpdateZq90::kProductKey), on) << text;
    }
}

TEST_F(AutomaticUpdateTest, TheProductFolderComesFromItsSettings) {
    EXPECT_EQ(FirmwareUpdateZq90::GetProductFolder(FirmwareUpdateZq90::kProductKey, false), "");
    SetProductSetting("LocalPath", "D:\\Apps");
    SetProductSetting("ProductName", "Sonet");
    // The folder is the local path, the product name and a closing backslash, so a file name can
    // be appended directly.
    EXPECT_EQ(FirmwareUpdateZq90::GetProductFolder(FirmwareUpdateZq90::kProductKey, false), "D:\\Apps\\Sonet\\");
    EXPECT_EQ(FirmwareUpdateZq90::GetProductFolder("K", true), "C:\\Program Files\\QUOR\\Lusmere Lite\\K\\");
}

TEST_F(AutomaticUpdateTest, TheBoardsAreReadByTheConfigurationBytesAtMostFive) {
    for (BYTE page = 0; page < 5; ++page) {
        // Device 1 gets part 5 and device 0 part 2 on all pages, so a part number tells which
        // device a record came from.
        SetBoard(1, page, 5);
        SetBoard(0, page, 2);
    }
    CQoSocketDorvik socket(&pool, 0, 0, 1, 0);
    FirmwareUpdateZq90 update(socket);
    const struct {
        BYTE device1, device0;
        std::vector<std::string> read;
    } cases[] = {
        {1, 2, {"ReadRecord 0.0.1.0 1 0", "ReadRecord 0.0.1.0 1 1", "ReadRecord 0.0.1.0 0 1", "ReadRecord 0.0.1.0 0 2"}},
        {3, 3,
         {"ReadRecord 0.0.1.0 1 0", "ReadRecord 0.0.1.0 1 1", "ReadRecord 0.0.1.0 1 2", "ReadRecord 0.0.1.0 1 3",
          "ReadRecord 0.0.1.0 0 1"}},
    };
    for (const auto& c : cases) {
        SetCounts(c.device1, c.device0);
        // Cleared after the records and counts are set, so the log shows only what GetBoardsInfo
        // does.
        simulation->ClearLog();
        std::vector<FirmwareUpdateZq90::BoardRecord> boards;
        ASSERT_TRUE(update.GetBoardsInfo(boards));
        EXPECT_EQ(RecordsRead(), c.read);
        ASSERT_EQ(boards.size(), c.read.size());
        EXPECT_EQ(boards[0].moduleIdentifier, 26);
        EXPECT_EQ(boards[0].partNumber, 5);
        EXPECT_EQ(boards.back().partNumber, c.device0 ? 2 : 5);
    }
    const std::vector<std::string> log = Dorvik::simulation_log(simulation);
    EXPECT_TRUE(std::none_of(log.begin(), log.end(),
                             [](const std::string& line) { return line.starts_with("WriteRecord"); }))
        << "reading the boards never writes them";
}

TEST_F(AutomaticUpdateTest, TheListGivesTheImagesThatFitTheCarriedBoards) {
    SetBoard(1, 0, 5);
    SetBoard(1, 1, 2, 1, 3);  // DunLark 1.3
    SetBoard(1, 2, 7);        // not a board the list knows
    // Pages 0 to 2 of device 1 are read and none of device 0, which covers the three boards set
    // above.
    SetCounts(2, 0);
    SetProductSetting("LocalPath", "C:\\Products");
    SetProductSetting("ProductName", "Sonet");
    // The list is found through the two settings above; map_path turns the Windows path into the
    // real file that the test has to create.
    const auto list = *quor::win::map_path("C:\\Products\\Sonet\\FirmwareZq9x.xml");
    std::filesystem::create_directories(list.parent_path());
    const auto file = [](const char* name, const char* boards) {
        return std::string("<File><BoardList>") + boards + "</BoardList><FileName>" + name + "</FileName></File>";
    };
    // The identifier 0x1A is the chassis module's 26. The carried DunLark is 1.3, which lies
    // within 1.0 to 1.9 but below 2.0, so "new.bin" fits and "old.bin" does not; "any.bin" names
    // no board and fits anyway.
    std::ofstream(list) << "<?xml version=\"1.0\"?><Document><ModuleList><Module><Id>0x1A</Id><Name>M</Name><FileList>"
                        << file("any.bin", "")
                        << file("new.bin", "<Board><BoardRev>1.0,1.9</BoardRev><BoardName>DunLark</BoardName></Board>")
                        << file("old.bin", "<Board><BoardRev>2.0,2.9</BoardRev><BoardName>DunLark</BoardName></Board>")
                        << "</FileList></Module></ModuleList></Document>";
    CQoSocketDorvik socket(&pool, 0, 0, 1, 0);
    FirmwareUpdateZq90 update(socket);
    std::vector<std::string> files;
    EXPECT_EQ(update.buildFileList(files), OperationCompleted);
    EXPECT_EQ(files, (std::vector<std::string>{"C:\\Products\\Sonet\\any.bin", "C:\\Products\\Sonet\\new.bin"}));

    // The second call on the same object must notice that the list is gone, so nothing may be kept
    // from the first call.
    std::filesystem::remove(list);
    EXPECT_EQ(update.buildFileList(files), OperationMissingFileFailure);
    EXPECT_TRUE(quor::win::wait_for_trace("buildFileList: Error reading .xml file", 1000));
}

TEST_F(AutomaticUpdateTest, AModuleWithoutAMainBoardOrWithPart0HasNothingToUpdate) {
    dorvik_testing::StepClock clock;  // the link's settling waits pass at once
    CQoSocketDorvik socket(&pool, 0, 0, 1, 0, &clock);
    ASSERT_TRUE(socket.Open());
    // The first pass has no record in page 0 of device 1; the second has one whose part number is
    // 0. Both must end alike.
    for (const bool partZero : {false, true}) {
        if (partZero) SetBoard(1, 0, 0);
        FirmwareUpdateZq90 update(socket);
        EXPECT_FALSE(update.HasFlashDriver());
        // A start that finds nothing to do still returns true; only the operation state tells that
        // no update took place.
        EXPECT_TRUE(update.StartAutonomousUpdate());
        std::int32_t progress = -1;
        EXPECT_EQ(update.GetOperationState(progress), OperationNoUpdate);
    }
    // With a real part number the same steps get as far as looking for the list, which this test
    // never creates, so the update ends in a failure and not in OperationNoUpdate.
    SetBoard(1, 0, 5);
    SetProductSetting("AutoFirmwareUpdate", "1");
    // Declared after the socket it refers to, so it is destroyed first.
    FirmwareUpdateZq90 update(socket);
    EXPECT_TRUE(update.HasFlashDriver());
    EXPECT_TRUE(update.StartAutonomousUpdate());
    EXPECT_EQ(WaitForEnd(update), OperationMissingFileFailure) << "no list file";
    EXPECT_TRUE(socket.Close());
}
