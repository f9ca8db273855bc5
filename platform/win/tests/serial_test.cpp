/*
 * Drives the Win32 serial calls on one end of a pseudo-terminal pair and checks the effect from
 * the other end. The fixture links the slave into the machine root as COM1, so that name given to
 * CreateFileA leads to the pseudo-terminal. Tests then pass bytes and settings through the port
 * handle and compare them with what the master or the terminal's termios2 shows, or the other way
 * round. The helpers work on the handle in port_, so a test calls open_port before them. A test
 * that closes the port itself sets port_ back to INVALID_HANDLE_VALUE, because TearDown closes
 * what is left there.
 */
#include "platform/win/serial.h"

#include <gtest/gtest.h>

#include <fstream>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "platform/win/handle.h"
#include "platform/win/tests/pty_pair.h"
#include "platform/win/tests/temp_root.h"

namespace {

using quor::win::testing::PtyPair;
using namespace std::chrono_literals;

class SerialTest : public quor::win::testing::TempRootTest {
protected:
    void SetUp() override {
        // The base goes first, since the link made below is placed under its root_.
        TempRootTest::SetUp();
        ASSERT_TRUE(pty_.ok());
        quor::win::register_serial_ports();
        pty_.link_as(root_, "COM1");
    }
    void TearDown() override {
        // gtest runs this also after a fatal failure in SetUp or the test, when no port may have
        // been opened yet.
        if (port_ != INVALID_HANDLE_VALUE) CloseHandle(port_);
        TempRootTest::TearDown();
    }
    // Share mode 0 asks for the port alone. Without FILE_FLAG_OVERLAPPED the handle is
    // synchronous, so reads and writes take no OVERLAPPED and return when they are done or out of
    // time.
    static HANDLE open(const char* name) {
        return CreateFileA(name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    }
    // Folds an attempt to open into one error code. A port that did open is closed at once, so the
    // check leaves it free for the next open.
    static DWORD open_error(const char* name) {
        HANDLE port = open(name);
        if (port == INVALID_HANDLE_VALUE) return GetLastError();
        CloseHandle(port);
        return ERROR_SUCCESS;
    }
    // Hands the port over in port_ and returns nothing, as a fatal gtest assertion needs a void
    // function.
    void open_port() {
        port_ = open("COM1");
        ASSERT_NE(port_, INVALID_HANDLE_VALUE) << GetLastError();
    }
    // A failed query is recorded but does not end the test; the caller then gets the zeroed DCB.
    DCB state() {
        DCB dcb{};
        EXPECT_TRUE(GetCommState(port_, &dcb));
        return dcb;
    }
    // Cuts the buffer to the count ReadFile gives, so a read ended by a timeout yields a short or
    // empty string and not one padded with zero bytes.
    std::string read_port(DWORD size) {
        std::string bytes(size, '\0');
        DWORD done = 0;
        EXPECT_TRUE(ReadFile(port_, bytes.data(), size, &done, nullptr));
        bytes.resize(done);
        return bytes;
    }
    // Both per-byte multipliers stay 0, so the totals do not grow with the request: (0, 2000, 0)
    // gives a read 2000 ms whatever its size, and a write no limit.
    void set_timeouts(DWORD interval, DWORD read_constant, DWORD write_constant) {
        COMMTIMEOUTS t{interval, 0, read_constant, 0, write_constant};
        ASSERT_TRUE(SetCommTimeouts(port_, &t));
    }

    PtyPair pty_;
    HANDLE port_ = INVALID_HANDLE_VALUE;
};

TEST_F(SerialTest, PortNamesOpenTheLinkedTerminalExclusively) {
    // Plain name, lower case with a colon, and device path must lead to the same link.
    for (const char* name : {"COM1", "com1:", "\\\\.\\COM1"}) EXPECT_EQ(open_error(name), ERROR_SUCCESS) << name;

    open_port();
    // In use: from this process as from any other (the lock is the device's).
    EXPECT_EQ(open_error("COM1"), ERROR_ACCESS_DENIED);
    EXPECT_EQ(open_error("\\\\.\\COM1"), ERROR_ACCESS_DENIED);
    CloseHandle(port_);
    // Reset because TearDown would otherwise close the same handle a second time.
    port_ = INVALID_HANDLE_VALUE;
    EXPECT_EQ(open_error("COM1"), ERROR_SUCCESS);

    // A link to something that is no terminal, a dangling link, and a port
    // with neither link nor host device.
    { std::ofstream(root_ / "plain.txt") << "x"; }
    std::filesystem::create_symlink(root_ / "plain.txt", root_ / "dev" / "COM2");
    std::filesystem::create_symlink(root_ / "gone", root_ / "dev" / "COM3");
    // The three cases share one code, so a caller sees a bad link just as it sees a port that is
    // absent.
    for (const char* name : {"COM2", "COM3", "COM250"}) EXPECT_EQ(open_error(name), ERROR_FILE_NOT_FOUND) << name;
}

// Without a link in the machine root a port is absent, whatever serial
// devices the host has: none of them is opened or set.
TEST_F(SerialTest, PortsWithoutALinkAreAbsentAndTheHostsLinesUntouched) {
    // SetUp made this link; without the removal COM1 would open.
    std::filesystem::remove(root_ / "dev" / "COM1");
    for (const char* name : {"COM1", "COM2", "COM3", "COM4"}) EXPECT_EQ(open_error(name), ERROR_FILE_NOT_FOUND) << name;
}

TEST_F(SerialTest, BytesCrossTheLineUnchangedInBothDirections) {
    open_port();
    // Raw from the open on: no echo, no CR/LF translation either way.
    const std::string bytes = std::string("*IDN?\r\n\x11\x13\0\xff", 11);
    // The length 11 is spelled out because a plain C string would end at the zero byte, after 9
    // characters. 0x11 and 0x13 are XON and XOFF, which software flow control would take out of
    // the stream.
    ASSERT_TRUE(pty_.write(bytes));
    // With interval 0 the read waits for the full count, up to 2 seconds, so bytes still on their
    // way are not missed.
    set_timeouts(0, 2000, 0);
    EXPECT_EQ(read_port(static_cast<DWORD>(bytes.size())), bytes);

    DWORD done = 0;
    // Output processing would turn the lone \n into \r\n and make six bytes of these five.
    ASSERT_TRUE(WriteFile(port_, "a\nb\r\n", 5, &done, nullptr));
    EXPECT_EQ(done, 5u);
    EXPECT_EQ(pty_.read(5), "a\nb\r\n");
}

TEST_F(SerialTest, EveryBaudRateOfTheSettingsReachesTheLine) {
    open_port();
    for (DWORD rate : {CBR_1200, CBR_2400, CBR_4800, CBR_9600, CBR_14400, CBR_19200, CBR_38400, CBR_57600,
                       CBR_115200}) {
        DCB dcb = state();
        dcb.BaudRate = rate;
        ASSERT_TRUE(SetCommState(port_, &dcb)) << rate;
        // Asked of the terminal and not of the port, so a rate that was merely remembered would
        // not pass. termios2 holds speeds as plain numbers, which is why they compare directly
        // with the CBR constants.
        EXPECT_EQ(pty_.line().c_ospeed, rate);
        EXPECT_EQ(pty_.line().c_ispeed, rate);
        EXPECT_EQ(state().BaudRate, rate);
    }
}

// A pseudo-terminal keeps 8 data bits without parity whatever is set: byte
// size and parity show on real ports only.
TEST_F(SerialTest, LineSettingsMapToTheTerminal) {
    open_port();
    // A mask picks the bits a case rules on and the value beside it says what they must be.
    // XON/XOFF, for example, wants CRTSCTS clear and both IXON and IXOFF set; a zero mask checks
    // nothing.
    const struct {
        const char* what;
        void (*change)(DCB&);
        tcflag_t cflag_mask, cflag;
        tcflag_t iflag_mask, iflag;
    } cases[] = {
        {"two stop bits", [](DCB& d) { d.StopBits = TWOSTOPBITS; }, CSTOPB, CSTOPB, 0, 0},
        {"RTS/CTS", [](DCB& d) { d.fOutxCtsFlow = 1, d.fRtsControl = RTS_CONTROL_HANDSHAKE; }, CRTSCTS, CRTSCTS,
         IXON | IXOFF, 0},
        {"XON/XOFF", [](DCB& d) { d.fOutX = d.fInX = 1; }, CRTSCTS, 0, IXON | IXOFF, IXON | IXOFF},
        {"parity checking", [](DCB& d) { d.fParity = 1; }, 0, 0, INPCK, INPCK},
    };
    for (const auto& c : cases) {
        DCB dcb = state();
        // Back to one base first, as state() reports what the previous case left: the two stop
        // bits of the first case would otherwise still be set in the RTS/CTS case.
        dcb.ByteSize = 8, dcb.Parity = NOPARITY, dcb.StopBits = ONESTOPBIT, dcb.fParity = 0;
        dcb.fOutxCtsFlow = 0, dcb.fRtsControl = RTS_CONTROL_ENABLE, dcb.fOutX = dcb.fInX = 0;
        dcb.XonChar = 0x11, dcb.XoffChar = 0x13, dcb.XonLim = dcb.XoffLim = 100;
        c.change(dcb);
        ASSERT_TRUE(SetCommState(port_, &dcb)) << c.what << ": " << GetLastError();
        const termios2 line = pty_.line();
        EXPECT_EQ(line.c_cflag & c.cflag_mask, c.cflag) << c.what;
        EXPECT_EQ(line.c_iflag & c.iflag_mask, c.iflag) << c.what;
        // These hold in every case: CLOCAL makes the terminal ignore the modem lines and CREAD
        // lets it receive.
        EXPECT_EQ(line.c_cflag & (CLOCAL | CREAD), tcflag_t{CLOCAL | CREAD}) << c.what;
        EXPECT_EQ(line.c_lflag & (ICANON | ECHO), 0u) << c.what;
        EXPECT_EQ(line.c_cc[VSTART], 0x11) << c.what;
        EXPECT_EQ(line.c_cc[VSTOP], 0x13) << c.what;
        // What the port reports is what was set.
        const DCB now = state();
        EXPECT_EQ(now.StopBits, dcb.StopBits) << c.what;
        EXPECT_EQ(now.fOutxCtsFlow, dcb.fOutxCtsFlow) << c.what;
        EXPECT_EQ(now.fOutX, dcb.fOutX) << c.what;
        EXPECT_EQ(now.XonLim, 100) << c.what;
    }
}

// A terminal that someone else uses (a shell's pseudo-terminal, a socat
// pair) gets back what it had once the port closes: its settings, and its
// openness to others. While the port is open this process is its holder.
TEST_F(SerialTest, TheCloseLeavesTheLineAsTheOpenFoundIt) {
    // The second user's descriptor is opened before the port, because a terminal in exclusive mode
    // refuses further opens to ordinary users. O_NOCTTY keeps it from becoming the test's
    // controlling terminal.
    const int other = ::open(pty_.slave().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(other, 0);
    termios2 cooked = pty_.line();
    cooked.c_lflag |= ICANON | ECHO | ISIG | IEXTEN;
    cooked.c_iflag |= ICRNL;
    cooked.c_oflag |= OPOST;
    // Speed and character size are fields of several bits, so they are cleared before the new
    // values are ored in; old and new bits would mix otherwise.
    cooked.c_cflag = (cooked.c_cflag & ~(CBAUD | CSIZE)) | B9600 | CS7;
    ASSERT_EQ(::ioctl(other, TCSETS2, &cooked), 0);
    // Read back instead of reusing `cooked`, since a pseudo-terminal does not keep the 7 data bits
    // asked for.
    const termios2 found = pty_.line();
    // 0 means no holder: `other` has the terminal open, but that alone does not count as holding
    // the port.
    EXPECT_EQ(quor::win::serial_port_holder(root_ / "dev" / "COM1"), 0u);

    open_port();
    DCB dcb = state();
    dcb.BaudRate = CBR_115200, dcb.ByteSize = 8, dcb.Parity = EVENPARITY;
    ASSERT_TRUE(SetCommState(port_, &dcb)) << GetLastError();
    EXPECT_EQ(pty_.line().c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u) << "raw while open";
    EXPECT_EQ(quor::win::serial_port_holder(root_ / "dev" / "COM1"), static_cast<DWORD>(::getpid()));
    // Exclusive mode belongs to the terminal, so it can be asked for through the other descriptor.
    // If the ioctl fails, -1 stays and matches neither expected value.
    const auto exclusive = [other] {
        int held = -1;
        ::ioctl(other, TIOCGEXCL, &held);
        return held;
    };
    EXPECT_EQ(exclusive(), 1) << "exclusive while open";
    CloseHandle(port_);
    port_ = INVALID_HANDLE_VALUE;

    const termios2 after = pty_.line();
    EXPECT_EQ(after.c_lflag, found.c_lflag);
    EXPECT_EQ(after.c_iflag, found.c_iflag);
    EXPECT_EQ(after.c_oflag, found.c_oflag);
    EXPECT_EQ(after.c_cflag, found.c_cflag);
    EXPECT_EQ(after.c_ospeed, found.c_ospeed);
    // Compared as NCCS bytes with explicit ends, as control characters may be zero.
    EXPECT_EQ(std::string(after.c_cc, after.c_cc + NCCS), std::string(found.c_cc, found.c_cc + NCCS));
    EXPECT_EQ(exclusive(), 0) << "shared again";
    EXPECT_EQ(quor::win::serial_port_holder(root_ / "dev" / "COM1"), 0u);
    ::close(other);
}

TEST_F(SerialTest, SettingsTheHostCannotGiveAreRefusedAndChangeNothing) {
    open_port();
    // The accepted baseline. Each case below changes one field of a copy, so a refusal has a
    // single cause.
    DCB good = state();
    good.BaudRate = CBR_19200, good.ByteSize = 8, good.Parity = NOPARITY, good.StopBits = ONESTOPBIT;
    ASSERT_TRUE(SetCommState(port_, &good));
    // Two kinds of refusal: ERROR_NOT_SUPPORTED for settings Win32 defines but this port does not
    // offer, such as 1.5 stop bits, and ERROR_INVALID_PARAMETER for values out of range, such as 9
    // data bits.
    const struct {
        const char* what;
        void (*change)(DCB&);
        DWORD error;
    } cases[] = {
        {"1.5 stop bits", [](DCB& d) { d.StopBits = ONE5STOPBITS; }, ERROR_NOT_SUPPORTED},
        {"DTR handshake", [](DCB& d) { d.fDtrControl = DTR_CONTROL_HANDSHAKE; }, ERROR_NOT_SUPPORTED},
        {"DSR output flow", [](DCB& d) { d.fOutxDsrFlow = 1; }, ERROR_NOT_SUPPORTED},
        {"RTS toggle", [](DCB& d) { d.fRtsControl = RTS_CONTROL_TOGGLE; }, ERROR_NOT_SUPPORTED},
        {"CTS flow without RTS handshake", [](DCB& d) { d.fOutxCtsFlow = 1; }, ERROR_NOT_SUPPORTED},
        {"null stripping", [](DCB& d) { d.fNull = 1; }, ERROR_NOT_SUPPORTED},
        {"no baud rate", [](DCB& d) { d.BaudRate = 0; }, ERROR_INVALID_PARAMETER},
        {"9 data bits", [](DCB& d) { d.ByteSize = 9; }, ERROR_INVALID_PARAMETER},
        {"parity 5", [](DCB& d) { d.Parity = 5; }, ERROR_INVALID_PARAMETER},
        {"stop bits 3", [](DCB& d) { d.StopBits = 3; }, ERROR_INVALID_PARAMETER},
    };
    for (const auto& c : cases) {
        DCB dcb = good;
        c.change(dcb);
        EXPECT_FALSE(SetCommState(port_, &dcb)) << c.what;
        EXPECT_EQ(GetLastError(), c.error) << c.what;
        // A refused DCB must not be applied in part, so the line still shows the baseline's speed
        // and size.
        EXPECT_EQ(pty_.line().c_ospeed, CBR_19200) << c.what;
        EXPECT_EQ(pty_.line().c_cflag & CSIZE, tcflag_t{CS8}) << c.what;
    }
}

TEST_F(SerialTest, ReadsHonourTheTimeouts) {
    open_port();
    // Interval MAXDWORD without totals: what is there, at once.
    set_timeouts(MAXDWORD, 0, 0);
    EXPECT_EQ(read_port(16), "");
    // With a total constant: the first bytes end the read, they need not fill it.
    set_timeouts(MAXDWORD, 5000, 0);
    // Runs on its own thread so that the read can already be waiting when the bytes come. Either
    // order gives the same result, as bytes that are already there end the read too.
    auto reader = std::async(std::launch::async, [this] { return read_port(16); });
    ASSERT_TRUE(pty_.write("abc"));
    ASSERT_EQ(reader.wait_for(10s), std::future_status::ready);
    EXPECT_EQ(reader.get(), "abc");
    // A total time that runs out ends the read with nothing.
    set_timeouts(0, 20, 0);
    EXPECT_EQ(read_port(16), "");
}

TEST_F(SerialTest, WriteThatRunsOutOfTimeSucceedsWithTheBytesMoved) {
    open_port();
    set_timeouts(0, 0, 50);
    // Nobody reads the master: the terminal's buffers fill up.
    const std::string big(4 << 20, 'x');
    DWORD done = 0;
    // 4 << 20 is 4,194,304 bytes, far more than a pseudo-terminal buffers, so the write stalls
    // until its 50 ms are over. Running out of time is a success here, and a caller has to compare
    // `done` with the size to notice it.
    EXPECT_TRUE(WriteFile(port_, big.data(), static_cast<DWORD>(big.size()), &done, nullptr));
    EXPECT_GT(done, 0u);
    EXPECT_LT(done, big.size());
}

TEST_F(SerialTest, ClearCommErrorCountsWaitingBytesAndPurgeDropsThem) {
    open_port();
    ASSERT_TRUE(pty_.write("12345"));
    COMSTAT stat{};
    // Starts at 99 so that the 0 expected below must come from the call.
    DWORD errors = 99;
    // Bytes written to the master reach the slave's queue with some delay, so the count is polled.
    ASSERT_TRUE(quor::win::testing::wait_until([&] {
        return ClearCommError(port_, &errors, &stat) && stat.cbInQue == 5;
    }));
    EXPECT_EQ(errors, 0u);  // a pseudo-terminal has no line errors
    ASSERT_TRUE(PurgeComm(port_, PURGE_RXABORT | PURGE_RXCLEAR | PURGE_TXABORT | PURGE_TXCLEAR));
    // The error pointer may be null when just the queue counts are wanted.
    ASSERT_TRUE(ClearCommError(port_, nullptr, &stat));
    EXPECT_EQ(stat.cbInQue, 0u);
    EXPECT_TRUE(SetupComm(port_, 1024, 2048));
    EXPECT_FALSE(SetupComm(port_, 0, 2048));
}

TEST_F(SerialTest, WaitCommEventReportsReceivedBytesAndEndsWhenTheMaskChanges) {
    open_port();
    DWORD event = 99;
    // No mask, no wait.
    EXPECT_FALSE(WaitCommEvent(port_, &event, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    // One bit that is not accepted refuses the whole mask, even beside a valid one.
    EXPECT_FALSE(SetCommMask(port_, EV_RXCHAR | 0x80));
    ASSERT_TRUE(SetCommMask(port_, EV_RXCHAR));

    ASSERT_TRUE(pty_.write("x"));
    ASSERT_TRUE(WaitCommEvent(port_, &event, nullptr));
    EXPECT_EQ(event, EV_RXCHAR);
    EXPECT_EQ(read_port(1), "x");

    // A pending wait ends at once when another thread changes the mask,
    // also after the line hung up.
    for (bool hang_up : {false, true}) {
        if (hang_up) pty_.close_master();
        auto waiter = std::async(std::launch::async, [this] {
            DWORD got = 99;
            const BOOL ok = WaitCommEvent(port_, &got, nullptr);
            // A failure is moved up by 1000 so that it cannot be mistaken for the event mask 0
            // expected below.
            return ok ? got : 1000 + GetLastError();
        });
        // Still pending after 50 ms: no byte came, and in the second round the hang-up alone does
        // not end the wait.
        EXPECT_EQ(waiter.wait_for(50ms), std::future_status::timeout) << hang_up;
        // Again and again, in case the waiter had not begun its wait yet.
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        // The mask is set to the value it already has; the call itself ends the wait, not a
        // difference in value.
        do ASSERT_TRUE(SetCommMask(port_, EV_RXCHAR));
        while (waiter.wait_for(20ms) != std::future_status::ready && std::chrono::steady_clock::now() < deadline);
        ASSERT_EQ(waiter.wait_for(0s), std::future_status::ready) << hang_up;
        // A wait cut short this way succeeds with no event; it does not fail.
        EXPECT_EQ(waiter.get(), 0u) << hang_up;
    }
}

TEST_F(SerialTest, OtherHandlesAreNoSerialPorts) {
    DCB dcb{};
    // A bad handle and a null DCB are told apart by their error codes, each tried with the other
    // argument valid.
    EXPECT_FALSE(GetCommState(nullptr, &dcb));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    open_port();
    EXPECT_FALSE(GetCommState(port_, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    OVERLAPPED overlapped{};
    DWORD event = 0;
    // An overlapped wait is refused, not quietly carried out as a blocking one.
    EXPECT_FALSE(WaitCommEvent(port_, &event, &overlapped));
    EXPECT_FALSE(EscapeCommFunction(port_, 77));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

}  // namespace
