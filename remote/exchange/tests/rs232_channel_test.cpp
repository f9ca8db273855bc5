// The RS-232 channel over a pseudo-terminal pair: the channel opens the slave
// as COM1, the test is the serial client on the master side.
#include "remote/exchange/kv_comm_rs232.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <string>
#include <vector>

#include "platform/win/debug_output.h"
#include "platform/win/serial.h"
#include "platform/win/tests/pty_pair.h"
#include "platform/win/tests/temp_root.h"
#include "remote/exchange/tests/fake_monitor.h"
#include "remote/exchange/tests/fake_rs232_settings.h"
#include "remote/exchange/tests/loopback_channel.h"
#include "remote/exchange/tests/scripted_port.h"
#include "remote/parser/executive_messages.h"

namespace quor::remote::testing {
namespace {

using namespace std::chrono_literals;
using namespace LINDRELLib;
using Calls = std::vector<std::string>;
using quor::win::testing::PtyPair;

class Rs232ChannelTest : public quor::win::testing::TempRootTest {
protected:
    void SetUp() override {
        TempRootTest::SetUp();
        ASSERT_TRUE(pty_.ok());
        pty_.link_as(root_, "COM1");
    }
    void TearDown() override {
        channel_.TerminateCommunication();
        quor::win::unregister_device("COM7");
        TempRootTest::TearDown();
    }
    HRESULT Start(CKvCommRs232& channel) {
        return channel.InitiateCommunication(settings_->GetUnknown(), monitor_, &owner_);
    }
    void Start() {
        ASSERT_EQ(Start(channel_), S_OK);
        ASSERT_TRUE(channel_.IsReaderRunning());
        owner_.TakeCalls();
    }
    // The next complete unit's bytes, waiting on the input event with a bound.
    std::string NextUnit() {
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        std::unique_ptr<CKvQueuedMessage> unit;
        while (!channel_.GetNextMessage(unit)) {
            if (std::chrono::steady_clock::now() > deadline) return "<none>";
            WaitForSingleObject(channel_.GetInputEvent(), 100);
        }
        const auto& raw = unit->GetRawBytes();
        return std::string(raw.begin(), raw.end());
    }
    // The next complete unit as the parser thread takes it: it looks only
    // when the input event is set, with its pass pause between looks, never
    // on a timer of its own. A unit of more than 16 bytes comes shortened.
    std::string ParsersNextUnit(std::chrono::milliseconds bound = 5s) {
        const auto deadline = std::chrono::steady_clock::now() + bound;
        std::unique_ptr<CKvQueuedMessage> unit;
        for (;;) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0 ||
                WaitForSingleObject(channel_.GetInputEvent(), static_cast<DWORD>(left.count())) != WAIT_OBJECT_0)
                return "<none>";
            if (channel_.GetNextMessage(unit)) {
                const std::string raw(unit->GetRawBytes().begin(), unit->GetRawBytes().end());
                return raw.size() > 16 ? raw.substr(0, 4) + "..." : raw;
            }
            Sleep(10);
        }
    }
    void Respond(const std::string& bytes) {
        channel_.SendResponse(static_cast<ULONG>(bytes.size()), reinterpret_cast<const BYTE*>(bytes.data()), false);
        channel_.SendResponse(0, nullptr, true);
    }
    bool OwnerHeard(const std::string& call) {
        return quor::win::testing::wait_until([&] {
            for (const auto& c : owner_.TakeCalls())
                if (c == call) return true;
            return false;
        });
    }

    // Makes the channel's port COM7: the pseudo-terminal through a ScriptedPort.
    std::shared_ptr<ScriptedPort> ScriptPort7() {
        const auto scripted = RegisterScriptedPort("COM7", pty_.slave());
        settings_->port = 7;
        Start();
        return *scripted;
    }

    PtyPair pty_;
    CComPtr<FakeRs232Settings> settings_ = FakeRs232Settings::Create();
    CComPtr<FakeMonitor> monitor_ = FakeMonitor::Create();
    RecordingOwner owner_;
    CKvCommRs232 channel_;
};

