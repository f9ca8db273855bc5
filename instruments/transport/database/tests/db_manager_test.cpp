/*
 * Runs the database manager against a platform double that records outgoing messages as hex text
 * and feeds in packets built from such text. A message starts with an operation byte, seen here as
 * C8 for an update, C9 for a request to the owner, CA for an event, CB for an acknowledgement and
 * CC for an answer, followed by the object's key. Received updates and events pass to a message
 * task, which changes the object and tells immediate observers; a second task tells the deferred
 * ones. Tests therefore wait, hold an access key or stop the manager before reading shared state.
 */
#include "instruments/transport/database/db_manager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "instruments/transport/database/db_argument.h"
#include "instruments/transport/database/db_binary_stream.h"
#include "instruments/transport/database/db_data.h"
#include "instruments/transport/database/db_object.h"
#include "instruments/transport/database/db_owner.h"
#include "instruments/transport/database/db_platform_specific.h"
#include "instruments/transport/database/event_container.h"
#include "instruments/transport/database/list_container.h"
#include "instruments/transport/database/tests/db_test_objects.h"
#include "instruments/transport/database/tests/stream_buffers.h"
#include "instruments/transport/runtime/exceptions.h"
#include "instruments/transport/runtime/observer.h"
#include "platform/win/debug_output.h"
#include "platform/win/system_info.h"
#include "platform/win/thread.h"

namespace {

using db_testing::kKey;
using db_testing::kSelectionKey;
using db_testing::Recorder;
using db_testing::Selection;
using db_testing::TimeSync;

// A received packet: the stream owns its bytes.
struct Bytes {
    std::vector<char> bytes;
};
// Bases are built in the order listed, so the vector exists before the stream takes a pointer into
// it. As an ordinary member it would be built only after the stream base.
class ReceivedStream : private Bytes, public DbBinaryStream {
public:
    explicit ReceivedStream(std::vector<char> payload)
        : Bytes{std::move(payload)}, DbBinaryStream(bytes.data(), static_cast<std::uint32_t>(bytes.size())) {}
};

// The local platform that records what it sends and counts the streams it
// gets back; a test hands it received packets.
class RecordingPlatform : public DbPlatformSpecific {
public:
    // Takes ownership of the stream: its content is copied as hex first, then it is deleted. These
    // streams are not counted in released, which covers received ones only.
    bool Send(DbBinaryStream* stream) override {
        {
            std::lock_guard<std::mutex> hold(mutex);
            sent.push_back(db_testing::Hex(*stream));
        }
        changed.notify_all();
        delete stream;
        return true;
    }
    // Waits, bounded, until `count` messages have gone.
    void WaitSent(std::size_t count) {
        std::unique_lock<std::mutex> hold(mutex);
        // Gives up after five seconds without reporting it, so a missing message shows as a failed
        // expectation instead of a hang.
        changed.wait_for(hold, std::chrono::seconds(5), [&] { return sent.size() >= count; });
    }
    void ReleaseStream(DbBinaryStream* stream) override {
        ++released;
        delete stream;
    }
    // Expects two-digit bytes parted by one space, hence the step of three: "C8 41" is read at
    // offsets 0 and 3. Delivery runs in the calling thread, so a refusal made there reaches the
    // caller as an exception.
    void Receive(const std::string& hex) {
        std::vector<char> payload;
        for (std::size_t i = 0; i + 1 < hex.size() + 1; i += 3)
            payload.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
        Subject::Notify(new ReceivedStream(std::move(payload)), 0xFF);
    }
    // Returns a copy taken under the mutex, because the message task may be sending while a test
    // looks at the list.
    std::vector<std::string> Sent() {
        std::lock_guard<std::mutex> hold(mutex);
        return sent;
    }

    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::string> sent;
    // Atomic because streams come back from more than one thread, outside the mutex that guards
    // the sent list.
    std::atomic<int> released{0};
};

class DbManagerTest : public ::testing::Test {
protected:
    DbManagerTest() {
        // A trace left by an earlier test could otherwise satisfy a wait_for_trace in this one.
        quor::win::clear_trace();
        manager.Register(&object, true);
        object.utc_time.Set(1700000000);
    }
    ~DbManagerTest() override {
        // The object is destroyed before the manager, since members go in reverse order, so it has
        // to leave the manager while it still exists. Stop may be a repeated call here, as several
        // tests have already stopped the manager.
        manager.Unregister(&object);
        manager.Stop();
    }

