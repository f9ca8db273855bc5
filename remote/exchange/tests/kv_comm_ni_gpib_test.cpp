// The GPIB channel over the simulated bus: the test is the bus controller on
// one side and plays the parser thread on the other; a recording owner
// stands for the message-exchange control.
#include "remote/exchange/kv_comm_ni_gpib.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <future>

#include "ErrorHandling/Common/central_log.h"
#include "outside/event_log/event_log.h"
#include "platform/win/sync.h"
#include "platform/win/tests/temp_root.h"
#include "remote/exchange/tests/fake_monitor.h"
#include "remote/exchange/tests/gpib_bus.h"
#include "remote/exchange/tests/loopback_channel.h"
#include "remote/parser/executive_messages.h"

namespace quor::remote {
namespace {

using testing::Bus;
using ::testing::Contains;
using ::testing::ElementsAre;
using testing::FakeGpibSettings;
using testing::FakeMonitor;
using ::testing::IsEmpty;
using ::testing::Not;

// Milliseconds that a wait for something expected may last. The waits end as soon as it happens,
// so just a failing test takes this long.
constexpr DWORD kBound = 5000;

// The line a recording owner keeps for an inserted error. HRESULT is signed, so E_FAIL,
// 0x80004005, reads `InsertError:-2147467259`.
std::string Error(HRESULT hr) { return "InsertError:" + std::to_string(hr); }

// A recording owner with a status byte, an answer for the interrupted-query
// check, and a device clear that empties the channel's queues as the
// message-exchange control's does.
class GpibOwner : public testing::RecordingOwner {
public:
    BYTE SerialPoll() override {
        RecordingOwner::SerialPoll();
        return status_byte;
    }
    // True lets the new message in; with `interrupted` set the channel gets false and drops the
    // message.
    bool CheckInterruptedQuery() override {
        RecordingOwner::CheckInterruptedQuery();
        return !interrupted;
    }
    void DeviceClear() override {
        RecordingOwner::DeviceClear();
        channel->ClearInput();
        channel->ClearOutput();
    }
    // Takes the whole record, so lines that do not match are lost as well. A test that needs two
    // kinds of line must take the calls once and look in that list.
    // `FakeMonitor::CallsStartingWith`, in contrast, keeps its record.
    std::vector<std::string> CallsStartingWith(const std::string& prefix) {
        std::vector<std::string> calls;
        for (auto& call : TakeCalls())
            if (call.rfind(prefix, 0) == 0) calls.push_back(call);
        return calls;
    }

    // Atomic because the channel's callbacks may read them on another thread while the test sets
    // them.
    std::atomic<BYTE> status_byte{0};
    std::atomic<bool> interrupted{false};
    CKv4882CommExch* channel = nullptr;
};

// The channel with its sending mark in view.
class ObservedChannel : public CKvCommNiGpib {
public:
    using CKv4882CommExch::IsSending;
};

// Each test opens the channel against the simulated bus. The test's thread drives the controller
// through `Bus()` and, through `Execute`, usually does the parser's work too, so an order such as
// write, execute, read is fixed by the test itself.
class GpibChannel : public quor::win::testing::TempRootTest {
protected:
    void SetUp() override {
        TempRootTest::SetUp();
        quor::win::set_module_folder(testing::StandInFolder());
        quor::outside::clear_event_log_records();
        ASSERT_EQ(quor::outside::create_event_log(&QuorError::CentralLog().log), S_OK);
        QuorError::CentralLog().use_count = 1;
        owner_.channel = &channel_;
    }
    void TearDown() override {
        // Closes the channel even if an ASSERT ended the test early; the bus is shared by the
        // whole process, and a device left on it would reach into the next test.
        channel_.TerminateCommunication();
        EXPECT_FALSE(Bus().DeviceExists());
        QuorError::CentralLog().use_count = 0;
        QuorError::CentralLog().log.Release();
        quor::win::set_module_folder({});
        TempRootTest::TearDown();
    }