TEST_F(Rs232ChannelTest, RequestBytesReachTheInputQueueAsUnitsAndMakeTheChannelRemote) {
    Start();
    EXPECT_FALSE(channel_.IsRemote());
    // Bytes that complete no unit still make the channel remote.
    ASSERT_TRUE(pty_.write("*RS"));
    ASSERT_TRUE(OwnerHeard("RemoteStateChanged:true"));
    EXPECT_TRUE(channel_.IsRemote());

    ASSERT_TRUE(pty_.write("T;*IDN?\n"));
    EXPECT_EQ(NextUnit(), "*RST;");
    EXPECT_EQ(NextUnit(), "*IDN?\n");

    owner_.TakeCalls();
    channel_.ReturnToLocal();
    EXPECT_FALSE(channel_.IsRemote());
    EXPECT_EQ(owner_.TakeCalls(), Calls{"RemoteStateChanged:false"});
}

// A line has no END: an open expression, string or block that gets no more
// bytes would take every later line as its own. After the stall bound it
// leaves with its error, and the next line is served and answered.
TEST_F(Rs232ChannelTest, UnitLeftOpenIsEndedWithItsErrorAndTheNextLineIsServed) {
    channel_.SetStalledUnitBound(100);
    Start();
    const std::pair<std::string, HRESULT> cases[] = {
        {"SENS (1\n*IDN?\n", KV_E_INVALID_EXPRESSION},
        {"SENS \"abc\n*IDN?\n", KV_E_DATA_TYPE},
        {"DATA #0ab\n*IDN?\n", KV_E_MISSING_BLOCK_DATA},
    };
    for (const auto& [bytes, error] : cases) {
        ASSERT_TRUE(pty_.write(bytes));
        std::unique_ptr<CKvQueuedMessage> unit;
        ASSERT_TRUE(quor::win::testing::wait_until([&] { return channel_.GetNextMessage(unit); })) << bytes;
        EXPECT_EQ(unit->GetErrorCode(), error) << bytes;
        EXPECT_TRUE(unit->IsEndOfMessage());
        EXPECT_EQ(std::string(unit->GetRawBytes().begin(), unit->GetRawBytes().end()), bytes);

        ASSERT_TRUE(pty_.write("*IDN?\n"));
        EXPECT_EQ(NextUnit(), "*IDN?\n") << bytes;
        Respond("QUOR,MODEL,0,1.0");
        EXPECT_EQ(pty_.read(18), "QUOR,MODEL,0,1.0\r\n");
    }
}

// A definite block that pauses past the bound: its unit leaves with the
// block error, and the next line is a command of its own, served and
// answered at once, though the block announced a megabyte.
TEST_F(Rs232ChannelTest, TheLineAfterAStalledDefiniteBlockIsServed) {
    channel_.SetStalledUnitBound(100);
    Start();
    ASSERT_TRUE(pty_.write("*ESE #71000000AB"));
    std::unique_ptr<CKvQueuedMessage> unit;
    ASSERT_TRUE(quor::win::testing::wait_until([&] { return channel_.GetNextMessage(unit); }));
    EXPECT_EQ(unit->GetErrorCode(), KV_E_MISSING_BLOCK_DATA);
    EXPECT_TRUE(unit->IsEndOfMessage());
    ASSERT_TRUE(pty_.write("*IDN?\n"));
    EXPECT_EQ(ParsersNextUnit(2s), "*IDN?\n");
    Respond("QUOR,MODEL,0,1.0");
    EXPECT_EQ(pty_.read(18), "QUOR,MODEL,0,1.0\r\n");
}

// A block that announces more than the line can ever hold (about a day at
// 115200 baud) is refused at its header; a block that stops in the middle
// ends with the block error. Either way, once the controller pauses, its next
// line is served and answered (a line that comes while the rest of a refused
// block is still owed is dropped with it), and the refused or stalled unit
// is the only one with an error.
TEST_F(Rs232ChannelTest, LineAnswersAfterABlockItCannotHoldOrThatStopped) {
    channel_.SetStalledUnitBound(100);
    Start();
    const std::pair<std::string, HRESULT> cases[] = {
        {"*ESE #9999999999AB", KV_E_INPUT_BUFFER_OVERRUN},
        {"DATA #71000000ab\ncd", KV_E_MISSING_BLOCK_DATA},
    };
    for (const auto& [bytes, error] : cases) {
        ASSERT_TRUE(pty_.write(bytes));
        std::unique_ptr<CKvQueuedMessage> unit;
        ASSERT_TRUE(quor::win::testing::wait_until([&] { return channel_.GetNextMessage(unit); })) << bytes;
        EXPECT_EQ(unit->GetErrorCode(), error) << bytes;
        EXPECT_TRUE(unit->IsEndOfMessage());
        std::string served;
        for (int round = 0; round < 10 && served.empty(); ++round) {
            Sleep(300);  // the controller's pause, past the bound
            ASSERT_TRUE(pty_.write("*IDN?\n"));
            if (quor::win::testing::wait_until([&] { return channel_.GetNextMessage(unit); }, 200ms)) {
                served.assign(unit->GetRawBytes().begin(), unit->GetRawBytes().end());
                EXPECT_EQ(unit->GetErrorCode(), S_OK) << bytes;
            }
        }
        EXPECT_EQ(served, "*IDN?\n") << bytes;
        Respond("QUOR,MODEL,0,1.0");
        EXPECT_EQ(pty_.read(18), "QUOR,MODEL,0,1.0\r\n") << bytes;
    }
}