    // Declared ahead of the manager, which holds a pointer to it, so that it is destroyed later.
    RecordingPlatform platform;
    DbManager manager{&platform};
    TimeSync object;
    DbOwner owner;
};

TEST_F(DbManagerTest, OneObjectPerKey) {
    // Has the same key as the fixture's object. The refused Register leaves it without a manager,
    // and Unregister compares the object itself, so the one already registered under that key
    // stays.
    TimeSync second;
    EXPECT_FALSE(manager.Register(&second, true));
    EXPECT_EQ(manager.Find(object.GetIdentifier()), &object);
    EXPECT_EQ(second.GetDbManager(), nullptr);
    EXPECT_FALSE(manager.Unregister(&second));

    DbManager other(&platform);
    try {
        other.Register(&object, false);
        ADD_FAILURE() << "a second manager was taken";
    } catch (const ExceptionUnexpectedFailure& e) {
        EXPECT_STREQ(e.what(), "Application\xA7TimeSync::SetDbManager -> Manager already set");
    }
    other.Stop();
}

TEST_F(DbManagerTest, UpdateNotifiesAndSendsOnlyWhileSomeoneNeedsIt) {
    Recorder now;
    TimeSync local(true, "Local");
    manager.Register(&local, true);
    local.Register(&now, 0x01);
    local.RegisterOwner(&owner);
    EXPECT_EQ(local.GetVisibility(), 0);
    DbSendFailure why = DbSendFailure::None;
    EXPECT_FALSE(local.Update(&why)) << "nothing sent";
    EXPECT_EQ(why, DbSendFailure::Unwatched);
    EXPECT_EQ(now.told.size(), 1u) << "told at once, in this thread";
    EXPECT_TRUE(platform.Sent().empty()) << "nobody needs it";
    local.Unregister(&now);
    manager.Unregister(&local);

    try {
        // The fixture's object has no owner registered yet and so counts as a copy. It may send
        // updates only after RegisterOwner below.
        object.Update();
        ADD_FAILURE() << "a copy sent an update";
    } catch (const ExceptionUnexpectedFailure& e) {
        EXPECT_STREQ(e.what(), "Application\xA7TimeSync::Update -> Not allowed if not owner");
    }
    object.RegisterOwner(&owner);
    object.SetVisibility(true);  // an owner announces nothing
    EXPECT_EQ(object.GetVisibility(), 1);
    EXPECT_TRUE(object.Update());
    // The body is the time as eight bytes, highest first: 1700000000 is 0x6553F100. The single
    // entry also shows that neither RegisterOwner nor SetVisibility sent anything.
    EXPECT_EQ(platform.Sent(), std::vector<std::string>{"C8 " + kKey + " 00 00 00 00 65 53 F1 00"});
    EXPECT_EQ(object.GetStats().Get(DbObjectStats::Send), 1u);
}

TEST_F(DbManagerTest, CopiesAnnounceThemselvesAndOwnersSendEvents) {
    object.SetVisibility(true);
    EXPECT_EQ(object.GetVisibility(), 1);
    EXPECT_THROW(object.SendEvent(EventContainer(5)), ExceptionUnexpectedFailure);
    EXPECT_THROW(object.Update(), ExceptionUnexpectedFailure);
    object.SetVisibility(false);
    try {
        // The count is already back at zero. The call must throw before it lowers the count or
        // sends event 4, as the two expectations below confirm.
        object.SetVisibility(false);
        ADD_FAILURE() << "a negative count was taken";
    } catch (const ExceptionUnexpectedFailure& e) {
        EXPECT_STREQ(e.what(), "Application\xA7TimeSync::SetVisibility -> Visibility count is negative!");
    }
    EXPECT_EQ(object.GetVisibility(), 0);
    EXPECT_EQ(platform.Sent(), (std::vector<std::string>{"CA " + kKey + " 03", "CA " + kKey + " 04"}))
        << "the refused end of interest does not reach the owner";
}

TEST_F(DbManagerTest, UserEventsGoOutAndToLocalObservers) {
    Recorder now;
    object.Register(&now, 0x01);
    object.RegisterOwner(&owner);
    EXPECT_TRUE(object.SendEvent(EventContainer(5)));
    // A user event travels with 100 added to its code: 5 becomes 105, which is 0x69. That keeps it
    // apart from the low codes, such as 3 and 4 for the start and end of interest.
    EXPECT_EQ(platform.Sent(), std::vector<std::string>{"CA " + kKey + " 69"});
    ASSERT_EQ(now.told.size(), 1u);
    EXPECT_EQ(now.told[0].code, 5);
    EXPECT_TRUE(now.told[0].is_event);
    // The recorder is local to the test and dies before the fixture's object, which would be left
    // with a dangling observer.
    object.Unregister(&now);
}

// An observer that asks again from within the notification of an answer
// (a path whose trace follows a copy it reads fresh, say).
class AskingAgain : public Observer {
public:
    explicit AskingAgain(DbObject& object) : object_(object) {}
    void Update(Subject*, Argument*) override {
        ++told;
        // Runs inside the outer RequestUpdateFromOwner, which is still telling its observers. The
        // nested call returns true and sends nothing, which ends the recursion.
        asked_again = object_.RequestUpdateFromOwner();
    }
    int told = 0;
    bool asked_again = false;

private:
    DbObject& object_;
};

// Asked again, each answer's notification would ask once more, without
// end: the observer is given the values it is being told of.
TEST_F(DbManagerTest, AnObserverAskingAgainWhileToldOfTheAnswerIsNotAskedFor) {
    AskingAgain observer(object);
    // Type 0x04 is told in the asking thread, so the second request really does happen within the
    // first.
    object.Register(&observer, 0x04);
    manager.SetAnswerWait(0);
    EXPECT_FALSE(object.RequestUpdateFromOwner()) << "nobody answers on the local platform";
    EXPECT_EQ(observer.told, 1);
    EXPECT_TRUE(observer.asked_again);
    // One request for two calls: the nested one added none.
    EXPECT_EQ(platform.Sent(), std::vector<std::string>{"C9 " + kKey});
    EXPECT_FALSE(object.RequestUpdateFromOwner()) << "asked again once the notification is over";
    EXPECT_EQ(observer.told, 2);
    object.Unregister(&observer);
}

TEST_F(DbManagerTest, RequestUpdateFromOwnerWaitsForTheAnswer) {
    Recorder now;
    object.Register(&now, 0x01);
    manager.SetAnswerWait(50);
    EXPECT_FALSE(object.RequestUpdateFromOwner()) << "nobody answers on the local platform";
    EXPECT_EQ(platform.Sent(), std::vector<std::string>{"C9 " + kKey});
    EXPECT_TRUE(quor::win::wait_for_trace(
        "DbObject::RequestUpdateFromOwner(): Suspicious behavior, visibility not set for Application", 0));
    EXPECT_TRUE(quor::win::wait_for_trace(
        "DbObject::RequestUpdateFromOwner(): time-out waiting for ack on OPERATION_REQUEST_UPDATE_FROM_OWNER!", 0));
    EXPECT_EQ(now.told.size(), 1u) << "observers are told after a time-out too";

    // In demo mode the request succeeds without a message, and so it does for a copy that has
    // announced its interest.
    manager.SetDemoMode(true);
    EXPECT_TRUE(object.RequestUpdateFromOwner());
    manager.SetDemoMode(false);
    object.SetVisibility(true);
    EXPECT_TRUE(object.RequestUpdateFromOwner());
    // The two messages are the first request and the event 3 that SetVisibility sent.
    EXPECT_EQ(platform.Sent().size(), 2u) << "nothing more asked";
    object.Unregister(&now);
}

// The owner's answer reaches the waiting copy through the receive thread and
// is applied by the waiter, under its key.
TEST_F(DbManagerTest, TheAnswerGoesToItsWaiter) {
    manager.SetAnswerWait(5000);
    std::thread owner_side([&] {
        // Waits until the request has gone out. An answer received before anyone waits would take
        // the other path, through the message task, which the end of this test covers.
        platform.WaitSent(1);
        platform.Receive("CC " + kKey + " 00 00 00 00 00 00 00 2B");
    });
    EXPECT_TRUE(object.RequestUpdateFromOwner());
    owner_side.join();
    // 0x2B is 43. The waiting thread applied the answer itself, so the value can be read as soon
    // as the request returns.
    EXPECT_EQ(object.utc_time.GetValue(), 43);
    EXPECT_EQ(platform.released.load(), 1);

    // With nobody waiting, the message task applies it.
    platform.Receive("CC " + kKey + " 00 00 00 00 00 00 00 2C");
    // Stopping lets the message task finish its queue, so 0x2C, which is 44, has been applied
    // before the value is read.
    manager.Stop();
    EXPECT_EQ(object.utc_time.GetValue(), 44);
    EXPECT_EQ(platform.released.load(), 2);
}

TEST_F(DbManagerTest, ReceivedUpdateIsAppliedByTheMessageTask) {
    Recorder now, later, never;
    object.Register(&now, 0x01);
    object.Register(&later, 0x40);
    // Type 0x08 belongs neither to the immediate types 1, 2 and 4 nor to the deferred ones from
    // 0x10 up, so this observer hears nothing.
    object.Register(&never, 0x08);
    platform.Receive("C8 " + kKey + " 00 00 00 00 00 00 00 2A");
    // The immediate observer is told by the message task before the deferred one hears of it, so
    // waiting for the latter makes both records ready to read.
    const auto told_later = later.WaitFor(1);
    ASSERT_EQ(told_later.size(), 1u);
    EXPECT_EQ(told_later[0].thread, "Db Notification");
    ASSERT_EQ(now.told.size(), 1u);
    EXPECT_EQ(now.told[0].thread, "Db Message Handling");
    EXPECT_TRUE(never.told.empty());
    {
        // The message task is still running, so the object is read under its access key.
        DbAccessKey key(&object);
        EXPECT_EQ(object.utc_time.GetValue(), 42);
    }
    EXPECT_EQ(platform.Sent(), std::vector<std::string>{"CB " + kKey}) << "a side that does not wait acknowledges";
    manager.Stop();
    EXPECT_EQ(platform.released.load(), 1);
    object.Unregister(&now);
    object.Unregister(&later);
    object.Unregister(&never);
}

// Events 3 and 4 of the peer count its watchers. One too many 4s (a
// repeated datagram) must not stop the updates for good, nor a long run of
// 3s lose count; an update that sent nothing says so.
TEST_F(DbManagerTest, TheWatcherCountRefusesStrayEventsAndKeepsEveryStart) {
    Recorder later;
    object.Register(&later, 0x40);
    object.RegisterOwner(&owner);
    const int watchers = object.GetVisibility();
    // The counts further down build on this starting value, so a different one ends the test here.
    ASSERT_EQ(watchers, 1);
    // Each batch ends with a user event: its notice says the ones before it were handled.
    std::size_t batches = 0;
    // Sends the same event several times, then user event 5 as an end mark. Messages are handled
    // in order, so once the mark of this batch is told, the events before it have taken effect.
    auto receive = [&](const char* event, int times) {
        for (int i = 0; i < times; ++i) platform.Receive("CA " + kKey + event);
        platform.Receive("CA " + kKey + " 69");
        return later.WaitForEvent(5, ++batches);
    };
    auto updates_sent = [&] {
        const auto sent = platform.Sent();
        return std::count_if(sent.begin(), sent.end(), [](const std::string& hex) { return hex.starts_with("C8 "); });
    };

    // Three ends against a count of one: the first lowers it to zero, the other two are refused.
    // Without the refusal it would fall to -2, and the next start would still leave the owner not
    // sending.
    ASSERT_TRUE(receive(" 04", watchers + 2));
    EXPECT_TRUE(quor::win::wait_for_trace("DbObject::DeserializeAndRefresh(): event 4 refused for Application", 0));
    {
        std::lock_guard<std::mutex> hold(later.mutex);
        EXPECT_EQ(later.Count(4, false), static_cast<std::size_t>(watchers)) << "the refused ones are not told";
    }
    {
        DbAccessKey key(&manager);
        EXPECT_EQ(object.GetVisibility(), 0);
        DbSendFailure why = DbSendFailure::None;
        EXPECT_FALSE(object.Update(&why));
        EXPECT_EQ(why, DbSendFailure::Unwatched);
    }
    EXPECT_EQ(updates_sent(), 0);

    ASSERT_TRUE(receive(" 03", 1));
    EXPECT_EQ(updates_sent(), 1) << "the new watcher is sent the object";
    {
        DbAccessKey key(&manager);
        EXPECT_EQ(object.GetVisibility(), 1);
        EXPECT_TRUE(object.Update());
    }
    EXPECT_EQ(updates_sent(), 2);

    // 137 starts and 127 ends leave the ten the module counts beyond the
    // one before.
    ASSERT_TRUE(receive(" 03", 136));
    {
        // 1 + 136 = 137 is beyond 127, so a count kept in a signed byte would have turned negative
        // here.
        DbAccessKey key(&manager);
        EXPECT_EQ(object.GetVisibility(), 137);
    }
    ASSERT_TRUE(receive(" 04", 127));
    {
        DbAccessKey key(&manager);
        EXPECT_EQ(object.GetVisibility(), 10);
        EXPECT_TRUE(object.Update());
    }
    // Two updates from before, one for each of the 136 starts and one from the call to Update make
    // 139; the 127 ends send none.
    EXPECT_EQ(updates_sent(), 2 + 136 + 1);
    object.Unregister(&later);
}

TEST_F(DbManagerTest, ReceivedEvents) {
    Recorder later;
    object.Register(&later, 0x40);
    platform.Receive("CA " + kKey + " 02");
    platform.Receive("CA " + kKey + " 69");
    const auto told = later.WaitFor(2);
    ASSERT_EQ(told.size(), 2u);
    // Event 2 hands over ownership and reaches observers as a plain notice, while 0x69 arrives as
    // user event 5.
    EXPECT_EQ(told[0].code, 2);
    EXPECT_FALSE(told[0].is_event);
    EXPECT_EQ(told[1].code, 5);
    EXPECT_TRUE(told[1].is_event);
    DbAccessKey key(&manager);
    EXPECT_TRUE(object.IsOwner());
    EXPECT_EQ(object.GetOwner(), nullptr) << "events change only the flag";
    // The object itself is handed the code as it travelled, 105, where observers get 5; event 2 is
    // not passed to it at all.
    EXPECT_EQ(object.events, std::vector<int>{105});
    object.Unregister(&later);
}

TEST_F(DbManagerTest, BadMessagesAreRefusedAndEveryStreamGoesBack) {
    const std::string unknown = "41 00";
    // An update is only queued by the receiving thread, so the unknown key is found later, by the
    // message task, and shows up as a trace.
    platform.Receive("C8 " + unknown);
    EXPECT_TRUE(quor::win::wait_for_trace("Object A not found, aborting deserialize from Database Message task", 5000));
    // Acknowledgements and answers are matched to their object in the receiving thread, so here
    // the same fault is thrown at the caller.
    for (const char* operation : {"CB ", "CC "}) {
        try {
            platform.Receive(operation + unknown);
            ADD_FAILURE() << operation << "for an unknown key was taken";
        } catch (const ExceptionRuntimeError& e) {
            EXPECT_STREQ(e.what(), "Object A not found, aborting deserialize");
        }
    }
    platform.Receive("96 " + kKey);
    // Seven bytes where the time needs eight.
    platform.Receive("C8 " + kKey + " 00 00 00 00 00 00 00");  // shorter than the object's members
    EXPECT_TRUE(quor::win::wait_for_trace("Read past the end of the data from Database Message task", 5000));
    manager.Stop();
    // The first update, the acknowledgement, the answer, the message starting with 96 and the
    // short update: five streams, returned whether refused by exception or by trace.
    EXPECT_EQ(platform.released.load(), 5);
    EXPECT_EQ(object.utc_time.GetValue(), 1700000000) << "nothing of a refused body is applied";
}

TEST_F(DbManagerTest, ACountTheBodyCannotHoldChangesNoMember) {
    Selection selection;
    manager.Register(&selection, true);
    Recorder later;
    selection.Register(&later, 0x40);
    // The body gives 7 for the first member, a four-byte count of 3 and then just two elements, 1
    // and 2. The 7 is readable but must not be stored, since the list after it fails.
    platform.Receive("C8 " + kSelectionKey + " 07 00 00 00 03 00 01 00 02");
    // A complete body: 9, a count of 1, and the element 5. Waiting for its notification also
    // proves that the refused body before it was handled.
    platform.Receive("C8 " + kSelectionKey + " 09 00 00 00 01 00 05");
    ASSERT_EQ(later.WaitFor(1).size(), 1u);
    {
        DbAccessKey key(&manager);
        EXPECT_EQ(selection.first.GetValue(), 9) << "the refused body changed nothing";
        EXPECT_EQ(selection.layers.GetValue().GetList(), std::vector<std::uint16_t>{5});
    }
    EXPECT_TRUE(quor::win::wait_for_trace("Count beyond the end of the data from Database Message task", 0));
    selection.Unregister(&later);
    manager.Unregister(&selection);
}

// Arbitrary payloads, from a fixed seed: each is refused or applied, every
// stream goes back once, and a good message is applied afterwards.
TEST_F(DbManagerTest, RandomPayloadsLoseNothing) {
    Selection selection;
    manager.Register(&selection, true);
    std::uint32_t seed = 12345;
    // A small generator on wrapping unsigned arithmetic, so that each run sees the same payloads.
    // The upper half is used because the low bits of such a generator repeat quickly.
    auto next = [&] { return (seed = seed * 1103515245u + 12345u) >> 16; };
    const std::string prefixes[] = {"C8 " + kSelectionKey, "CC " + kSelectionKey, "CA " + kSelectionKey, "C8", ""};
    int received = 0;
    for (int i = 0; i < 300; ++i) {
        std::string hex = prefixes[next() % std::size(prefixes)];
        const unsigned length = next() % 12;
        for (unsigned b = 0; b < length; ++b) {
            char byte[4];
            std::snprintf(byte, sizeof byte, "%02X", next() % 256);
            // Keeps the single space between bytes that Receive relies on for its step of three.
            hex += (hex.empty() ? "" : " ") + std::string(byte);
        }
        // An empty prefix with no random bytes makes no packet, so it must not enter the count
        // compared with released.
        if (hex.empty()) continue;
        ++received;
        try {
            platform.Receive(hex);
        } catch (const ExceptionBase&) {
        }
    }
    ++received;
    platform.Receive("C8 " + kSelectionKey + " 04 00 00 00 01 00 08");
    manager.Stop();  // the message task drains its queue before it ends
    EXPECT_EQ(selection.first.GetValue(), 4);
    EXPECT_EQ(selection.layers.GetValue().GetList(), std::vector<std::uint16_t>{8});
    EXPECT_EQ(platform.released.load(), received);
    manager.Unregister(&selection);
}

// Holds the notification thread until it is let go.
class Gate : public Observer {
public:
    // The wait releases the mutex, which lets WaitEntered and Open in. It is bounded, so a test
    // that never opens the gate is delayed and not blocked for good.
    void Update(Subject*, Argument*) override {
        std::unique_lock<std::mutex> hold(mutex);
        entered = true;
        changed.notify_all();
        changed.wait_for(hold, std::chrono::seconds(5), [&] { return open; });
        left = true;
    }
    void WaitEntered() {
        std::unique_lock<std::mutex> hold(mutex);
        changed.wait_for(hold, std::chrono::seconds(5), [&] { return entered; });
    }
    void Open() {
        std::lock_guard<std::mutex> hold(mutex);
        open = true;
        changed.notify_all();
    }