    // Opens the channel and drops the bus and owner calls this made. The monitor's are kept, so a
    // test that counts those clears them itself.
    HRESULT Start() {
        const HRESULT hr = channel_.InitiateCommunication(settings_, monitor_, &owner_);
        Bus().TakeCalls();
        owner_.TakeCalls();
        return hr;
    }

    // The parser's part in one program message: takes its units and answers
    // with `response` (none when empty). The units' bytes, joined.
    std::string Execute(const std::string& response) {
        std::string message;
        bool ended = false;
        EXPECT_TRUE(quor::win::testing::wait_until([&] {
            std::unique_ptr<CKvQueuedMessage> unit;
            // `ended` stops the loop at the end of the message, so units of a following message
            // stay queued.
            while (!ended && channel_.GetNextMessage(unit)) {
                message.append(unit->GetRawBytes().begin(), unit->GetRawBytes().end());
                ended = unit->IsEndOfMessage();
            }
            return ended;
        })) << "no complete program message";
        if (!response.empty())
            channel_.SendResponse(static_cast<ULONG>(response.size()), reinterpret_cast<const BYTE*>(response.data()),
                                  false);
        // The empty last piece is sent even without a response, since it tells the channel that
        // the message is done and lets the waiting input handler go on.
        channel_.SendResponse(0, nullptr, true);
        return message;
    }

    // Takes a unit if there is one, so after a false result that unit is gone.
    bool NoUnitQueued() {
        std::unique_ptr<CKvQueuedMessage> unit;
        return !channel_.GetNextMessage(unit);
    }

    static bool Logged(const std::string& text) {
        const auto records = quor::outside::event_log_records();
        return std::any_of(records.begin(), records.end(), [&](const auto& record) { return record.text == text; });
    }

    // Like the owner's version it takes the whole record; an empty prefix gives every call.
    static std::vector<std::string> BusCalls(const std::string& prefix) {
        std::vector<std::string> calls;
        for (auto& call : Bus().TakeCalls())
            if (call.rfind(prefix, 0) == 0) calls.push_back(call);
        return calls;
    }