// One write of "A ", x's, ";BB\n" and a quote where the next header stands,
// then "*IDN?" twice. Without an overrun the quote's line takes the first
// "*IDN?" (a header error) and the second is served; after an overrun (more
// x's) the line must answer the same, not wait inside a string that the
// quote never opened. The controller writes "*IDN?" after a pause, as the
// parser takes the first units.
TEST_F(Rs232ChannelTest, LineAnswersAfterAnInputOverrunAsWithout) {
    channel_.SetStalledUnitBound(100);
    Start();
    const std::pair<std::size_t, std::vector<std::string>> cases[] = {
        {2'000'000, {"A xx...", "BB\n", "\"*IDN?\n", "*IDN?\n"}},
        {2'096'400, {"A xx...", "", "*IDN?\n"}},
    };
    for (const auto& [xs, expected] : cases) {
        ASSERT_TRUE(pty_.write("A " + std::string(xs, 'x') + ";BB\n\""));
        // Once the parser has made room: a full queue rightly drops them.
        std::vector<std::string> units = {ParsersNextUnit(), ParsersNextUnit()};
        ASSERT_TRUE(pty_.write("*IDN?\n*IDN?\n"));
        while (units.size() < expected.size()) units.push_back(ParsersNextUnit());
        EXPECT_EQ(units, expected) << xs;
    }
}

// The idle bound is kept by the queue's own clock: a string opened on a
// full queue, with no unit left for the parser to take, ends after the bound
// although the parser does not look; the "*IDN?" after the pause is served.
TEST_F(Rs232ChannelTest, IdleBoundEndsAStringOpenedOnAFullQueue) {
    channel_.SetStalledUnitBound(100);
    Start();
    ASSERT_TRUE(pty_.write("A " + std::string(2'096'400, 'x') + ";BB\nC \"abc"));
    EXPECT_EQ(ParsersNextUnit(), "A xx...");
    EXPECT_EQ(ParsersNextUnit(), "") << "the overrun unit";
    std::string served;
    for (int round = 0; round < 10 && served != "*IDN?\n"; ++round) {
        Sleep(300);  // the controller's pause, past the bound
        ASSERT_TRUE(pty_.write("*IDN?\n"));
        served = ParsersNextUnit(1s);
    }
    EXPECT_EQ(served, "*IDN?\n");
}

// A break is a device clear: whatever unit the line was in the middle of is
// gone, the owner is told, and the next line is served. The port stands
// for a UART: the break comes as the NUL byte its driver delivers with one,
// and the next ClearCommError reports CE_BREAK.
TEST_F(Rs232ChannelTest, BreakClearsTheInputAsADeviceClear) {
    const auto port = ScriptPort7();
    ASSERT_TRUE(port);
    for (const char* open : {"SENS \"abc\n", "DATA #15ab", "SENS (1\n", "DATA #0ab\n", "*ESE 1;*ID"}) {
        ASSERT_TRUE(pty_.write(open));
        ASSERT_TRUE(OwnerHeard("RemoteStateChanged:true")) << open;  // the reader took them
        port->breaks = true;
        ASSERT_TRUE(pty_.write(std::string(1, '\0')));
        ASSERT_TRUE(OwnerHeard("DeviceClear")) << open;
        ASSERT_TRUE(pty_.write("*IDN?\n"));
        EXPECT_EQ(NextUnit(), "*IDN?\n") << open;
        owner_.TakeCalls();
    }
    channel_.TerminateCommunication();
}

