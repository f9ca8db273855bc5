// The channel base over a loopback transport, with a recording owner and a
// monitor whose viewer the test connects.
#include "remote/exchange/kv4882_comm_exch.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>
#include <vector>

#include "ErrorHandling/Common/central_log.h"
#include "platform/win/tests/temp_root.h"
#include "remote/exchange/tests/fake_monitor.h"
#include "remote/exchange/tests/loopback_channel.h"

namespace quor::remote::testing {
namespace {

using Calls = std::vector<std::string>;

// Each test gets a fresh channel, owner and monitor, and a central log whose records it can read.
// `channel_` is declared last and so destroyed first, while the owner and monitor it was given
// still exist.
class CommExchTest : public quor::win::testing::TempRootTest {
protected:
    void SetUp() override {
        TempRootTest::SetUp();
        // The records are cleared before the log is created, so `LogTexts` gives just what the
        // running test caused.
        quor::outside::clear_event_log_records();
        ASSERT_EQ(quor::outside::create_event_log(&QuorError::CentralLog().log), S_OK);
        QuorError::CentralLog().use_count = 1;
    }
    void TearDown() override {
        QuorError::CentralLog().use_count = 0;
        QuorError::CentralLog().log.Release();
        TempRootTest::TearDown();
    }
    // Starts the channel and drops the channel and monitor calls this makes, so a test that uses
    // it sees just its own. Reports to the owner are not dropped here. An ASSERT in a helper ends
    // the helper, not the test.
    void Initiate() {
        ASSERT_EQ(channel_.InitiateCommunication(settings_, monitor_, &owner_), S_OK);
        channel_.TakeCalls();
        monitor_->TakeCalls();
    }
    static Calls LogTexts() {
        Calls texts;
        for (const auto& record : quor::outside::event_log_records()) texts.push_back(record.text);
        return texts;
    }