    // Members in this order: the channel goes before the owner it reports to.
    CComPtr<FakeGpibSettings> settings_ = FakeGpibSettings::Create();
    CComPtr<FakeMonitor> monitor_ = FakeMonitor::Create();
    GpibOwner owner_;
    ObservedChannel channel_;
};

// With LAST_WRITE_EOS_EOI a line feed is added and 7 bytes leave; with LAST_WRITE_EOI the 6 bytes
// leave as they are. In both cases END comes with the last byte.
TEST_F(GpibChannel, QueryWithEndIsAnsweredAsTheLastChunk) {
    const struct {
        LINDRELLib::EGpibWriteEnd write_end;
        const char* sent;
    } cases[] = {{LINDRELLib::LAST_WRITE_EOS_EOI, "QUOR,1\n"}, {LINDRELLib::LAST_WRITE_EOI, "QUOR,1"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sent);
        settings_->write_end = c.write_end;
        ASSERT_EQ(Start(), S_OK);
        ASSERT_TRUE(Bus().Write("*IDN?\n", true));
        EXPECT_THAT(Execute("QUOR,1"), ::testing::StartsWith("*IDN?"));
        const auto read = Bus().Read(100, kBound);
        EXPECT_EQ(read.bytes, c.sent);
        EXPECT_TRUE(read.end);
        ASSERT_TRUE(Bus().WaitIdle(kBound));
        const auto calls = Bus().TakeCalls();
        EXPECT_THAT(calls, Contains("QueryDetected"));
        EXPECT_THAT(calls, Contains("AcknowledgeEndOfMessage"));
        EXPECT_THAT(calls, Contains("QueueResponse:" + std::to_string(std::strlen(c.sent)) + ":last"));
        // Message available while the response waits, withdrawn once it was sent.
        EXPECT_THAT(owner_.CallsStartingWith("SetMessageAvailable"),
                    ElementsAre("SetMessageAvailable:true", "SetMessageAvailable:false"));
        // Without a close the next `Start` would give S_FALSE, and the changed setting would not
        // take effect.
        channel_.TerminateCommunication();
    }
}

TEST_F(GpibChannel, CommandWithoutResponseSendsNothing) {
    ASSERT_EQ(Start(), S_OK);
    ASSERT_TRUE(Bus().Write("*CLS\n", true));
    Execute("");
    ASSERT_TRUE(Bus().WaitIdle(kBound));
    // This is the whole list of bus calls, so it also shows that no response was queued.
    EXPECT_THAT(BusCalls(""), ElementsAre("AcknowledgeEndOfMessage"));
    EXPECT_THAT(owner_.CallsStartingWith("SetMessageAvailable"), IsEmpty());
    // Nothing should come, so the read may run to its bound; 50 ms keeps that short.
    EXPECT_TRUE(Bus().Read(100, 50).bytes.empty());
}

// The message comes in two writes with the trigger between them, and END only on the second. It is
// neither joined nor left half queued: the owner gets one error, the viewer one `NewMessage` and
// the library one acknowledgement, and the next message is then taken normally.
TEST_F(GpibChannel, TriggerInsideAMessageDropsItAtItsEnd) {
    monitor_->client_present = true;
    ASSERT_EQ(Start(), S_OK);
    monitor_->TakeCalls();
    ASSERT_TRUE(Bus().Write("*ID", false));
    Bus().Trigger();
    ASSERT_TRUE(Bus().Write("N?\n", true));
    ASSERT_TRUE(Bus().WaitIdle(kBound));
    EXPECT_TRUE(NoUnitQueued());
    EXPECT_THAT(owner_.CallsStartingWith("InsertError"), ElementsAre(Error(KV_E_GET_IN_PROGRAM_MESSAGE)));
    EXPECT_EQ(monitor_->CallsStartingWith("NewMessage").size(), 1u);
    EXPECT_THAT(BusCalls("Ack"), ElementsAre("AcknowledgeEndOfMessage"));

    // The next message is taken as usual.
    ASSERT_TRUE(Bus().Write("*IDN?\n", true));
    EXPECT_THAT(Execute("QUOR"), ::testing::StartsWith("*IDN?"));
    EXPECT_EQ(Bus().Read(100, kBound).bytes, "QUOR\n");
}

// With no message begun the trigger gets another error, KV_E_TRIGGER_IGNORED, and as there is no
// message to end, the viewer gets no `NewMessage`.
TEST_F(GpibChannel, TriggerOnItsOwnIsIgnored) {
    monitor_->client_present = true;
    ASSERT_EQ(Start(), S_OK);
    monitor_->TakeCalls();
    Bus().Trigger();
    ASSERT_TRUE(Bus().WaitIdle(kBound));
    EXPECT_THAT(owner_.CallsStartingWith("InsertError"), ElementsAre(Error(KV_E_TRIGGER_IGNORED)));
    EXPECT_THAT(monitor_->CallsStartingWith("NewMessage"), IsEmpty());
    EXPECT_THAT(owner_.CallsStartingWith("DeviceTrigger"), IsEmpty());
}

TEST_F(GpibChannel, SerialPollGivesTheStatusByteWithRqsWhileServiceIsRequested) {
    ASSERT_EQ(Start(), S_OK);
    BYTE stb = 0;
    owner_.status_byte = 0x10;
    ASSERT_TRUE(Bus().SerialPoll(&stb, kBound));
    EXPECT_EQ(stb, 0x10);

    // RQS is bit 6 of the status byte: the owner's 0x10 becomes 0x10 | 0x40 = 0x50. It is added on
    // the way to the controller, as `status_byte` itself is unchanged.
    channel_.RequestService();
    EXPECT_TRUE(Bus().ServiceRequested());
    ASSERT_TRUE(Bus().SerialPoll(&stb, kBound));
    EXPECT_EQ(stb, 0x50);
    // The poll withdraws the request.
    EXPECT_FALSE(Bus().ServiceRequested());
    ASSERT_TRUE(Bus().SerialPoll(&stb, kBound));
    EXPECT_EQ(stb, 0x10);

    channel_.RequestService();
    channel_.CancelServiceRequest();
    ASSERT_TRUE(Bus().SerialPoll(&stb, kBound));
    EXPECT_EQ(stb, 0x10);
    // The owner is asked anew at each of the four polls, with or without a request.
    EXPECT_EQ(owner_.CallsStartingWith("SerialPoll").size(), 4u);
}

TEST_F(GpibChannel, SerialPollIsAnsweredWhileAMessageIsExecuting) {
    ASSERT_EQ(Start(), S_OK);
    owner_.status_byte = 0x04;
    ASSERT_TRUE(Bus().Write("*IDN?\n", true));
    // The event tells that a unit is queued; as nothing has taken it, the poll arrives while the
    // input handler still waits for this message.
    ASSERT_EQ(WaitForSingleObject(channel_.GetInputEvent(), kBound), WAIT_OBJECT_0);
    BYTE stb = 0;
    ASSERT_TRUE(Bus().SerialPoll(&stb, kBound));
    EXPECT_EQ(stb, 0x04);
    Execute("QUOR");
    EXPECT_EQ(Bus().Read(100, kBound).bytes, "QUOR\n");
}

TEST_F(GpibChannel, DeviceClearDropsAnUnreadResponse) {
    ASSERT_EQ(Start(), S_OK);
    ASSERT_TRUE(Bus().Write("*IDN?\n", true));
    Execute("QUOR");
    Bus().DeviceClear();
    ASSERT_TRUE(Bus().WaitIdle(kBound));
    const auto calls = owner_.TakeCalls();
    EXPECT_THAT(calls, Contains("DeviceClear"));
    // `DeviceClear` comes last: message available is withdrawn before the owner is told of the
    // clear.
    EXPECT_EQ(calls.back(), "DeviceClear");
    EXPECT_THAT(calls, Contains("SetMessageAvailable:false"));
    EXPECT_TRUE(Bus().Read(100, 50).bytes.empty());
}

TEST_F(GpibChannel, DeviceClearReleasesTheInputWaitingForItsMessage) {
    ASSERT_EQ(Start(), S_OK);
    ASSERT_TRUE(Bus().Write("*IDN?\n", true));
    ASSERT_EQ(WaitForSingleObject(channel_.GetInputEvent(), kBound), WAIT_OBJECT_0);
    // The message is queued and the input handler waits for its response;
    // the clear empties the queue, so no response will ever come.
    Bus().DeviceClear();
    ASSERT_TRUE(Bus().WaitIdle(kBound));
    EXPECT_TRUE(NoUnitQueued());
    // The dropped message is still acknowledged, once; the exchange that follows shows that input
    // goes on.
    EXPECT_THAT(BusCalls("Ack"), ElementsAre("AcknowledgeEndOfMessage"));
    ASSERT_TRUE(Bus().Write("*IDN?\n", true));
    Execute("QUOR");
    EXPECT_EQ(Bus().Read(100, kBound).bytes, "QUOR\n");
}

TEST_F(GpibChannel, CloseReleasesTheInputWaitingForItsMessage) {
    ASSERT_EQ(Start(), S_OK);
    ASSERT_TRUE(Bus().Write("*IDN?\n", true));
    ASSERT_EQ(WaitForSingleObject(channel_.GetInputEvent(), kBound), WAIT_OBJECT_0);
    // No parser will answer: the close must not wait for it.
    auto close = std::async(std::launch::async, [&] { channel_.TerminateCommunication(); });
    ASSERT_EQ(close.wait_for(std::chrono::milliseconds(kBound)), std::future_status::ready);
    EXPECT_FALSE(Bus().DeviceExists());
    EXPECT_EQ(channel_.Device(), nullptr);
}

// The message has 11 + 9000 + 2 = 9013 bytes. The input buffer fills twice without END and logs
// each time, and the rest comes with END; despite the logged text nothing is cut. Another buffer
// size can change the count of 2.
TEST_F(GpibChannel, LongMessageArrivesInFullBuffers) {
    ASSERT_EQ(Start(), S_OK);
    const std::string message = "SYST:TEXT \"" + std::string(9000, 'a') + "\"\n";
    ASSERT_TRUE(Bus().Write(message, true));
    EXPECT_EQ(Execute(""), message);
    ASSERT_TRUE(Bus().WaitIdle(kBound));
    const auto records = quor::outside::event_log_records();
    EXPECT_EQ(std::count_if(records.begin(), records.end(),
                            [](const auto& record) {
                                return record.text == "GPIB Device, Morvane : input buffer is full, message too large";
                            }),
              2);
}

// 1u << 20 is 1048576 bytes, two chunks of 524288. With the line feed there are 1048577: the
// second chunk gives up one byte, so that the response's last byte leaves together with the line
// feed, 524288 + 524287 + 2.
TEST_F(GpibChannel, LargeResponseLeavesInChunks) {
    const std::size_t size = 1u << 20;
    const struct {
        LINDRELLib::EGpibWriteEnd write_end;
        std::vector<std::string> chunks;
        std::size_t sent;
    } cases[] = {
        {LINDRELLib::LAST_WRITE_EOI, {"QueueResponse:524288:more", "QueueResponse:524288:last"}, size},
        {LINDRELLib::LAST_WRITE_EOS_EOI,
         {"QueueResponse:524288:more", "QueueResponse:524287:more", "QueueResponse:2:last"},
         size + 1},
    };
    std::string response(size, 'r');
    // A different last byte shows whether the chunk border in front of it loses or repeats a byte.
    response.back() = 'z';
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sent);
        settings_->write_end = c.write_end;
        ASSERT_EQ(Start(), S_OK);
        ASSERT_TRUE(Bus().Write("DATA?\n", true));
        // The flush holds the parser thread until the controller has read each chunk.
        auto parser = std::async(std::launch::async, [&] { Execute(response); });
        // While the first chunk is being read the flush waits, marked as sending.
        auto read = Bus().Read(1, 10000);
        EXPECT_TRUE(channel_.IsSending());
        // Asks for more than is left, so the read ends at END and not at its count.
        const auto rest = Bus().Read(2 * size, 10000);
        read.bytes += rest.bytes;
        read.end = rest.end;
        // The mark is certain to be off only once the flush has returned, so the parser thread is
        // waited for first.
        parser.get();
        EXPECT_FALSE(channel_.IsSending());
        ASSERT_EQ(read.bytes.size(), c.sent);
        EXPECT_TRUE(read.end);
        EXPECT_EQ(read.bytes.compare(0, size, response), 0);
        ASSERT_TRUE(Bus().WaitIdle(kBound));
        EXPECT_EQ(BusCalls("QueueResponse"), c.chunks);
        // One pair for the whole response, not one for each chunk.
        EXPECT_THAT(owner_.CallsStartingWith("SetMessageAvailable"),
                    ElementsAre("SetMessageAvailable:true", "SetMessageAvailable:false"));
        channel_.TerminateCommunication();
    }
}

