/*
 * Runs the module access, the EEPROM driver and the register-level host interface against a
 * simulated module, judging them by what they return and by the operations they leave in the
 * simulation's log. A test sets up records, registers, port bytes or failures in the simulation,
 * makes its calls, then collects the matching log lines with Take. Because collected lines are
 * gone from the log, an empty result later shows that the calls since then logged nothing of that
 * kind. The host interface's waits run on a clock the test owns.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "instruments/transport/link/dorvik.h"
#include "instruments/transport/link/dorvik_eeprom_io_drv.h"
#include "instruments/transport/link/dorvik_module_access.h"
#include "instruments/transport/link/tests/dorvik_fixture.h"
#include "platform/com/ccombstr.h"
#include "platform/com/com_error.h"

namespace {

using dorvik_testing::DorvikTest;
using dorvik_testing::kModule;
using dorvik_testing::StepClock;
using Lines = std::vector<std::string>;

TEST_F(DorvikTest, ModuleAccessReadsTheIdentityInsideTheAccessFlag) {
    DorvikModuleAccess absent;
    EXPECT_FALSE(absent.Connect(0, 0, 5, 0));
    BYTE record[128];
    EXPECT_FALSE(absent.ReadIdentityRecord(record)) << "no identity interface before a connect";

    DorvikModuleAccess access;
    ASSERT_TRUE(access.Connect(0, 0, 1, 0));
    // Drops what the connect logged, so that the flag lines compared below come from the one read
    // of the board code.
    Take();
    std::uint16_t code = 0, word = 0;
    ASSERT_TRUE(access.ReadBoardCode(code));
    EXPECT_EQ(code, 0x2101) << "read in the order the component fills it";
    EXPECT_EQ(Take("PutAccessFlag"), (Lines{"PutAccessFlag 0.0.1.0 01", "PutAccessFlag 0.0.1.0 00"}))
        << "set to 1, then given back";
    ASSERT_TRUE(access.ReadIdentityWord(word));
    EXPECT_EQ(word, 3);
    BYTE bytes[10];
    ASSERT_TRUE(access.ReadIdentityBytes(bytes));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes), 8), "TRS-0001");
    Take();

    ASSERT_EQ(simulation->SetConfigByte(kModule, 7, 0x5A), S_OK);
    BYTE config = 0;
    ASSERT_TRUE(access.ReadConfigByte(7, config));
    EXPECT_EQ(config, 0x5A);
    EXPECT_EQ(Take("GetAccessFlag").size(), 0u) << "configuration bytes are read without the bracket";

    // The failure strikes while the access flag is set. The two flag lines expected afterwards are
    // the set and the give-back, so an error on the way must not skip the second.
    ASSERT_EQ(simulation->FailOperation(CComBSTR(u"GetIdentity"), kModule, E_ACCESSDENIED, nullptr, 1), S_OK);
    try {
        access.ReadBoardCode(code);
        FAIL() << "a failed read passed";
    } catch (const _com_error& error) {
        EXPECT_EQ(error.Error(), E_ACCESSDENIED);
    }
    EXPECT_EQ(Take("PutAccessFlag").size(), 2u) << "the flag is given back before the error goes on";
}

TEST_F(DorvikTest, EepromDriverReadsItsRecordAndNeverWritesTheModule) {
    ASSERT_EQ(simulation->SetRecord(kModule, 0, 0, CComBSTR(CountingRecord().c_str())), S_OK);
    DorvikEepromIODrv driver;
    EXPECT_EQ(driver.Open(0, 1, 0, 0, 0), 104u);
    EXPECT_EQ(driver.Read(0), 11) << "record byte 11";
    // The driver's bytes start at record byte 11, and in this record each byte checked holds its
    // own index: offset 103 gives 11 + 103 = 114. Offset 103 is the last of the 104, and reading
    // past it gives 0.
    EXPECT_EQ(driver.Read(103), 114);
    EXPECT_EQ(driver.Read(104), 0);
    EXPECT_EQ(driver.GetPlatformNumber(), 0x0405) << "record bytes 4 and 5";
    // Writes change only the driver's copy in memory. The new value is read back below although
    // the log shows a single ReadRecord, the one made by the opening.
    driver.Write(0, 0xEE);
    driver.Write(104, 0xEE);
    EXPECT_EQ(driver.Read(0), 0xEE);
    EXPECT_EQ(Take("ReadRecord"), (Lines{"ReadRecord 0.0.1.0 0 0"}));

    DorvikEepromIODrv unread;
    EXPECT_EQ(unread.Open(0, 1, 0, 1, 0), 0u) << "a record that cannot be read";
    EXPECT_EQ(unread.Read(0), 0);
    DorvikEepromIODrv absent;
    EXPECT_EQ(absent.Open(0, 4, 0, 0, 0), 0u);
    EXPECT_EQ(Take("WriteRecord"), Lines{}) << "nothing is written over the board's data";

    DorvikModuleAccess access;
    ASSERT_TRUE(access.Connect(0, 0, 1, 0));
    // Only byte 0 is non-zero, so an image wrongly started at record byte 0 would show 0xAB.
    BYTE record[128] = {0xAB};
    ASSERT_TRUE(access.WriteEepromRecord(record, 2, 1));
    BYTE image[113];
    ASSERT_TRUE(access.ReadEepromRecord(image, 2, 1));
    EXPECT_EQ(image[0], 0) << "the image starts at record byte 2";
}

class HostInterface : public DorvikTest {
protected:
    // The base set-up comes first, since the registers handed to the interface belong to the
    // simulated module.
    void SetUp() override {
        DorvikTest::SetUp();
        dorvik.SetRegisters(Registers());
        dorvik.SetClock(&clock);
    }
    // A failed assertion here leaves only this helper; the test that called it runs on.
    void SetRegister(ULONG reg, BYTE value) { ASSERT_EQ(simulation->SetRegister(kModule, reg, value), S_OK); }
    BYTE GetRegister(ULONG reg) {
        BYTE value = 0;
        simulation->GetRegister(kModule, reg, &value);
        return value;
    }
    // The port bytes come back as two hex digits each with a space between, so n bytes take 3n - 1
    // characters: "AA BB" has 5, and (5 + 1) / 3 = 2.
    std::size_t PortBytesWritten() {
        CComBSTR hex;
        simulation->GetPortBytes(kModule, &hex);
        const std::size_t chars = quor::com::bstr_view(hex).size();
        return chars == 0 ? 0 : (chars + 1) / 3;
    }

    CDorvik dorvik;
    StepClock clock;
};

TEST_F(HostInterface, LinkStateStepsUpWithItsWaits) {
    // State 3 is reached through three writes of register 0, not one, with sleeps of 500 and then
    // 50 on the way. Going down to state 0 further on takes a single write.
    ASSERT_TRUE(dorvik.SetLinkState(3));
    EXPECT_EQ(Take("WriteRegister 0.0.1.0 0 "), (Lines{"WriteRegister 0.0.1.0 0 02", "WriteRegister 0.0.1.0 0 03",
                                                       "WriteRegister 0.0.1.0 0 07"}));
    EXPECT_EQ(clock.slept, (std::vector<DWORD>{500, 50}));
    EXPECT_EQ(GetRegister(11), 0x80);
    int state = -1;
    ASSERT_TRUE(dorvik.ReadLinkState(state));
    EXPECT_EQ(state, 3);
    EXPECT_TRUE(dorvik.SetLinkState(3));
    EXPECT_EQ(Take("WriteRegister"), Lines{}) << "already there";
    EXPECT_TRUE(dorvik.SetLinkState(0));
    EXPECT_EQ(Take("WriteRegister"), (Lines{"WriteRegister 0.0.1.0 0 00"}));
    EXPECT_FALSE(dorvik.SetLinkState(4));
    // 5 is none of the values written above. The state cannot be read from it, and a change that
    // starts from it is refused too.
    SetRegister(0, 5);
    EXPECT_FALSE(dorvik.ReadLinkState(state));
    EXPECT_FALSE(dorvik.SetLinkState(1));
}

TEST_F(HostInterface, FlashAccessAndTheMailbox) {
    ASSERT_TRUE(dorvik.SetFlashAccess(true));
    EXPECT_EQ(Take("WriteRegister"), (Lines{"WriteRegister 0.0.1.0 14 73", "WriteRegister 0.0.1.0 7 80"}));
    // Asking for the access already in force returns false and writes no register; the same holds
    // for giving it up twice.
    EXPECT_FALSE(dorvik.SetFlashAccess(true));
    EXPECT_EQ(Take("WriteRegister"), Lines{});
    ASSERT_TRUE(dorvik.SetFlashAccess(false));
    EXPECT_EQ(GetRegister(14), 0);
    EXPECT_FALSE(dorvik.SetFlashAccess(false));

    std::vector<BYTE> bytes(2048, 0x11);
    // 2047 bytes are the most a mailbox write takes. One more is refused as a whole, before the
    // first byte reaches the port.
    EXPECT_FALSE(dorvik.WriteMailbox(bytes.data(), bytes.size()));
    EXPECT_EQ(PortBytesWritten(), 0u);
    EXPECT_TRUE(dorvik.WriteMailbox(bytes.data(), 2047));
    EXPECT_EQ(PortBytesWritten(), 2047u);

    dorvik.PulseControl2();
    dorvik.PulseControl1();
    dorvik.StartReadCommand();
    EXPECT_EQ(GetRegister(7), 0xE0);
    EXPECT_TRUE(dorvik.IsCommandBusy());
    // Plays the module finishing the command: 0xE0 falls to 0x80, and with bits 0x40 and 0x20 gone
    // the interface no longer reports busy.
    SetRegister(7, 0x80);
    EXPECT_FALSE(dorvik.IsCommandBusy());

    ASSERT_EQ(simulation->QueuePortBytes(kModule, CComBSTR(u"01 02 03")), S_OK);
    SetRegister(20, 0x00);  // a byte pending, none counted
    BYTE answer[3] = {};
    EXPECT_EQ(dorvik.ReadMailbox(answer, 3), 3u);
    EXPECT_EQ(answer[2], 3);
    SetRegister(20, 0x20);
    EXPECT_EQ(dorvik.ReadMailbox(answer, 3), 0u) << "an empty mailbox is waited for, bounded";
    EXPECT_GE(clock.Now(), CDorvik::kFifoWait);
}

TEST_F(HostInterface, FifoCountsAndBoundedTransfers) {
    // The count is split over two registers, the upper part in 22 and the low three bits in 18
    // from bit 2 up: 3 * 8 + 5 = 29.
    SetRegister(22, 3);
    SetRegister(18, 5 << 2);
    EXPECT_EQ(dorvik.ReceiveFifoCount(), 29u);
    ASSERT_EQ(simulation->QueuePortBytes(kModule, CComBSTR(u"AA BB")), S_OK);
    BYTE read[2] = {};
    EXPECT_TRUE(dorvik.ReadFifo(read, 2));
    EXPECT_EQ(read[1], 0xBB);
    SetRegister(22, 0);
    SetRegister(18, 0);
    EXPECT_FALSE(dorvik.ReadFifo(read, 1)) << "an empty FIFO times out";

    // The send side splits its count the same way: 255 * 8 + 7 = 2047. The two port bytes found at
    // the end are those of the second write, so the refused one left none.
    SetRegister(23, 255);  // 2047 bytes: full
    SetRegister(19, 7 << 2);
    EXPECT_FALSE(dorvik.WriteFifo(read, 2));
    SetRegister(23, 0);
    EXPECT_TRUE(dorvik.WriteFifo(read, 2));
    EXPECT_EQ(PortBytesWritten(), 2u);

    // Bit 0x02 of register 18 marks the receive FIFO empty, and the flush then reads nothing from
    // register 4. With the bit clear for good, the flush gives up after 2 * kFifoSize + 1 reads.
    SetRegister(18, 0x02);
    Take();
    dorvik.FlushReceiveFifo();
    EXPECT_EQ(Take("ReadRegister 0.0.1.0 4").size(), 0u) << "already empty";
    SetRegister(18, 0);
    dorvik.FlushReceiveFifo();
    EXPECT_EQ(Take("ReadRegister 0.0.1.0 4").size(), 2 * CDorvik::kFifoSize + 1) << "a status stuck non-empty is bounded";
}

TEST_F(HostInterface, FailuresRaiseTheComError) {
    ASSERT_EQ(simulation->FailOperation(CComBSTR(u"ReadRegister"), kModule, E_FAIL, nullptr, 1), S_OK);
    EXPECT_THROW(dorvik.ReadRegisterByte(0), _com_error);
    // An interface that was never given registers raises E_POINTER as a COM error, so callers
    // handle it like a failed register access.
    CDorvik unbound;
    try {
        unbound.IsCommandBusy();
        FAIL() << "a call without registers passed";
    } catch (const _com_error& error) {
        EXPECT_EQ(error.Error(), E_POINTER);
    }
}

}  // namespace