    CComPtr<FakeMonitor> settings_ = FakeMonitor::Create();  // any object stands for the settings
    CComPtr<FakeMonitor> monitor_ = FakeMonitor::Create();
    RecordingOwner owner_;
    LoopbackChannel channel_;
};

// The channel starts from the opposite of what is expected: both flags on and bytes in both
// queues. `*RST;` is already a complete unit, so `GetNextMessage` giving none shows that the input
// queue was emptied, and not that a unit is still unfinished.
TEST_F(CommExchTest, InitiateClearsMonitorAndQueuesThenOpensLocalWithoutLockout) {
    channel_.SetRemoteState(true);
    channel_.SetLockoutState(true);
    channel_.Feed("*RST;");
    channel_.Send("left over");
    channel_.TakeCalls();

    EXPECT_EQ(channel_.InitiateCommunication(settings_, monitor_, &owner_), S_OK);
    EXPECT_EQ(channel_.TakeCalls(), (Calls{"ClearInput", "ClearOutput", "Open"}));
    EXPECT_EQ(monitor_->TakeCalls(), Calls{"Clear"});
    EXPECT_TRUE(channel_.IsInitiated());
    EXPECT_FALSE(channel_.IsRemote());
    EXPECT_FALSE(channel_.IsLockout());
    std::unique_ptr<CKvQueuedMessage> unit;
    EXPECT_FALSE(channel_.GetNextMessage(unit));
    EXPECT_EQ(channel_.TakeOutput(), "");
    // No owner was there before; the reset in Open tells none.
    EXPECT_EQ(owner_.TakeCalls(), Calls{});
}

TEST_F(CommExchTest, SecondInitiateReturnsFalseAndKeepsEverything) {
    Initiate();
    channel_.SetRemoteState(true);
    channel_.Send("kept");
    owner_.TakeCalls();
    CComPtr<FakeMonitor> other = FakeMonitor::Create();
    RecordingOwner other_owner;

    // S_FALSE is a success code, so SUCCEEDED cannot tell a second start from a first one. The new
    // monitor and owner are ignored: the reports further down go to the first pair.
    EXPECT_EQ(channel_.InitiateCommunication(settings_, other, &other_owner), S_FALSE);
    EXPECT_EQ(channel_.TakeCalls(), Calls{});
    EXPECT_EQ(other->TakeCalls(), Calls{});
    EXPECT_TRUE(channel_.IsRemote());
    EXPECT_EQ(channel_.TakeOutput(), "kept");
    // The first monitor and owner are still the ones told.
    monitor_->client_present = true;
    channel_.Send("x", true);
    EXPECT_EQ(monitor_->TakeCalls(), (Calls{"MessageUnitResponse:x", "NewMessage"}));
    channel_.SetRemoteState(false);
    EXPECT_EQ(owner_.TakeCalls(), Calls{"RemoteStateChanged:false"});
    EXPECT_EQ(other_owner.TakeCalls(), Calls{});
}

TEST_F(CommExchTest, FailingOpenIsReturnedAndLeavesTheChannelNotInitiated) {
    channel_.open_result = E_ACCESSDENIED;
    EXPECT_EQ(channel_.InitiateCommunication(settings_, monitor_, &owner_), E_ACCESSDENIED);
    EXPECT_FALSE(channel_.IsInitiated());
    // The failed start has recorded calls of its own; without this line they would be taken for
    // those of `TerminateCommunication`, which must make none on a channel that is not initiated.
    channel_.TakeCalls();
    channel_.TerminateCommunication();
    EXPECT_EQ(channel_.TakeCalls(), Calls{});

    // It may be tried again once the transport opens.
    channel_.open_result = S_OK;
    EXPECT_EQ(channel_.InitiateCommunication(settings_, monitor_, &owner_), S_OK);
    EXPECT_TRUE(channel_.IsInitiated());
}

TEST_F(CommExchTest, FailingMonitorEndsInitiateAsUnexpected) {
    // The failure meets the monitor's `Clear`, which comes before the transport is touched: not
    // even `ClearInput` is recorded. The caller gets E_UNEXPECTED instead of the monitor's E_FAIL,
    // and the log keeps the place.
    monitor_->failure = E_FAIL;
    EXPECT_EQ(channel_.InitiateCommunication(settings_, monitor_, &owner_), E_UNEXPECTED);
    EXPECT_FALSE(channel_.IsInitiated());
    EXPECT_EQ(channel_.TakeCalls(), Calls{});
    EXPECT_EQ(LogTexts(), Calls{"UNEXPECTED in KV CKv4882CommExch::SetupInterface."});
}

TEST_F(CommExchTest, NoMonitorIsAFailedCheckNotACrash) {
    EXPECT_EQ(channel_.InitiateCommunication(settings_, nullptr, &owner_), E_POINTER);
    EXPECT_FALSE(channel_.IsInitiated());
}

TEST_F(CommExchTest, TerminateClosesThenEmptiesBothQueuesOnlyWhenInitiated) {
    channel_.TerminateCommunication();
    EXPECT_EQ(channel_.TakeCalls(), Calls{});

    Initiate();
    channel_.Feed("*IDN?\n");
    channel_.Send("answer");
    channel_.TerminateCommunication();
    // The transport is closed before the queues are emptied, so what was queued up to the close
    // goes too.
    EXPECT_EQ(channel_.TakeCalls(), (Calls{"Close", "ClearInput", "ClearOutput"}));
    EXPECT_FALSE(channel_.IsInitiated());
    std::unique_ptr<CKvQueuedMessage> unit;
    EXPECT_FALSE(channel_.GetNextMessage(unit));
    EXPECT_EQ(channel_.TakeOutput(), "");

    channel_.TerminateCommunication();
    EXPECT_EQ(channel_.TakeCalls(), Calls{});
    EXPECT_EQ(channel_.InitiateCommunication(settings_, monitor_, &owner_), S_OK);
}

// `ReadOutput` takes the room in `count` and gives back the number of bytes delivered in the same
// variable. With "abcdef" and room 4, `count` stays 4, the buffer holds "abcd" and the result is
// true for the "ef" left; an exact fit such as "abc" into 3 gives false.
TEST_F(CommExchTest, ReadOutputDeliversAtMostTheBufferAndTellsWhetherBytesAreLeft) {
    struct Case {
        const char* queued;
        ULONG room;
        const char* delivered;
        bool more;
    };
    const Case cases[] = {
        {"", 16, "", false},           {"abc", 16, "abc", false}, {"abc", 3, "abc", false},
        {"abcdef", 4, "abcd", true},   {"abcdef", 1, "a", true},  {"abc", 0, "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.queued) + " into " + std::to_string(c.room));
        // A case may leave bytes behind, such as the "ef" above, which would come out in front of
        // the next case's.
        channel_.ClearOutput();
        channel_.Send(c.queued);
        BYTE buffer[16] = {};
        ULONG count = c.room;
        EXPECT_EQ(channel_.ReadOutput(count, buffer), c.more);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), count), c.delivered);
    }
}