// The bytes have neither a line feed nor END, so the message is still open when the controller
// starts to read.
TEST_F(GpibChannel, TalkBeforeTheEndDropsTheUnterminatedMessage) {
    ASSERT_EQ(Start(), S_OK);
    ASSERT_TRUE(Bus().Write("*IDN?", false));
    // Addressed to talk before END: the library releases the message and no
    // response is waiting, so nothing is sent and no error is queued.
    EXPECT_TRUE(Bus().Read(100, 100).bytes.empty());
    ASSERT_TRUE(Bus().WaitIdle(kBound));
    EXPECT_TRUE(NoUnitQueued());
    EXPECT_THAT(BusCalls("Unterminated"), ElementsAre("UnterminatedQuery"));
    EXPECT_THAT(owner_.CallsStartingWith("InsertError"), IsEmpty());
    ASSERT_TRUE(Bus().Write("*IDN?\n", true));
    EXPECT_THAT(Execute("QUOR"), ::testing::StartsWith("*IDN?"));
    EXPECT_EQ(Bus().Read(100, kBound).bytes, "QUOR\n");
}

TEST_F(GpibChannel, NewMessageWhileAResponseIsUnreadIsDropped) {
    ASSERT_EQ(Start(), S_OK);
    owner_.interrupted = true;
    ASSERT_TRUE(Bus().Write("*IDN?\n", true));
    ASSERT_TRUE(Bus().WaitIdle(kBound));
    EXPECT_TRUE(NoUnitQueued());
    EXPECT_THAT(owner_.CallsStartingWith("CheckInterruptedQuery"), ElementsAre("CheckInterruptedQuery"));
    // Unlike a message dropped for a trigger, this one is not acknowledged.
    EXPECT_THAT(BusCalls("Ack"), IsEmpty());

    // The input buffer went back to the library: the next message arrives.
    owner_.interrupted = false;
    ASSERT_TRUE(Bus().Write("*IDN?\n", true));
    Execute("QUOR");
    EXPECT_EQ(Bus().Read(100, kBound).bytes, "QUOR\n");
}