    std::mutex mutex;
    std::condition_variable changed;
    bool entered = false;
    bool open = false;
    bool left = false;
};

TEST_F(DbManagerTest, AnUnregisteredObjectsQueuedNotificationsAreDropped) {
    // Once its observer sits in the gate, the notification thread is occupied, and whatever is
    // posted afterwards stays in the queue.
    Gate gate;
    object.Register(&gate, 0x40);
    auto leaving = std::make_unique<TimeSync>(false, "Leaving");
    manager.Register(leaving.get(), true);
    Recorder later;
    leaving->Register(&later, 0x40);

    object.NotifyExternalClients();
    gate.WaitEntered();
    leaving->NotifyExternalClients();
    leaving->NotifyExternalClients();
    EXPECT_TRUE(manager.Unregister(leaving.get()));
    // Both notifications for this object were still queued when it was unregistered. Had they
    // stayed there, opening the gate would lead the thread to a deleted object.
    leaving.reset();
    gate.Open();
    manager.Stop();
    // Stop has ended the notification thread by now, so the record can be read without its mutex.
    EXPECT_TRUE(later.told.empty());
    object.Unregister(&gate);
}

// Any subject: types 1, 2, 4 now, 0x10 to 0x80 on the notification thread
// with the same argument, which the manager destroys once, after both; a
// subject that goes is told nothing more.
TEST_F(DbManagerTest, AnySubjectsNotificationIsSplitAndItsArgumentOwned) {
    // The notification thread destroys an argument after it told the last
    // observer, so the test waits for the destruction, not for the telling.
    struct Gone {
        std::mutex mutex;
        std::condition_variable changed;
        int count = 0;
        bool WaitFor(int n) {
            std::unique_lock<std::mutex> hold(mutex);
            return changed.wait_for(hold, std::chrono::seconds(5), [&] { return count >= n; });
        }
        int load() {
            std::lock_guard<std::mutex> hold(mutex);
            return count;
        }
    };
    struct Counted : DbArgument {
        explicit Counted(Gone& gone) : DbArgument(7), gone_(gone) {}
        ~Counted() override {
            {
                std::lock_guard<std::mutex> hold(gone_.mutex);
                ++gone_.count;
            }
            gone_.changed.notify_all();
        }
        Gone& gone_;
    };
    Gone gone;
    Subject subject;
    Recorder now, later;
    subject.Register(&now, 0x04);
    subject.Register(&later, 0x40);
    manager.PostNotification(&subject, new Counted(gone), 0xFF);
    ASSERT_EQ(now.told.size(), 1u) << "told in the posting thread";
    EXPECT_EQ(now.told[0].code, 7);
    const auto told = later.WaitFor(1);
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].code, 7);
    EXPECT_EQ(told[0].thread, "Db Notification");
    ASSERT_TRUE(gone.WaitFor(1)) << "the posted argument is destroyed once told";
    // No deferred type is in this mask, so nothing is queued and the argument is gone when the
    // call returns.
    manager.PostNotification(&subject, new Counted(gone), 0x04);
    EXPECT_EQ(gone.load(), 2) << "an argument told only now is destroyed at once";

    Gate gate;
    object.Register(&gate, 0x40);
    object.NotifyExternalClients();
    gate.WaitEntered();
    manager.PostNotification(&subject, new Counted(gone), 0x40);
    // Drops the entry waiting behind the gate. The observer stays at one notice, yet the argument
    // is still destroyed, which brings the count to three.
    manager.ForgetNotifications(&subject);
    gate.Open();
    manager.Stop();
    EXPECT_EQ(later.told.size(), 1u);
    EXPECT_EQ(gone.load(), 3);
    object.Unregister(&gate);
}