TEST_F(CommExchTest, ResponsesQueueInOrderAcrossUnits) {
    channel_.Send("1.5");
    channel_.Send(";");
    channel_.Send("ON", true);
    channel_.Send("", true);
    EXPECT_EQ(channel_.TakeOutput(), "1.5;ON");
}

// The true call marks the place behind "1;" and the false call puts the header in there. For 1234
// bytes the header is `#`, then 4 for the number of digits, then 1234. The line feed is sent after
// the false call and is not counted; a block without data still gets a header, `#10`.
TEST_F(CommExchTest, BlockHeaderGoesInFrontOfItsDataWithTheDigitCount) {
    struct Case {
        std::size_t length;
        const char* header;
    };
    const Case cases[] = {{0, "#10"}, {9, "#19"}, {10, "#210"}, {1234, "#41234"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        channel_.ClearOutput();
        channel_.Send("1;");
        channel_.FormatBlockHeader(true);
        const std::string data(c.length, 'x');
        channel_.Send(data);
        channel_.FormatBlockHeader(false);
        channel_.Send("\n", true);
        EXPECT_EQ(channel_.TakeOutput(), "1;" + std::string(c.header) + data + "\n");
    }
}

// The mark was set behind the 7 bytes of "earlier", and 2 bytes are there when the header comes.
// Capping the place to those 2, as `OutputBytes::insert` does, would give "ab#12"; the header must
// go to the front instead, and its length counts just the 2 bytes there.
TEST_F(CommExchTest, BlockHeaderAfterTheQueueWasEmptiedGoesInFrontOfWhatIsThere) {
    channel_.Send("earlier");
    channel_.FormatBlockHeader(true);
    channel_.ClearOutput();  // an error discarded the response meanwhile
    channel_.Send("ab");
    channel_.FormatBlockHeader(false);
    EXPECT_EQ(channel_.TakeOutput(), "#12ab");
}

// The channel does not filter repeats: setting true twice reports twice. An owner must therefore
// cope with a report that changes nothing.
TEST_F(CommExchTest, EverySettingOfRemoteOrLockoutIsReportedChangedOrNot) {
    Initiate();
    for (bool remote : {true, true, false, false}) channel_.SetRemoteState(remote);
    EXPECT_EQ(owner_.TakeCalls(), (Calls{"RemoteStateChanged:true", "RemoteStateChanged:true",
                                         "RemoteStateChanged:false", "RemoteStateChanged:false"}));
    EXPECT_FALSE(channel_.IsRemote());

    for (bool lockout : {true, true, false}) channel_.SetLockoutState(lockout);
    EXPECT_EQ(owner_.TakeCalls(),
              (Calls{"LockoutStateChanged:true", "LockoutStateChanged:true", "LockoutStateChanged:false"}));
    EXPECT_FALSE(channel_.IsLockout());
}

// The owner's lock is taken in its reports; were the channel's state lock
// still held then, another thread holding the owner's lock and asking the
// channel would deadlock.
class ProbingOwner : public RecordingOwner {
public:
    explicit ProbingOwner(CKv4882CommExch& channel) : channel_(channel) {}
    void RemoteStateChanged(bool remote) override {
        seen_remote = channel_.IsRemote();
        // Asked from a second thread, since a lock that its own thread may take again would let a
        // call from this one through.
        state_lock_free = std::async(std::launch::async, [this] { channel_.ReturnToLocal(); })
                              .wait_for(std::chrono::seconds(10)) == std::future_status::ready;
        RecordingOwner::RemoteStateChanged(remote);
    }
    CKv4882CommExch& channel_;
    // Both start as false, so a report that never comes fails the test.
    bool seen_remote = false;
    bool state_lock_free = false;
};

TEST_F(CommExchTest, OwnerIsToldAfterTheFlagIsStoredAndTheStateLockReleased) {
    ProbingOwner owner(channel_);
    ASSERT_EQ(channel_.InitiateCommunication(settings_, monitor_, &owner), S_OK);
    channel_.SetRemoteState(true);
    EXPECT_TRUE(owner.seen_remote);
    EXPECT_TRUE(owner.state_lock_free);
}

TEST_F(CommExchTest, ReturnToLocalGoesLocalWithoutTellingTheOwnerAndKeepsLockout) {
    Initiate();
    channel_.SetRemoteState(true);
    channel_.SetLockoutState(true);
    owner_.TakeCalls();
    channel_.CKv4882CommExch::ReturnToLocal();
    EXPECT_FALSE(channel_.IsRemote());
    EXPECT_TRUE(channel_.IsLockout());
    EXPECT_EQ(owner_.TakeCalls(), Calls{});
}

TEST_F(CommExchTest, UnitsLeaveInOrderAndOnlyWhenComplete) {
    Initiate();
    // Two units of one message: the first ends at its `;`, which stays in its bytes; the second
    // has no end yet and is held back until the line feed arrives.
    channel_.Feed("*CLS;:SYST:ERR?");
    std::unique_ptr<CKvQueuedMessage> unit;
    ASSERT_TRUE(channel_.GetNextMessage(unit));
    EXPECT_EQ(std::string(unit->GetRawBytes().begin(), unit->GetRawBytes().end()), "*CLS;");
    EXPECT_FALSE(channel_.GetNextMessage(unit));
    channel_.Feed("\n");
    ASSERT_TRUE(channel_.GetNextMessage(unit));
    EXPECT_TRUE(unit->IsEndOfMessage());
    EXPECT_FALSE(channel_.GetNextMessage(unit));
}

TEST_F(CommExchTest, MonitorSeesUnitsAndResponsesOnlyWhileAViewerIsConnected) {
    Initiate();
    std::unique_ptr<CKvQueuedMessage> unit;
    channel_.Feed("*IDN?\n");
    ASSERT_TRUE(channel_.GetNextMessage(unit));
    channel_.Send("QUOR,1", true);
    EXPECT_EQ(monitor_->TakeCalls(), Calls{});

    monitor_->client_present = true;
    channel_.Feed("*IDN?\n");
    ASSERT_TRUE(channel_.GetNextMessage(unit));
    channel_.Send("QUOR,1");
    // The empty last piece gives `NewMessage` but no `MessageUnitResponse`, so the viewer is not
    // shown an empty response.
    channel_.Send("", true);
    EXPECT_EQ(monitor_->TakeCalls(),
              (Calls{"MessageUnit:*IDN?\n", "MessageUnitResponse:QUOR,1", "NewMessage"}));

    // Clear reaches the monitor at every start, viewer or not.
    monitor_->client_present = false;
    channel_.TerminateCommunication();
    Initiate();
    channel_.TerminateCommunication();
    // `Initiate` drops the `Clear` of its own start, so the single one expected below is from this
    // start.
    EXPECT_EQ(channel_.InitiateCommunication(settings_, monitor_, &owner_), S_OK);
    EXPECT_EQ(monitor_->TakeCalls(), Calls{"Clear"});
}

TEST_F(CommExchTest, FailingMonitorCallLeavesSendResponseWithTheOutputLockReleased) {
    Initiate();
    monitor_->client_present = true;
    monitor_->failure = E_FAIL;
    // The bytes are queued before the monitor is told, so the reader below still finds "lost?"
    // although the call throws.
    EXPECT_THROW(channel_.Send("lost?", true), _com_error);
    // A second thread reads, since the lock must be free for others than the thread that met the
    // exception.
    auto reader = std::async(std::launch::async, [this] { return channel_.TakeOutput(); });
    ASSERT_EQ(reader.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_EQ(reader.get(), "lost?");

    channel_.Feed("*RST\n");
    std::unique_ptr<CKvQueuedMessage> unit;
    EXPECT_THROW(channel_.GetNextMessage(unit), _com_error);
    ASSERT_NE(unit, nullptr);  // handed out all the same: the caller deletes it
}

}  // namespace
}  // namespace quor::remote::testing