TEST_F(GpibChannel, RemoteLocalAndHardwareEvents) {
    ASSERT_EQ(Start(), S_OK);
    Bus().SetRemote(true);
    ASSERT_TRUE(Bus().WaitIdle(kBound));
    EXPECT_TRUE(channel_.IsRemote());
    // The list expected below has one false for two steps to local: the owner is not told of this
    // one, which the channel makes itself.
    channel_.ReturnToLocal();
    EXPECT_FALSE(Bus().Remote());
    EXPECT_THAT(BusCalls("GoToLocal"), ElementsAre("GoToLocal"));
    Bus().SetRemote(false);
    ASSERT_TRUE(Bus().WaitIdle(kBound));
    EXPECT_FALSE(channel_.IsRemote());
    EXPECT_THAT(owner_.CallsStartingWith("RemoteStateChanged"),
                ElementsAre("RemoteStateChanged:true", "RemoteStateChanged:false"));

    Bus().HardwareEvent(false);
    Bus().HardwareEvent(true);
    ASSERT_TRUE(Bus().WaitIdle(kBound));
    EXPECT_TRUE(Logged("GPIB Device, Morvane : GPIB hardware unavailable"));
    EXPECT_TRUE(Logged("GPIB Device, Morvane : GPIB hardware fault"));
}