TEST_F(Rs232ChannelTest, ResponsesEndWithTheEndOfStringSequenceAndNoResponseWritesNothing) {
    const struct {
        EEosSequence eos;
        const char* end;
    } cases[] = {{EOS_CR_LF, "\r\n"}, {EOS_LF, "\n"}};
    for (const auto& c : cases) {
        settings_->eos = c.eos;
        Start();
        // A program message without a response: not even the terminator.
        channel_.SendResponse(0, nullptr, true);
        Respond("Q");
        Respond("QUOR,MODEL,0,1.0");
        const std::string expected = std::string("Q") + c.end + "QUOR,MODEL,0,1.0" + c.end;
        EXPECT_EQ(pty_.read(expected.size()), expected) << c.end;
        channel_.TerminateCommunication();
    }
}

TEST_F(Rs232ChannelTest, LargeResponseLeavesInWritesOfAtMost2048Bytes) {
    const auto port = ScriptPort7();
    ASSERT_TRUE(port);

    std::string response(5000, '\0');
    for (std::size_t i = 0; i < response.size(); ++i) response[i] = static_cast<char>('0' + i % 10);
    auto reader = std::async(std::launch::async, [this] { return pty_.read(5002); });
    Respond(response);
    EXPECT_EQ(reader.get(), response + "\r\n");
    EXPECT_EQ(port->writes, (std::vector<DWORD>{2048, 2048, 904, 2}));
    channel_.TerminateCommunication();
}

TEST_F(Rs232ChannelTest, FailedReadIsClearedDroppedAndTraced) {
    const auto port = ScriptPort7();
    ASSERT_TRUE(port);
    port->failing_reads = 1;
    quor::win::clear_trace();
    ASSERT_TRUE(pty_.write("*RST\n"));
    EXPECT_TRUE(quor::win::wait_for_trace("KvCommRs232: read failed", 5000));
    // The line goes on; what the failed read took is gone.
    ASSERT_TRUE(pty_.write("*IDN?\n"));
    EXPECT_EQ(NextUnit(), "*IDN?\n");
    channel_.TerminateCommunication();
}

TEST_F(Rs232ChannelTest, PortInUseOrMissingCannotBeOpened) {
    Start();
    CKvCommRs232 second;
    EXPECT_EQ(Start(second), KV_E_CANNOT_OPEN_PORT);
    EXPECT_FALSE(second.IsReaderRunning());
    EXPECT_FALSE(second.IsInitiated());

    channel_.TerminateCommunication();
    EXPECT_EQ(Start(second), S_OK);
    second.TerminateCommunication();

    for (BYTE port : {BYTE{0}, BYTE{200}}) {
        settings_->port = port;
        EXPECT_EQ(Start(channel_), KV_E_CANNOT_OPEN_PORT) << int{port};
        EXPECT_FALSE(channel_.IsReaderRunning()) << int{port};
    }
}

TEST_F(Rs232ChannelTest, EveryBaudRateSettingReachesTheLine) {
    const DWORD rates[] = {1200, 2400, 4800, 9600, 14400, 19200, 38400, 57600, 115200};
    for (LONG setting = BAUD_RATE_1200; setting <= BAUD_RATE_115200; ++setting) {
        settings_->baud = static_cast<EBaudRate>(setting);
        Start();
        EXPECT_EQ(pty_.line().c_ospeed, rates[setting]) << setting;
        channel_.TerminateCommunication();
    }
}

TEST_F(Rs232ChannelTest, FlowControlAndStopBitsReachTheLine) {
    const struct {
        const char* what;
        EFlowControlType flow;
        EStopBits stop_bits;
        tcflag_t cflag, iflag;
    } cases[] = {
        {"none", FLOW_CONTROL_NONE, STOP_BITS_ONE, 0, 0},
        {"RTS/CTS", FLOW_CONTROL_RTS_CTS, STOP_BITS_ONE, CRTSCTS, 0},
        {"XON/XOFF", FLOW_CONTROL_XON_XOFF, STOP_BITS_ONE, 0, IXON | IXOFF},
        {"two stop bits", FLOW_CONTROL_NONE, STOP_BITS_TWO, CSTOPB, 0},
    };
    for (const auto& c : cases) {
        settings_->flow = c.flow;
        settings_->stop_bits = c.stop_bits;
        Start();
        const termios2 line = pty_.line();
        EXPECT_EQ(line.c_cflag & (CRTSCTS | CSTOPB), c.cflag) << c.what;
        EXPECT_EQ(line.c_iflag & (IXON | IXOFF | INPCK), c.iflag) << c.what;
        EXPECT_EQ(line.c_cc[VSTART], 0x11) << c.what;
        EXPECT_EQ(line.c_cc[VSTOP], 0x13) << c.what;
        channel_.TerminateCommunication();
    }
}