TEST_F(DbManagerTest, IdleTasksStopWithinTheirWakeInterval) {
    // The difference of two unsigned tick counts stays right even if the counter wraps between
    // them.
    const DWORD start = GetTickCount();
    manager.Stop();
    EXPECT_LT(GetTickCount() - start, 4000u);
}

// Stop gives a task that an observer holds up its stop wait and goes on;
// the destructor then waits for the task, so that nothing is freed under it.
TEST(DbManagerStop, AHangingObserverCostsOnlyTheStopWait) {
    DbPlatformSpecific platform;
    auto manager = std::make_unique<DbManager>(&platform);
    manager->SetStopWait(200);
    TimeSync object;
    manager->Register(&object, true);
    Gate gate;
    object.Register(&gate, 0x40);
    object.NotifyExternalClients();
    // Makes sure the task is already held up before Stop is timed; an idle task would end early
    // and miss the lower limit.
    gate.WaitEntered();
    const DWORD start = GetTickCount();
    manager->Stop();
    const DWORD elapsed = GetTickCount() - start;
    // The limit is a little under the 200 that was set because the tick counter advances in coarse
    // steps.
    EXPECT_GE(elapsed, 190u);
    EXPECT_LT(elapsed, 1500u);
    // The gate has to be opened from another thread, as the destructor below blocks this one until
    // the observer has returned.
    std::thread opener([&] {
        Sleep(200);
        gate.Open();
    });
    manager.reset();
    {
        std::lock_guard<std::mutex> hold(gate.mutex);
        // The observer sets left as its last step, so finding it true here shows that the
        // destructor outwaited the observer.
        EXPECT_TRUE(gate.left) << "destroyed under a running task";
    }
    opener.join();
    object.Unregister(&gate);
}