// The last case has two values out of range: an unknown timing falls back to 3, the block value of
// DELAY_1100NS, and of the address 263 just the low byte goes in, 263 & 0xFF = 7.
TEST_F(GpibChannel, CreationBlockFromTheSettings) {
    const struct {
        LINDRELLib::EBusTiming timing;
        VARIANT_BOOL high_speed;
        LONG primary;
        BYTE block_timing;
    } cases[] = {{LINDRELLib::DELAY_350NS, VARIANT_TRUE, 0, 1},
                 {LINDRELLib::DELAY_500NS, VARIANT_FALSE, 30, 2},
                 {LINDRELLib::DELAY_1100NS, VARIANT_FALSE, 7, 3},
                 {static_cast<LINDRELLib::EBusTiming>(9), VARIANT_TRUE, 256 + 7, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.primary);
        settings_->timing = c.timing;
        settings_->high_speed = c.high_speed;
        settings_->primary = c.primary;
        ASSERT_EQ(Start(), S_OK);
        ASSERT_TRUE(Bus().DeviceEnabled());
        ASSERT_EQ(channel_.Device()->GetStatus(), NIDEVICE_STATUS_SUCCESS);
        // The block is read as raw bytes at fixed offsets, 32 for the timing, 36 for high speed
        // and 37 for the address, so a change of its layout must be followed here.
        const auto block = Bus().LastBlock();
        EXPECT_EQ(block[0], 48);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(&block[16])), "NiDSGpib");
        EXPECT_EQ(block[32], c.block_timing);
        EXPECT_EQ(block[36], c.high_speed ? 1 : 0);
        EXPECT_EQ(block[37], c.primary & 0xFF);
        EXPECT_EQ(block[38], 0xFF);
        channel_.TerminateCommunication();
    }
}