TEST_F(Rs232ChannelTest, SettingsTheLineCannotTakeFailTheOpenAndFreeThePort) {
    const struct {
        const char* what;
        void (*change)(FakeRs232Settings&);
        HRESULT result;
    } cases[] = {
        {"1.5 stop bits", [](FakeRs232Settings& s) { s.stop_bits = STOP_BITS_ONE_HALF; },
         HRESULT_FROM_WIN32(ERROR_NOT_SUPPORTED)},
        {"DTR/DSR handshake", [](FakeRs232Settings& s) { s.flow = FLOW_CONTROL_DTR_DSR; },
         HRESULT_FROM_WIN32(ERROR_NOT_SUPPORTED)},
        {"9 data bits", [](FakeRs232Settings& s) { s.data_bits = 9; }, HRESULT_FROM_WIN32(ERROR_INVALID_PARAMETER)},
        {"baud rate past the enumeration", [](FakeRs232Settings& s) { s.baud = static_cast<EBaudRate>(9); },
         E_INVALIDARG},
        {"a failing settings getter", [](FakeRs232Settings& s) { s.getter_failure = E_FAIL; }, E_UNEXPECTED},
    };
    for (const auto& c : cases) {
        auto settings = FakeRs232Settings::Create();
        c.change(*settings);
        CKvCommRs232 channel;
        EXPECT_EQ(channel.InitiateCommunication(settings->GetUnknown(), monitor_, &owner_), c.result) << c.what;
        EXPECT_FALSE(channel.IsReaderRunning()) << c.what;
        // The port was not left open.
        ASSERT_EQ(Start(channel_), S_OK) << c.what;
        channel_.TerminateCommunication();
    }
}

TEST_F(Rs232ChannelTest, ClosingEndsTheWaitingReaderAtOnce) {
    for (bool hung_up : {false, true}) {
        Start();
        if (hung_up) pty_.close_master();
        auto closed = std::async(std::launch::async, [this] { channel_.TerminateCommunication(); });
        ASSERT_EQ(closed.wait_for(10s), std::future_status::ready) << hung_up;
        EXPECT_FALSE(channel_.IsReaderRunning());
    }
}

TEST_F(Rs232ChannelTest, FailedWriteIsClearedDroppedAndTraced) {
    Start();
    pty_.close_master();
    quor::win::clear_trace();
    Respond("lost");
    EXPECT_TRUE(quor::win::wait_for_trace("KvCommRs232: write failed", 5000));
    // The channel goes on: it still closes at once.
    auto closed = std::async(std::launch::async, [this] { channel_.TerminateCommunication(); });
    EXPECT_EQ(closed.wait_for(10s), std::future_status::ready);
}

TEST_F(Rs232ChannelTest, ConfigureReopensWithChangedSettings) {
    settings_->baud = BAUD_RATE_9600;
    Start();
    EXPECT_EQ(channel_.Configure(), S_OK);
    EXPECT_EQ(pty_.line().c_ospeed, 9600u);

    settings_->baud = BAUD_RATE_57600;
    EXPECT_EQ(channel_.Configure(), S_OK);
    EXPECT_EQ(pty_.line().c_ospeed, 57600u);
    EXPECT_TRUE(channel_.IsReaderRunning());
    // Still a working line after the reopen.
    ASSERT_TRUE(pty_.write("*OPC?\n"));
    EXPECT_EQ(NextUnit(), "*OPC?\n");

    settings_->stop_bits = STOP_BITS_ONE_HALF;
    EXPECT_EQ(channel_.Configure(), HRESULT_FROM_WIN32(ERROR_NOT_SUPPORTED));
    EXPECT_FALSE(channel_.IsReaderRunning());
}

}  // namespace
}  // namespace quor::remote::testing
