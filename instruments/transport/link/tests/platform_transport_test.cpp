// The platform transport: the receiver's frames through the stand-in's host
// interface FIFOs, the socket's open and close on the chassis, the probe,
// the developer logs, and a session with the module peer behind the FIFOs.
#include <gtest/gtest.h>

#include <random>

#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include "hardware_access/model/tests/stand_in_loader.h"
#include "instruments/transport/link/developer_log.h"
#include "instruments/transport/link/dorvik.h"
#include "instruments/transport/link/dorvik_module_access.h"
#include "instruments/transport/link/packet_buffer_pool.h"
#include "instruments/transport/link/qo_connection.h"
#include "instruments/transport/link/qo_socket_dorvik.h"
#include "instruments/transport/link/tests/dorvik_fixture.h"
#include "instruments/transport/link/tests/fast_clock.h"
#include "outside/module_peer/module_peer.h"
#include "platform/com/ccombstr.h"
#include "platform/com/tests/interrupting_signal.h"
#include "platform/win/debug_output.h"
#include "platform/win/tests/temp_root.h"

namespace {

using dorvik_testing::kModule;

using dorvik_testing::FastClock;

// The packets a receiver hands on, each given back to the pool.
class Packets {
public:
    explicit Packets(PacketBufferPool& pool) : pool_(pool) {}
    // Copies the bytes before the block goes back, since the pool may hand a released block out
    // again at once. The copy is stored under the lock and the waiters are woken after it, so a
    // waiter that wakes finds the packet in the list.
    static std::uint8_t Take(void* context, std::uint8_t* data, std::uint32_t length) {
        auto* self = static_cast<Packets*>(context);
        {
            std::lock_guard<std::mutex> hold(self->lock_);
            self->got_.emplace_back(data, data + length);
        }
        self->pool_.Release(data);
        self->changed_.notify_all();
        return 1;
    }
    // Counts from the start of the test, not from the last call: a test that has seen two packets
    // asks for 3 to wait for one more. Packets already there satisfy it at once; after five
    // seconds without enough of them it returns false.
    bool WaitFor(std::size_t count) {
        std::unique_lock<std::mutex> hold(lock_);
        return changed_.wait_for(hold, std::chrono::seconds(5), [&] { return got_.size() >= count; });
    }
    // Returns a copy, so that a caller can walk the list while the receiver still adds to it.
    std::vector<std::vector<std::uint8_t>> Got() {
        std::lock_guard<std::mutex> hold(lock_);
        return got_;
    }

private:
    PacketBufferPool& pool_;
    std::mutex lock_;
    std::condition_variable changed_;
    std::vector<std::vector<std::uint8_t>> got_;
};

// Waits, bounded, until `done` holds.
template <class Done>
bool Eventually(Done done) {
    // Uses the steady clock and not the fixture's FastClock, because it waits in real time for
    // other threads. The condition is tested before the deadline, so one that already holds
    // returns at once; it is called again about every millisecond and must bear repeating.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// A frame as the module sends it: header 5, checksum flag and sum.
std::string Frame(const std::string& payload, BYTE flags = 0x01, int header = 5) {
    // The length field holds the payload alone, high byte first, and the sum covers every byte
    // before it, padding included. Frame("04", 0x01, 8) gives 08 00 00 01 01, three zeros up to
    // the header length, 04, and then 8 + 1 + 1 + 4 = 14 as 00 0E.
    const auto bytes = ModulePeer::FromHex(payload);
    std::vector<std::uint8_t> frame{static_cast<std::uint8_t>(header), 0, static_cast<std::uint8_t>(bytes.size() >> 8),
                                    static_cast<std::uint8_t>(bytes.size()), flags};
    frame.resize(static_cast<std::size_t>(std::max(header, 5)), 0);
    frame.insert(frame.end(), bytes.begin(), bytes.end());
    // Bit 0 of the flags alone decides whether a sum follows. The control codes sit in the upper
    // four bits, so 0x31 is control 0x30 with a sum, while a frame with flags 0x00 ends at its
    // payload.
    if (flags & 0x01) {
        unsigned sum = 0;
        for (const auto byte : frame) sum += byte;
        frame.push_back(static_cast<std::uint8_t>(sum >> 8));
        frame.push_back(static_cast<std::uint8_t>(sum));
    }
    return ModulePeer::ToHex(frame);
}

// `hex` `times` over, as one run of bytes.
std::string Repeated(const std::string& hex, int times) {
    std::string run = hex;
    for (int n = 1; n < times; ++n) run += " " + hex;
    return run;
}

std::string ReadFile(const std::string& windows_path) {
    // A file that does not exist reads as an empty string. The tests use this to poll for a log
    // that is not yet written and to check that nothing was logged.
    const auto path = quor::win::map_path(windows_path);
    std::ifstream file(*path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

class PlatformTransportTest : public dorvik_testing::StandInTest {
protected:
    void SetUp() override {
        StandInTest::SetUp();
        // Traces are counted within one test, so whatever earlier tests left is dropped here.
        quor::win::clear_trace();
    }
    void TearDown() override {
        // The receiver goes first: its thread works on the simulated module, the pool and the
        // packet list, and none of them may be taken down while it still runs.
        receiver.reset();
        StandInTest::TearDown();
    }
    // The chassis: the unit controller of `chassis` board code, a unit and
    // the module with a host interface towards `peer`.
    void LoadChassis(const std::string& peer = "", const char* chassis = "0x4001") {
        const std::string entries = std::string("<entry address=\"0.0.0.15\" id=\"") + chassis +
                                    "\" version=\"1\" serial=\"C\"/>"
                                    "<entry address=\"0.0.1.15\" id=\"0x4000\" version=\"1\" serial=\"U\"/>"
                                    "<entry address=\"0.0.1.0\" id=\"0x2101\" version=\"3\" serial=\"TRS-0001\">"
                                    "<host-interface peer=\"" +
                                    peer + "\"/></entry>";
        StandInTest::LoadChassis(entries);
    }
    void StartReceiver() {
        LoadChassis();
        receiver = std::make_unique<CDorvik>();
        // The clock and the packet handler are set before the start, because frames may be
        // delivered as soon as the receive thread runs. A failed assertion in this helper leaves
        // only the helper, not the test that called it.
        receiver->SetClock(&clock);
        receiver->Register(&Packets::Take, &packets, 2, 0, 0, 0);
        ASSERT_TRUE(receiver->StartReceiver(&pool, 0, 0, 1, 0));
    }
    void Queue(const std::string& hex) { ASSERT_EQ(simulation->QueuePortBytes(kModule, CComBSTR(hex.c_str())), S_OK); }
    std::string PortBytes() {
        // The string handed out belongs to the caller, so it is converted first and freed
        // afterwards.
        BSTR hex = nullptr;
        simulation->GetPortBytes(kModule, &hex);
        std::string text = quor::com::to_utf8(quor::com::bstr_view(hex));
        SysFreeString(hex);
        return text;
    }
    std::vector<std::string> Log(const std::string& operation) {
        std::vector<std::string> lines = Dorvik::simulation_log(simulation);
        std::erase_if(lines, [&](const std::string& line) { return !line.starts_with(operation); });
        return lines;
    }
    // A packet in a pool block, as the link hands it down.
    std::uint8_t Send(const std::vector<std::uint8_t>& bytes) {
        // The block passes to the receiver with the call, sent or refused. No test releases it
        // afterwards, and several then expect every block to be free again.
        std::uint8_t* block = pool.Allocate();
        std::copy(bytes.begin(), bytes.end(), block);
        return receiver->SendPacket(block, static_cast<std::uint32_t>(bytes.size()));
    }

    FastClock clock;
    // The order of these members matters: `packets` binds to the pool when it is built, and the
    // receiver, declared last, is destroyed before the clock, pool and packet list it was given
    // pointers to.
    PacketBufferPool pool;
    Packets packets{pool};
    std::unique_ptr<CDorvik> receiver;
};

}  // namespace

TEST_F(PlatformTransportTest, APacketGoesFramedWithItsSumTheEndMarkAndTheDoorbell) {
    StartReceiver();
    // Starting the receiver writes registers too; clearing the log leaves only what the send does.
    simulation->ClearLog();
    std::vector<std::uint8_t> packet(16);
    for (std::size_t i = 0; i < packet.size(); ++i) packet[i] = static_cast<std::uint8_t>(i + 1);
    ASSERT_EQ(Send(packet), 1);
    // 05+10+01 + 1+...+16 = 0x9E.
    EXPECT_EQ(PortBytes(), "05 00 00 10 01 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F 10 00 9E");
    const auto lines = Dorvik::simulation_log(simulation);
    std::vector<std::string> writes;
    for (const std::string& line : lines)
        if (line.starts_with("WriteRegister") || line.starts_with("SetBits") || line.starts_with("ClearBits"))
            writes.push_back(line);
    // The order is the point here. The second write carries the payload and the high byte of the
    // sum, 00; the end mark is set in register 19 before the last byte, 9E, is written; and the
    // doorbell bit is cleared and then set, after all bytes are in.
    EXPECT_EQ(writes, (std::vector<std::string>{
                          "WriteRegister 0.0.1.0 4 05 00 00 10 01",
                          "WriteRegister 0.0.1.0 4 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F 10 00",
                          "SetBits 0.0.1.0 19 02",
                          "WriteRegister 0.0.1.0 4 9E",
                          "ClearBits 0.0.1.0 6 01",
                          "SetBits 0.0.1.0 6 01",
                      }));
    // Header and sum count as sent bytes: 5 + 16 + 2 = 23.
    EXPECT_EQ(receiver->GetStatistics().bytesSent, 23u);
    EXPECT_TRUE(pool.WaitForFree(PacketBufferPool::kBlockCount, std::chrono::seconds(5)));
}

TEST_F(PlatformTransportTest, TheLargestPacketIs2046BytesAndASendWhileTheFlashOwnsThePortFails) {
    StartReceiver();
    // One byte over the limit is refused and counted as oversize, apart from the refusals during
    // flash access below, which raise txRefused.
    EXPECT_EQ(Send(std::vector<std::uint8_t>(2047, 0x11)), 0);
    EXPECT_EQ(receiver->GetStatistics().txOversize, 1u);
    EXPECT_EQ(Send(std::vector<std::uint8_t>(2046, 0x11)), 1);
    EXPECT_EQ(receiver->GetStatistics().packetsSent, 1u);

    // The port text is compared by length: a send that wrote even its header before it was refused
    // would make it longer.
    const std::size_t before = PortBytes().size();
    ASSERT_TRUE(receiver->SetFlashAccess(true));
    EXPECT_EQ(Send({1, 2, 3}), 0);
    EXPECT_EQ(PortBytes().size(), before) << "no byte reaches the mailbox";
    EXPECT_EQ(receiver->GetStatistics().txRefused, 1u);
    ASSERT_TRUE(receiver->SetFlashAccess(false));
    EXPECT_TRUE(pool.WaitForFree(PacketBufferPool::kBlockCount, std::chrono::seconds(5)));
}

// Raw bytes from the module, and what the receiver makes of them: each case
// is followed by a good frame, which must come through on its own.
struct ReceiveCase {
    const char* name;
    std::string bytes;
    std::vector<std::string> delivered;  // as hex
    // Points to the counter a case must raise, or is null where no counter is checked. Such a case
    // is judged only by the good frame that follows it.
    std::atomic<std::uint32_t> CDorvik::Statistics::*counter;
};

TEST_F(PlatformTransportTest, TheReceiverDeliversGoodFramesAndRecoversFromBadOnes) {
    StartReceiver();
    const std::string good = Frame("AA BB");
    const std::string bad_sum = "05 00 00 02 01 AA BB 00 00";
    // The header length must lie between 5 and 16, so 4 and 17 (0x11) are the nearest bad values.
    // Length bytes 08 00 claim 2048, one over the largest payload taken. The frame that stops
    // halfway claims 9 bytes and brings one, so only the time-out can end it.
    const ReceiveCase cases[] = {
        {"no checksum flag", Frame("01 02 03", 0x00), {"01 02 03"}, &CDorvik::Statistics::packetsReceived},
        {"a longer header, skipped", Frame("04", 0x01, 8), {"04"}, &CDorvik::Statistics::packetsReceived},
        {"first byte 0", "00 11 22 33", {}, nullptr},
        {"header length 4", "04 00 00 01 01 55", {}, &CDorvik::Statistics::rxBadHeader},
        {"header length 17", "11 00 00 01 01 55", {}, &CDorvik::Statistics::rxBadHeader},
        {"a bad checksum", bad_sum, {}, &CDorvik::Statistics::badCheckSums},
        {"a payload over 2047", "05 00 08 00 01 55", {}, &CDorvik::Statistics::rxOversize},
        {"stopped halfway", "05 00 00 09 01 55", {}, &CDorvik::Statistics::rxTimeouts},
    };
    std::size_t expected = 0;
    for (const ReceiveCase& c : cases) {
        // The counters run on through all cases, and two cases raise rxBadHeader, so the test
        // looks for an increase and not for a fixed value.
        const std::uint32_t before = c.counter ? (receiver->GetStatistics().*c.counter).load() : 0;
        Queue(c.bytes);
        if (c.counter) {
            EXPECT_TRUE(Eventually([&] { return (receiver->GetStatistics().*c.counter).load() > before; })) << c.name;
        }
        // `expected` is the total over all cases so far, because WaitFor counts from the start of
        // the test.
        expected += c.delivered.size();
        // The FIFO is empty again (the stand-in's status says so), then the good frame.
        ASSERT_TRUE(Eventually([&] {
            // Bit 0x02 of register 18 says that the FIFO is empty. Without this wait the good
            // frame could be read as the rest of the bad bytes, above all after the case with no
            // counter to wait for.
            CComPtr<Dorvik::IDorvikModule> module;
            platform->GetObject(kModule, &module);
            CComQIPtr<Dorvik::IDorvikRegisters> registers(module.p);
            BYTE status = 0;
            registers->ReadRegister(18, &status, 1);
            return (status & 0x02) != 0;
        })) << c.name;
        Queue(good);
        ++expected;
        ASSERT_TRUE(packets.WaitFor(expected)) << c.name;
        std::vector<std::string> want = c.delivered;
        want.push_back("AA BB");
        const auto got = packets.Got();
        std::vector<std::string> last;
        // Only the newest packets are compared: those of this case and then the good frame.
        // WaitFor has made sure that at least `expected` are there, so the start index cannot fall
        // below zero.
        for (std::size_t i = got.size() - want.size(); i < got.size(); ++i) last.push_back(ModulePeer::ToHex(got[i]));
        EXPECT_EQ(last, want) << c.name;
    }
    // The log shows the sum that was read, 0000, beside the one worked out over header and
    // payload: 05 + 02 + 01 + AA + BB = 0x16D.
    const std::string log = ReadFile("C:\\BadCheckSum.log");
    EXPECT_NE(log.find(" ***\n05 00 00 02 01 \naa bb \nchecksumRead     0000\nchecksumExpected 016d\n"),
              std::string::npos)
        << log;
    EXPECT_TRUE(log.starts_with("\n\n*** ")) << log;
}

// The receive thread, hit by a signal without SA_RESTART while it waits for
// the module's interrupt: the next frames still arrive.
TEST_F(PlatformTransportTest, TheReceiveThreadGoesOnAfterAnInterruptedWait) {
    StartReceiver();
    const quor::testing::InterruptingSignal signal;
    for (std::size_t round = 1; round <= 3; ++round) {
        // The names of the threads hit are checked first; if the signal missed the receive thread,
        // the frame that follows would prove nothing about an interrupted wait.
        EXPECT_EQ(signal.HitOtherThreads().count("Dorvik Rx Proc"), 1u) << round;
        Queue(Frame("AA BB"));
        ASSERT_TRUE(packets.WaitFor(round)) << round;
    }
    EXPECT_EQ(Send({0x04, 0x02, 0x00, 0x00}), 1) << "and the sends";
}

// Seeded random bursts (any header byte, lengths, flags and sums, frames cut
// short) never stop the receiver: after each, a good frame gets through
// within a few tries, and every block is back in the pool.
TEST_F(PlatformTransportTest, RandomBurstsNeverStopTheReceiver) {
    StartReceiver();
    // The fixed seed gives the same bursts on every run, so a burst that fails can be repeated.
    std::mt19937 random(36);
    const auto byte = [&] { return static_cast<std::uint8_t>(random()); };
    for (int burst = 0; burst < 25; ++burst) {
        std::vector<std::uint8_t> bytes(1 + random() % 64);
        for (auto& b : bytes) b = byte();
        // The values run from 0 to 19, so both accepted header lengths, 5 to 16, and refused ones
        // turn up.
        bytes[0] = static_cast<std::uint8_t>(random() % 20);  // mostly plausible header lengths
        if (bytes.size() > 3) bytes[2] = 0;                    // payloads the next frames can fill
        if (bytes.size() > 3) bytes[3] %= 64;
        // The marker carries the burst's number, so a late marker of an earlier burst is not taken
        // for this one.
        const std::string marker = ModulePeer::ToHex({0xA5, static_cast<std::uint8_t>(burst)});
        const auto arrived = [&] {
            const auto got = packets.Got();
            return std::any_of(got.begin(), got.end(),
                               [&](const auto& packet) { return ModulePeer::ToHex(packet) == marker; });
        };
        // A burst that claims more bytes than it holds takes the next frames as
        // its rest: they go with it in one write, enough to complete any burst,
        // so that it never depends on the receiver's time-out coming first. The
        // burst may so switch loopback on; the marker frames switch it off, as
        // the module would to end a loopback.
        bool through = false;
        // The first attempt sends the burst with twelve marker frames, the later ones a single
        // frame. With four bytes or more, the burst's first header claims at most 16 + 63 + 2 = 81
        // bytes, and twelve frames of 9 bytes bring 108. Sixty attempts of 50 ms give a burst
        // about three seconds in all.
        for (int attempt = 0; attempt < 60 && !through; ++attempt) {
            const std::string frame = Frame(marker, 0x41);
            Queue(attempt == 0 ? ModulePeer::ToHex(bytes) + " " + Repeated(frame, 12) : frame);
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(50);
            // The result is stored within the condition, so `through` keeps the last answer and
            // also ends the outer loop.
            while (!(through = arrived()) && std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ASSERT_TRUE(through) << "burst " << burst << ": " << ModulePeer::ToHex(bytes);
    }
    EXPECT_TRUE(Eventually([&] { return pool.GetFreeCount() == PacketBufferPool::kBlockCount; }));
}

TEST_F(PlatformTransportTest, LoopbackModeReturnsEveryPayloadWithFlags3UntilItEnds) {
    StartReceiver();
    Queue(Frame("C1", 0x31));  // control 0x30, with checksum
    ASSERT_TRUE(Eventually([&] { return receiver->IsLoopback(); }));
    // The frame that switches the mode on is itself looped back, so the count is already 1 before
    // C2 is sent.
    EXPECT_TRUE(Eventually([&] { return receiver->GetStatistics().rxPacketsLoop == 1u; }));
    Queue(Frame("C2"));
    ASSERT_TRUE(Eventually([&] { return receiver->GetStatistics().rxPacketsLoop == 2u; }));
    // Counted as it is read; its echo is written after.
    EXPECT_TRUE(Eventually([&] { return PortBytes().find("05 00 00 01 03 C2") != std::string::npos; }))
        << PortBytes();
    // This means something only after the echo of C2 was seen: by then both frames have been dealt
    // with, and neither went to the packet handler.
    EXPECT_TRUE(packets.Got().empty()) << "nothing delivered while looping back";
    Queue(Frame("C3", 0x41));  // control 0x40 ends it; this frame is delivered
    ASSERT_TRUE(packets.WaitFor(1));
    // The mode ends before the frame is handed on, so it is already off once C3 has arrived.
    EXPECT_FALSE(receiver->IsLoopback());
    EXPECT_EQ(ModulePeer::ToHex(packets.Got()[0]), "C3");
}

// A frame of header 8, no payload and no checksum whose flags carry control
// code 0x30 (a fuzzer's input, with the two bytes it took from the frame
// after it): loopback mode, so the good frames after it are sent back, not
// delivered, until one switches it off.
TEST_F(PlatformTransportTest, AnEmptyFrameCanSwitchLoopbackOnAndTheFramesAfterItComeBackUntilItEnds) {
    StartReceiver();
    // Bit 0 of 3C is clear, so no sum follows, and the last three bytes only fill the header up to
    // its 8 bytes: the frame is complete as it stands. Its echo has a header of 5, flags 3 and the
    // sum 5 + 3 = 8.
    Queue("08 00 00 00 3C 00 05 00");
    ASSERT_TRUE(Eventually([&] { return receiver->IsLoopback(); }));
    EXPECT_TRUE(Eventually([&] { return PortBytes().find("05 00 00 00 03 00 08") != std::string::npos; }))
        << "the empty payload is sent back: " << PortBytes();
    Queue(Frame("A5"));
    ASSERT_TRUE(Eventually([&] { return receiver->GetStatistics().rxPacketsLoop == 2u; }));
    EXPECT_TRUE(packets.Got().empty());
    Queue(Frame("A5", 0x41));
    ASSERT_TRUE(packets.WaitFor(1));
    EXPECT_EQ(ModulePeer::ToHex(packets.Got()[0]), "A5");
    EXPECT_EQ(receiver->GetStatistics().rxBadHeader + receiver->GetStatistics().rxTimeouts, 0u) << "never out of step";
}

TEST_F(PlatformTransportTest, TheModuleStartsAndStopsTheStatisticsLog) {
    StartReceiver();
    // Control 0x10 starts the log and 0x20 stops it. The frame that starts it is counted before
    // the figures are written: one packet of 5 + 1 + 2 = 8 bytes, as the text expected below says.
    Queue(Frame("D1", 0x11));
    ASSERT_TRUE(Eventually([&] { return ReadFile("C:\\Dorvik.log").find("txPacketsLoop:") != std::string::npos; }));
    Queue(Frame("D2", 0x21));
    // The file is read for comparison only after logging has stopped; before that it could still
    // grow between the two reads.
    ASSERT_TRUE(Eventually([&] { return !receiver->IsLoggingStatistics(); }));
    const std::string log = ReadFile("C:\\Dorvik.log");
    EXPECT_TRUE(log.starts_with("\n\n*** ")) << log;
    EXPECT_NE(log.find(" *** Lpbk Off\npacketsRx:       1\npacketsTx:       0\nbytesRx:         8\n"
                       "bytesTx:         0\nbadCheckSum:     0\nrxOversize:      0\ntxOversize:      0\n"
                       "rxPacketsLoop:   0\ntxPacketsLoop:   0\nrx rate (Bps):   0\ntx rate (Bps):   0\n"),
              std::string::npos)
        << log;
    EXPECT_EQ(ReadFile("C:\\Dorvik.log"), log) << "stopped: the log no longer grows";
}

TEST_F(PlatformTransportTest, TheProbeWaitsForFiveToggleOfTheSoftwareStatus) {
    StartReceiver();
    EXPECT_TRUE(receiver->WaitForModuleReady(30000));
    // A probe that finds the module ready at once leaves no line behind.
    EXPECT_EQ(ReadFile("c:\\post.log"), "");
    ASSERT_EQ(simulation->SetRegister(kModule, 17, 0xB8), S_OK);
    EXPECT_TRUE(receiver->WaitForModuleReady(30000));
    ASSERT_EQ(simulation->SetSoftwareRunning(kModule, VARIANT_FALSE), S_OK);
    EXPECT_FALSE(receiver->WaitForModuleReady(30000));
    const std::string log = ReadFile("c:\\post.log");
    // Two lines for the three probes, as the first one wrote none. The search for "M]" below fits
    // both AM and PM, so the test passes at any hour.
    ASSERT_EQ(std::count(log.begin(), log.end(), '\n'), 2) << log;
    EXPECT_TRUE(log.starts_with("[")) << log;
    EXPECT_NE(log.find("M] 0xb8\n"), std::string::npos) << log;
}

TEST_F(PlatformTransportTest, OpenPreparesTheDemonstrationChassisAndCloseTheLinkOfThePortable) {
    LoadChassis();
    {
        // Location unit 0 is refused. The socket lives in a block of its own, so it is gone before
        // the log is cleared and the real one opens.
        CQoSocketDorvik unitZero(&pool, 0, 0, 0, 0, &clock);
        EXPECT_FALSE(unitZero.Open());
    }
    simulation->ClearLog();
    CQoSocketDorvik socket(&pool, 0, 0, 1, 0, &clock);
    ASSERT_TRUE(socket.Open());
    EXPECT_EQ(Log("WriteRegister 0.0.0.15"),
              (std::vector<std::string>{"WriteRegister 0.0.0.15 0 00 01", "WriteRegister 0.0.0.15 14 80"}));
    // The link comes up a bit at a time, in this order: 02, then 03, then 07.
    EXPECT_EQ(Log("WriteRegister 0.0.1.0 0"), (std::vector<std::string>{"WriteRegister 0.0.1.0 0 02",
                                                                         "WriteRegister 0.0.1.0 0 03",
                                                                         "WriteRegister 0.0.1.0 0 07"}));
    EXPECT_TRUE(socket.Close());
    EXPECT_EQ(Log("WriteRegister 0.0.1.0 0").size(), 3u) << "the demonstration chassis keeps the link up";

    // The fixture lets go of the first chassis before it loads another, whose controller has a
    // different board code. That code alone makes Close write 00 to register 0, where the first
    // chassis got no write at all.
    simulation = nullptr;
    platform = nullptr;
    LoadChassis("", "4917");
    CQoSocketDorvik portable(&pool, 0, 0, 1, 0, &clock);
    ASSERT_TRUE(portable.Open());
    simulation->ClearLog();
    EXPECT_TRUE(portable.Close());
    EXPECT_EQ(Log("WriteRegister 0.0.1.0 0"), (std::vector<std::string>{"WriteRegister 0.0.1.0 0 00"}));
}

TEST_F(PlatformTransportTest, ASessionWithTheModuleRunsThroughTheFifos) {
    ModulePeer peer;
    // The peer is built first, because its address goes into the chassis, and so it also outlives
    // the connections.
    LoadChassis(peer.Address());
    const auto open = [&](QoConnection& connection) {
        connection.SetTransport(QoConnection::kPlatformTransport, "");
        connection.SetLocation(0, 0, 1, 0);
        connection.SetUserName("Borel");
        connection.SetPassword("Borel");
        connection.SetClock(&clock);
        return connection.Open();
    };
    {
        QoConnection connection;
        ASSERT_EQ(open(connection), QoConnection::kOpened);
        std::uint32_t room = 0;
        std::uint8_t* payload = connection.AllocateBuffer(room, 7);
        ASSERT_NE(payload, nullptr);
        // The message is a type byte and then its key, ended by a zero: 3 bytes that the peer
        // reads back as key "A".
        payload[0] = ModulePeer::Update;
        payload[1] = 'A';
        payload[2] = 0;
        EXPECT_EQ(connection.SendAcknowledged(payload, 3), 1) << "the module acknowledged it";
        ASSERT_TRUE(peer.WaitForMessages(1, 5000));
        EXPECT_EQ(peer.Messages()[0].key, "A");
        EXPECT_EQ(connection.Close(true), 0);
    }
    ASSERT_EQ(simulation->SetSoftwareRunning(kModule, VARIANT_FALSE), S_OK);
    // The peer is still there, but the module's software is stopped, so Open must say the module
    // is silent and not merely fail.
    QoConnection silent;
    EXPECT_EQ(open(silent), QoConnection::kModuleSilent);
}

TEST_F(PlatformTransportTest, FramesOfTwoSendersNeverInterleave) {
    ModulePeer peer;
    LoadChassis(peer.Address());
    receiver = std::make_unique<CDorvik>();
    receiver->SetClock(&clock);
    ASSERT_TRUE(receiver->StartReceiver(&pool, 0, 0, 1, 0));
    constexpr int kEach = 40;
    // Each sender fills its packets with one value of its own. Bytes of the other in between would
    // show as a wrong size or as a datagram that is not 300 times its first byte; a lost packet
    // shows in the count of 80.
    const auto sender = [&](std::uint8_t fill) {
        for (int i = 0; i < kEach; ++i) Send(std::vector<std::uint8_t>(300, fill));
    };
    std::thread first(sender, 0x11);
    std::thread second(sender, 0x22);
    first.join();
    second.join();
    ASSERT_TRUE(peer.WaitForDatagrams(2 * kEach, 5000));
    for (const auto& datagram : peer.Datagrams()) {
        ASSERT_EQ(datagram.size(), 300u);
        EXPECT_EQ(std::count(datagram.begin(), datagram.end(), datagram[0]), 300);
    }
}

// Needs only the file root, not the simulated hardware, so it is not built on the fixture above.
class DeveloperLogTest : public quor::win::testing::TempRootTest {};

TEST_F(DeveloperLogTest, TimesReadOnATwelveHourClockAndAFileStopsAt1MiB) {
    // Hours 0 and 12 both read 12 and differ only in the half of the day; 23 reads 11 PM. In the
    // time given below the weekday comes before the day, so 3, 2 is Wednesday the 2nd, and the day
    // is padded to two places.
    const struct {
        WORD hour;
        const char* text;
        const char* half;
    } times[] = {{0, "Wed Dec  2 12:30:05", "AM"}, {11, "Wed Dec  2 11:30:05", "AM"},
                 {12, "Wed Dec  2 12:30:05", "PM"}, {23, "Wed Dec  2 11:30:05", "PM"}};
    for (const auto& t : times) {
        const quor::link::LogTime time = quor::link::MakeLogTime({2026, 12, 3, 2, t.hour, 30, 5, 0});
        EXPECT_EQ(time.text, t.text);
        EXPECT_STREQ(time.half, t.half) << t.hour;
    }
    // 1100 lines of 1000 characters make 1,100,000, more than the 1,048,576 of 1 MiB, so the log
    // must move to the .old file on the way. The size check of that file throws if it was never
    // made.
    const std::string line(1000, 'x');
    for (int i = 0; i < 1100; ++i) ASSERT_TRUE(quor::link::AppendDeveloperLog("C:\\Dorvik.log", line));
    const auto path = *quor::win::map_path("C:\\Dorvik.log");
    EXPECT_LE(std::filesystem::file_size(path), quor::link::kDeveloperLogLimit);
    auto old = path;
    old += ".old";
    EXPECT_LE(std::filesystem::file_size(old), quor::link::kDeveloperLogLimit);
}


// Nothing else holds the component here, as in the instrument's process: the
// objects it hands out must stay good while they are used.
TEST_F(PlatformTransportTest, TheAccessHandleAndTheLinkKeepTheComponentTheyUse) {
    LoadChassis();
    simulation = nullptr;
    platform = nullptr;
    DorvikModuleAccess access;
    std::uint16_t code = 0;
    ASSERT_TRUE(access.Connect(0, 0, 1, 0));
    EXPECT_TRUE(access.ReadBoardCode(code));
    EXPECT_EQ(code, 0x2101);
    CQoSocketDorvik socket(&pool, 0, 0, 1, 0, &clock);
    ASSERT_TRUE(socket.Open());
    EXPECT_TRUE(socket.WaitForModule(30000));
    EXPECT_TRUE(socket.Close());
}

// With every block taken, a frame is read into nothing so that the next
// one starts clean.
TEST_F(PlatformTransportTest, AFrameWithNoFreeBlockIsReadIntoNothing) {
    StartReceiver();
    // Taking blocks until Allocate returns null leaves the receiver nothing to read into.
    std::vector<std::uint8_t*> taken;
    while (std::uint8_t* block = pool.Allocate()) taken.push_back(block);
    Queue(Frame("E1 E2 E3"));
    // The blocks go back only after the frame was counted; released earlier, one of them could
    // take the frame after all.
    ASSERT_TRUE(Eventually([&] { return receiver->GetStatistics().rxNoBuffer == 1u; }));
    for (std::uint8_t* block : taken) pool.Release(block);
    Queue(Frame("E4"));
    ASSERT_TRUE(packets.WaitFor(1));
    EXPECT_EQ(ModulePeer::ToHex(packets.Got()[0]), "E4");
}

// A send the transport refuses takes the link down once, with one trace;
// a new open brings it back.
TEST_F(PlatformTransportTest, ADeadLinkIsSaidOnceAndANewOpenSendsAgain) {
    ModulePeer peer;
    LoadChassis(peer.Address());
    QoConnection connection;
    connection.SetTransport(QoConnection::kPlatformTransport, "");
    connection.SetLocation(0, 0, 1, 0);
    connection.SetUserName("Borel");
    connection.SetPassword("Borel");
    connection.SetClock(&clock);
    // Hands its buffer over with each call, whether the send works or not.
    const auto send = [&] {
        std::uint32_t room = 0;
        std::uint8_t* payload = connection.AllocateBuffer(room, 7);
        payload[0] = ModulePeer::Completed;
        return connection.Send(payload, 1);
    };
    ASSERT_EQ(connection.Open(), QoConnection::kOpened);
    ASSERT_EQ(simulation->FailOperation(CComBSTR(u"WriteRegister"), kModule, E_FAIL, nullptr, -1), S_OK);
    EXPECT_EQ(send(), 0);
    // Register writes work again from here, so the 0 of the next send comes from the connection's
    // own state and not from the hardware.
    ASSERT_EQ(simulation->FailOperation(CComBSTR(u"WriteRegister"), kModule, S_OK, nullptr, 0), S_OK);
    EXPECT_EQ(send(), 0) << "dead until the next open";
    const auto traces = quor::win::trace_lines();
    EXPECT_EQ(std::count_if(traces.begin(), traces.end(),
                            [](const std::string& line) { return line.find("the link is taken as dead") != std::string::npos; }),
              1);
    EXPECT_EQ(connection.Close(false), 0);
    ASSERT_EQ(connection.Open(), QoConnection::kOpened);
    EXPECT_EQ(send(), 1);
    EXPECT_EQ(connection.Close(true), 0);
}