// Objects that leave the database while the tasks still work for them: once
// Unregister has returned, neither a queued notification nor a received
// message reaches the object, so it may be deleted at once (the sanitizer
// sees any access after). Bounded in rounds and in time.
class DbManagerTeardown : public ::testing::Test {
protected:
    static constexpr auto kBound = std::chrono::seconds(3);

    template <class Round>
    void Rounds(int rounds, Round round) {
        const auto end = std::chrono::steady_clock::now() + kBound;
        // Ends at whichever limit comes first, so a slow machine does fewer rounds and does not
        // run longer.
        for (int i = 0; i < rounds && std::chrono::steady_clock::now() < end; ++i) round();
    }
    // Busy for up to `most` µs, so that the teardown meets the task at any step.
    void Jitter(unsigned most) {
        // Picks a wait from 0 to most inclusive and spins through it, as a sleep is too coarse for
        // a few microseconds.
        const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(random() % (most + 1));
        while (std::chrono::steady_clock::now() < until) {
        }
    }

    std::mt19937 random{32};
    RecordingPlatform platform;
    DbManager manager{&platform};
};

TEST_F(DbManagerTeardown, NoNotificationReachesAnObjectDeletedAfterUnregister) {
    Recorder later;
    Rounds(100000, [&] {
        auto object = std::make_unique<TimeSync>(true);
        manager.Register(object.get(), true);
        object->Register(&later, 0x40);
        // One to four queued notifications, so that Unregister meets an empty queue, a partly
        // worked one or a notification in progress.
        for (unsigned posts = 1 + random() % 4; posts > 0; --posts) object->NotifyExternalClients();
        Jitter(30);
        EXPECT_TRUE(manager.Unregister(object.get()));
        object.reset();
    });
    // The recorder is destroyed before the fixture's manager, so the tasks are ended while it
    // still exists.
    manager.Stop();
}

TEST_F(DbManagerTeardown, NoReceivedUpdateReachesAnObjectDeletedAfterUnregister) {
    std::atomic<bool> flooding{true};
    std::thread peer([&] {
        while (flooding) {
            // Keeps sending between rounds too, when no object has this key. An unknown key in an
            // update is refused in the message task, so no exception escapes this thread, which
            // would end the program.
            platform.Receive("C8 " + kKey + " 00 00 00 00 00 00 00 2A");
            std::this_thread::sleep_for(std::chrono::microseconds(20));
        }
    });
    Rounds(1000, [&] {
        auto object = std::make_unique<TimeSync>();
        manager.Register(object.get(), true);
        // Up to three milliseconds, long enough for several updates to arrive before the object
        // leaves.
        Jitter(3000);
        EXPECT_TRUE(manager.Unregister(object.get()));
        object.reset();
    });
    // The sender is ended and joined before Stop, so no packet is handed to a manager that is
    // shutting down.
    flooding = false;
    peer.join();
    manager.Stop();
}

}  // namespace