// A failed creation does not fail the start: `InitiateCommunication` gives S_OK and the device
// object stays to carry the status. Address 31 is refused with no library failure set, while 30 is
// accepted above; -777, a code without a status of its own, becomes NIDEVICE_STATUS_DRIVER_FAULT.
TEST_F(GpibChannel, FailedCreationLeavesADeviceThatReportsItsStatus) {
    const struct {
        LONG primary;
        LONG library_failure;
        LONG status;
        const char* text;
    } cases[] = {
        {31, 0, NIDEVICE_STATUS_DEVICE_SETTINGS_INVALID,
         "GPIB Device, Morvane : NIDEVICE_STATUS_DEVICE_SETTINGS_INVALID"},
        {5, nidevice::kStatusHardwareNotFound, NIDEVICE_STATUS_HARDWARE_NOT_FOUND,
         "GPIB Device, Morvane : NIDEVICE_STATUS_HARDWARE_NOT_FOUND"},
        {5, -777, NIDEVICE_STATUS_DRIVER_FAULT, "GPIB Device, Morvane : NIDEVICE_STATUS_DRIVER_FAULT"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        quor::outside::clear_event_log_records();
        settings_->primary = c.primary;
        if (c.library_failure) Bus().FailNextCreate(c.library_failure);
        EXPECT_EQ(Start(), S_OK);
        ASSERT_NE(channel_.Device(), nullptr);
        EXPECT_EQ(channel_.Device()->GetStatus(), c.status);
        EXPECT_FALSE(Bus().DeviceExists());
        EXPECT_TRUE(Logged(c.text));
        // The channel's calls then report that there is no device.
        channel_.RequestService();
        EXPECT_TRUE(Logged("GPIB Device, Morvane : NIDEVICE_STATUS_DEVICE_NOT_ENABLED"));
        channel_.TerminateCommunication();
    }
}

TEST_F(GpibChannel, OpenChecksItsState) {
    // Settings without the GPIB settings interface.
    EXPECT_EQ(channel_.InitiateCommunication(monitor_, monitor_, &owner_), E_NOINTERFACE);
    EXPECT_EQ(channel_.Device(), nullptr);
    ASSERT_EQ(Start(), S_OK);
    // Calls `Open` directly, as a second `InitiateCommunication` would return S_FALSE before
    // reaching it. The refusal leaves the existing device in place.
    EXPECT_EQ(channel_.Open(), E_FAIL);
    EXPECT_TRUE(Bus().DeviceExists());
}

TEST_F(GpibChannel, StatusTexts) {
    EXPECT_STREQ(CNiGpibDevice::GetStatusText(0), "GPIB Device, Morvane : NIDEVICE_STATUS_SUCCESS");
    EXPECT_STREQ(CNiGpibDevice::GetStatusText(26),
                 "GPIB Device, Morvane : NIDEVICE_STATUS_STB_REQUESTED_EVENT_ENABLED");
    // Codes without a name, also those between named ones, share one text, so a caller can log the
    // result for an unexpected code too.
    for (LONG code : {1, 4, 8, 19, 27, -1})
        EXPECT_STREQ(CNiGpibDevice::GetStatusText(code), "GPIB Device, Morvane : Unknown Status Code") << code;
}

// In a fresh process, since the library stays bound once found: without the
// NI-Device library the open fails with E_UNEXPECTED and leaves no device.
TEST(GpibChannelAlone, OpenWithoutTheLibrary) {
    // The threadsafe style runs the test program anew for the child. A mere fork would inherit a
    // library that an earlier test had already bound, and the open would not fail as expected.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child's result comes back as its exit code, so all three conditions are folded into it:
    // 0 if they hold, 1 if not.
    EXPECT_EXIT(
        {
            quor::win::set_module_folder(std::filesystem::temp_directory_path() / "quor-no-such-folder");
            auto settings = FakeGpibSettings::Create();
            auto monitor = FakeMonitor::Create();
            testing::RecordingOwner owner;
            CKvCommNiGpib channel;
            const HRESULT hr = channel.InitiateCommunication(settings, monitor, &owner);
            std::exit(hr == E_UNEXPECTED && !channel.Device() && !channel.IsInitiated() ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace quor::remote
