#include "instruments/transport/link/db_host_platform_specific.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "instruments/transport/database/db_binary_stream.h"
#include "instruments/transport/database/db_manager.h"
#include "instruments/transport/database/db_owner.h"
#include "instruments/transport/database/event_container.h"
#include "instruments/transport/database/list_container.h"
#include "instruments/transport/database/tests/db_test_objects.h"
#include "instruments/transport/runtime/exceptions.h"
#include "instruments/transport/link/qo_connection.h"
#include "instruments/transport/link/session_layer.h"
#include "outside/module_peer/module_peer.h"
#include "platform/win/debug_output.h"
#include "platform/win/model_clock.h"
#include "platform/win/system_info.h"

namespace {

using db_testing::kKey;
using db_testing::Recorder;
using db_testing::Selection;
using db_testing::TimeSync;

const std::string kName = "Application\xA7TimeSync";
const std::string kUtcTime = "00 00 00 00 65 53 F1 00";  // 1 700 000 000

// An object whose one text member sizes its message: 18 bytes and the text.
class Notes : public DbObject {
public:
    Notes() : DbObject(DbObjectIdentifier("Application", "Big"), false) { AddMember(text); }
    void SetDefaults() override {}
    DbData<std::string> text{DbDataIdentifier("Text")};
};

const std::string kSelection = "Application\xA7Selection";

// The host's database over the module link, with the module peer at the other end.
class HostTest : public ::testing::Test {
protected:
    HostTest() {
        quor::win::clear_trace();
        manager.SetAnswerWait(5000);
        manager.Register(&object, true);
        object.utc_time.Set(1700000000);
    }
    ~HostTest() override {
        manager.Unregister(&object);
        manager.Stop();
    }

    std::string SentHex(std::size_t index) { return ModulePeer::ToHex(peer.Messages().at(index).bytes); }
    // Every buffer back in the pool, within a bound: the receive thread may
    // still be giving back the answer that ended a wait.
    bool PoolFull() {
        return WaitUntil([&] { return connection.GetFreeBufferCount() == connection.GetBufferCount(); });
    }
    // Polls `done`, bounded, for what no notification announces.
    template <class Done>
    static bool WaitUntil(Done done) {
        for (int i = 0; i < 500; ++i) {
            if (done()) return true;
            Sleep(10);
        }
        return done();
    }
    std::int64_t UtcTime() {
        DbAccessKey key(&manager);
        return object.utc_time.GetValue();
    }

    ModulePeer peer;
    QoConnection connection;
    const int opened = peer.Connect(connection);
    DbHostPlatformSpecific platform{&connection};
    DbManager manager{&platform};
    TimeSync object;
    DbOwner owner;
};

// Snapshots how much the peer had received when it was told.
class PeerWatcher : public Observer {
public:
    explicit PeerWatcher(ModulePeer& peer) : peer_(peer) {}
    void Update(Subject*, Argument*) override { seen.push_back(peer_.Messages().size()); }
    std::vector<std::size_t> seen;

private:
    ModulePeer& peer_;
};

TEST_F(HostTest, UpdateNotifiesThenSendsAndReturnsOnThePeersAnswer) {
    PeerWatcher watcher(peer);
    object.Register(&watcher, 0x01);
    object.RegisterOwner(&owner);
    EXPECT_EQ(object.GetVisibility(), 1);
    EXPECT_TRUE(object.Update());
    EXPECT_EQ(watcher.seen, std::vector<std::size_t>{0}) << "local observers first";
    ASSERT_EQ(peer.Messages().size(), 1u);
    EXPECT_EQ(SentHex(0), "C8 " + kKey + " " + kUtcTime);
    EXPECT_TRUE(PoolFull());

    peer.Withhold(ModulePeer::Completed);
    manager.SetAnswerWait(100);
    EXPECT_FALSE(object.Update());
    EXPECT_TRUE(quor::win::wait_for_trace(
        "DbObject::Update(): time-out waiting for ack on OPERATION_SEND_UPDATE_TO_REMOTE!", 0));
    EXPECT_EQ(peer.SendWithheld(), 1u) << "a late answer wakes nobody";
    object.Unregister(&watcher);

    // The peer stops watching: the count goes to 0 and nothing more is sent.
    Recorder later;
    object.Register(&later, 0x40);
    peer.Send(ModulePeer::Event, kName, {0x04});
    ASSERT_EQ(later.WaitFor(1).size(), 1u);
    EXPECT_EQ(object.GetVisibility(), 0);
    EXPECT_FALSE(object.Update()) << "nothing sent";
    ASSERT_EQ(later.WaitFor(2).size(), 2u) << "still told";
    EXPECT_EQ(peer.Messages().size(), 2u);
    EXPECT_TRUE(PoolFull());
    object.Unregister(&later);
}

TEST_F(HostTest, CopiesAnnounceThemselvesAndOwnersSendEvents) {
    object.SetVisibility(true);
    ASSERT_TRUE(peer.WaitForMessages(1, 5000));
    EXPECT_EQ(SentHex(0), "CA " + kKey + " 03");
    EXPECT_EQ(peer.AnswersSent(), 0u) << "no body set: the module has nothing to send";
    object.SetVisibility(false);
    try {
        object.SendEvent(EventContainer(5));
        ADD_FAILURE() << "a copy sent an event";
    } catch (const ExceptionUnexpectedFailure& e) {
        EXPECT_STREQ(e.what(), "Application\xA7TimeSync::SendEvent -> Not allow if not owner");
    }

    Recorder now;
    object.Register(&now, 0x01);
    object.RegisterOwner(&owner);
    EXPECT_TRUE(object.SendEvent(EventContainer(5)));
    ASSERT_EQ(peer.Messages().size(), 3u);
    EXPECT_EQ(SentHex(2), "CA " + kKey + " 69");
    ASSERT_EQ(now.told.size(), 1u);
    EXPECT_EQ(now.told[0].code, 5);
    EXPECT_TRUE(now.told[0].is_event);

    peer.Withhold(ModulePeer::Completed);
    manager.SetAnswerWait(100);
    EXPECT_FALSE(object.SendEvent(EventContainer(6)));
    EXPECT_TRUE(quor::win::wait_for_trace("DbObject::triggerEvent(): time-out waiting for ack on OPERATION_SEND_EVENT!", 0));
    EXPECT_EQ(now.told.size(), 2u) << "told after a time-out too";
    object.Unregister(&now);
    EXPECT_TRUE(PoolFull());
}

TEST_F(HostTest, RequestUpdateFromOwnerAppliesTheAnswer) {
    Recorder now;
    object.Register(&now, 0x01);
    peer.SetBody(kName, ModulePeer::FromHex("00 00 00 00 00 00 00 2B"));
    EXPECT_TRUE(object.RequestUpdateFromOwner());
    EXPECT_TRUE(quor::win::wait_for_trace(
        "DbObject::RequestUpdateFromOwner(): Suspicious behavior, visibility not set for Application", 0));
    EXPECT_EQ(SentHex(0), "C9 " + kKey);
    EXPECT_EQ(UtcTime(), 43);
    EXPECT_EQ(now.told.size(), 1u);

    peer.Withhold(ModulePeer::RequestedUpdate);
    peer.SetBody(kName, ModulePeer::FromHex("00 00 00 00 00 00 00 2C"));
    manager.SetAnswerWait(100);
    EXPECT_FALSE(object.RequestUpdateFromOwner());
    EXPECT_TRUE(quor::win::wait_for_trace(
        "DbObject::RequestUpdateFromOwner(): time-out waiting for ack on OPERATION_REQUEST_UPDATE_FROM_OWNER!", 0));
    EXPECT_EQ(now.told.size(), 2u) << "told after a time-out too";
    EXPECT_EQ(UtcTime(), 43);
    // The answer that comes too late goes to the message task, which applies it.
    EXPECT_EQ(peer.SendWithheld(), 1u);
    EXPECT_TRUE(WaitUntil([&] { return UtcTime() == 44; }));

    // Nothing is asked in demo mode, for a visible copy, a local copy or an owner.
    const std::size_t asked = peer.Messages().size();
    manager.SetDemoMode(true);
    EXPECT_TRUE(object.RequestUpdateFromOwner());
    manager.SetDemoMode(false);
    TimeSync local(true, "Local");
    manager.Register(&local, true);
    EXPECT_TRUE(local.RequestUpdateFromOwner());
    manager.Unregister(&local);
    object.RegisterOwner(&owner);
    EXPECT_TRUE(object.RequestUpdateFromOwner());
    object.UnregisterOwner(&owner);
    object.SetVisibility(true);
    EXPECT_TRUE(object.RequestUpdateFromOwner());
    ASSERT_TRUE(peer.WaitForMessages(asked + 1, 5000));
    EXPECT_EQ(SentHex(asked), "CA " + kKey + " 03") << "only the announcement went";
    object.Unregister(&now);
}

// A copy asking its owner within a scope that allows it (a COM call) leaves
// the key while it waits for the answer: another thread takes the key
// meanwhile. The answer is applied under the key, and the caller holds its
// levels of the key again afterwards.
TEST_F(HostTest, AWaitWhereTheScopeLeavesTheKeyFreesItUntilTheAnswer) {
    peer.Withhold(ModulePeer::RequestedUpdate);
    peer.SetBody(kName, ModulePeer::FromHex("00 00 00 00 00 00 00 2D"));
    std::atomic<bool> answered{false}, held_after{false};
    std::thread asker([&] {
        DbKeyWaits leaving(DbKeyWaits::Left);
        DbAccessKey outer(&manager);
        {
            DbObjectKey inner(&object);
            answered = object.RequestUpdateFromOwner();
        }
        held_after = manager.GetLock().HeldByCaller();
    });
    ASSERT_TRUE(peer.WaitForMessages(1, 5000));
    std::atomic<bool> taken{false};
    std::thread taker([&] {
        DbAccessKey key(&manager);
        taken = true;
    });
    taker.join();
    EXPECT_TRUE(taken) << "the key was free while the request waited";
    EXPECT_EQ(peer.SendWithheld(), 1u);
    asker.join();
    EXPECT_TRUE(answered);
    EXPECT_TRUE(held_after) << "the outer level is held again";
    EXPECT_EQ(UtcTime(), 45);
}

TEST_F(HostTest, ThePeersUpdateIsAppliedByTheMessageTaskUnderTheLock) {
    Recorder now, later, never;
    object.Register(&now, 0x01);
    object.Register(&later, 0x40);
    object.Register(&never, 0x08);
    peer.Send(ModulePeer::Update, kName, ModulePeer::FromHex("00 00 00 00 00 00 00 2A"));
    const auto told_later = later.WaitFor(1);
    ASSERT_EQ(told_later.size(), 1u);
    EXPECT_EQ(told_later[0].thread, "Db Notification");
    EXPECT_FALSE(told_later[0].under_lock);
    ASSERT_EQ(now.told.size(), 1u);
    EXPECT_EQ(now.told[0].thread, "Db Message Handling");
    EXPECT_TRUE(now.told[0].under_lock);
    EXPECT_TRUE(never.told.empty());
    EXPECT_EQ(UtcTime(), 42);
    // Anything the host had sent in answer would come before this.
    object.SetVisibility(true);
    ASSERT_TRUE(peer.WaitForMessages(1, 5000));
    EXPECT_EQ(peer.Messages().size(), 1u);
    EXPECT_EQ(SentHex(0), "CA " + kKey + " 03") << "the host acknowledges nothing";
    object.Unregister(&now);
    object.Unregister(&later);
    object.Unregister(&never);
}

TEST_F(HostTest, ThePeersEvents) {
    Recorder later;
    object.Register(&later, 0x40);
    peer.Send(ModulePeer::Event, kName, {0x02});
    peer.Send(ModulePeer::Event, kName, {105});
    const auto told = later.WaitFor(2);
    ASSERT_EQ(told.size(), 2u);
    EXPECT_EQ(told[0].code, 2);
    EXPECT_EQ(told[1].code, 5);
    EXPECT_TRUE(told[1].is_event);
    {
        DbAccessKey key(&manager);
        EXPECT_TRUE(object.IsOwner());
        EXPECT_EQ(object.GetOwner(), nullptr) << "only the flag changes";
        EXPECT_EQ(object.events, std::vector<int>{105});
    }
    peer.Send(ModulePeer::Event, kName, {0x01});
    ASSERT_EQ(later.WaitFor(3).size(), 3u);
    DbAccessKey key(&manager);
    EXPECT_FALSE(object.IsOwner());
    object.Unregister(&later);
}

// The message task updates in answer to event 3 and waits under the lock;
// the peer's acknowledgement reaches it through the receive thread.
TEST_F(HostTest, EventThreeMakesTheMessageTaskUpdateAndWait) {
    object.RegisterOwner(&owner);
    peer.Delay(ModulePeer::Completed, std::chrono::milliseconds(200));
    peer.Send(ModulePeer::Event, kName, {0x03});
    ASSERT_TRUE(peer.WaitForMessages(1, 5000));
    EXPECT_EQ(SentHex(0), "C8 " + kKey + " " + kUtcTime);
    {
        DbAccessKey key(&manager);  // taken once the message task has its answer
        EXPECT_EQ(object.GetVisibility(), 2);
        EXPECT_EQ(object.GetStats().Get(DbObjectStats::Update), 1u);
    }
    EXPECT_FALSE(quor::win::wait_for_trace("time-out waiting for ack", 0));
    EXPECT_TRUE(PoolFull());
}

TEST_F(HostTest, MessagesUpToTheRoomGoAndLongerOnesFailWithTheirBufferBack) {
    Notes notes;
    manager.Register(&notes, true);
    notes.RegisterOwner(&owner);
    notes.text.SetValue(std::string(2013, 'n'));
    EXPECT_TRUE(notes.Update());
    EXPECT_EQ(peer.Messages().at(0).bytes.size(), 2031u);
    notes.text.SetValue(std::string(2014, 'n'));
    try {
        notes.Update();
        ADD_FAILURE() << "a message beyond the room was written";
    } catch (const ExceptionUnexpectedFailure& e) {
        EXPECT_STREQ(e.what(), "No enough room in buffer!");
    }
    EXPECT_TRUE(PoolFull());

    // An empty pool: the send waits for a block within the link's wait, and
    // a block given back meanwhile carries it; one that never comes makes
    // the send fail, without an exception.
    connection.GetSessionLayer()->m_ackTimeout = 300;
    std::vector<std::uint8_t*> taken;
    std::uint32_t room = 0;
    while (std::uint8_t* payload = connection.AllocateBuffer(room, 7)) taken.push_back(payload);
    notes.text.SetValue("short");
    DbSendFailure why = DbSendFailure::None;
    EXPECT_FALSE(notes.Update(&why));
    EXPECT_EQ(why, DbSendFailure::NotSent);
    EXPECT_TRUE(quor::win::wait_for_trace("no packet buffer came free", 0));
    connection.GetSessionLayer()->m_ackTimeout = 5000;
    // Blocks for the message and for the acknowledgement that comes back.
    std::thread giver([&] {
        for (int i = 0; i < 4; ++i) connection.ReleaseBuffer(taken[taken.size() - 1 - i]);
    });
    EXPECT_TRUE(notes.Update(&why));
    giver.join();
    taken.resize(taken.size() - 4);
    for (std::uint8_t* payload : taken) connection.ReleaseBuffer(payload);
    notes.UnregisterOwner(&owner);
    manager.Unregister(&notes);
}

// A module gone silent: each send ends after its three transmissions, on a
// clock the test advances, and every buffer comes back.
TEST_F(HostTest, ASilentModuleFailsTheSendAfterItsRetransmissions) {
    object.RegisterOwner(&owner);
    CManualClock clock;
    connection.SetClock(&clock);
    peer.Close();
    std::thread advance([&] {
        for (int wait = 0; wait < 6 && clock.WaitForSleepers(1); ++wait) clock.Advance(5000);
    });
    EXPECT_FALSE(object.Update());
    EXPECT_TRUE(quor::win::wait_for_trace("DbObject::Update() was unable to send OPERATION_SEND_UPDATE_TO_REMOTE", 0));
    EXPECT_TRUE(quor::win::wait_for_trace("SessionLayer Send: Retrying(2) to send packet 0", 0));
    EXPECT_FALSE(object.SendEvent(EventContainer(5)));
    advance.join();
    EXPECT_TRUE(PoolFull());
}

// Managers come and go while the module sends. A message that arrives as a
// manager leaves, after the platform found it listening but before it was
// told, is given back by the platform: no packet buffer stays out.
// The module's messages that wait for the message task behind a thread
// holding the database key keep no more of the link's blocks than leaves
// that thread the ones it sends with.
TEST_F(HostTest, MessagesWaitingForTheKeyLeaveTheHoldersSendsTheirBlocks) {
    object.RegisterOwner(&owner);
    const std::size_t flood = connection.GetBufferCount() + 200;
    DbAccessKey key(&manager);
    for (std::size_t i = 0; i < flood; ++i)
        ASSERT_TRUE(peer.Send(ModulePeer::Update, kName, ModulePeer::FromHex("00 00 00 00 00 00 00 2A")));
    ASSERT_TRUE(WaitUntil([&] { return peer.AcknowledgementsReceived() >= flood; }))
        << peer.AcknowledgementsReceived() << " of " << flood << " taken in, " << connection.GetFreeBufferCount()
        << " blocks free";
    EXPECT_TRUE(object.Update());
    EXPECT_FALSE(quor::win::wait_for_trace("no packet buffer came free", 0));
}

TEST(HostPlatformTurnover, AManagerLeavingAsMessagesArriveLosesNoBuffer) {
    ModulePeer peer;
    QoConnection connection;
    peer.Connect(connection);
    DbHostPlatformSpecific platform{&connection};
    std::atomic<bool> sending{true};
    std::thread module([&] {
        while (sending)
            if (!peer.Send(ModulePeer::Update, kName, ModulePeer::FromHex("00 00 00 00 00 00 00 2A")))
                std::this_thread::yield();
    });
    for (int round = 0; round < 2000; ++round) DbManager manager(&platform);
    sending = false;
    module.join();
    const auto all = static_cast<std::uint32_t>(connection.GetBufferCount());
    EXPECT_TRUE(connection.GetPool().WaitForFree(all, std::chrono::seconds(5)))
        << connection.GetFreeBufferCount() << " of " << all << " free";
}

// The local platform of demo mode neither keeps a buffer nor waits.
TEST(DemoPlatform, UpdateBuildsAndDiscardsItsMessage) {
    DbPlatformSpecific platform;
    DbManager manager(&platform);
    TimeSync object;
    DbOwner owner;
    manager.Register(&object, true);
    object.RegisterOwner(&owner);
    const DWORD start = GetTickCount();
    EXPECT_TRUE(object.Update());
    EXPECT_TRUE(object.SendEvent(EventContainer(5)));
    EXPECT_LT(GetTickCount() - start, 1000u) << "no wait for an answer";
    EXPECT_EQ(object.GetStats().Get(DbObjectStats::Send), 2u);
    manager.Unregister(&object);
    manager.Stop();
}

// Bad input from the peer: each is refused with a trace, changes no member,
// gives its stream back once, and the next good message is applied.
TEST_F(HostTest, BadMessagesFromThePeer) {
    Selection selection;
    manager.Register(&selection, true);
    const std::string unknown = "Nowhere";
    for (const std::uint8_t operation : {ModulePeer::Update, ModulePeer::Request, ModulePeer::Event}) {
        quor::win::clear_trace();
        peer.Send(operation, unknown, {0x00});
        EXPECT_TRUE(quor::win::wait_for_trace(
            "Object Nowhere not found, aborting deserialize from Database Message task", 5000)) << int(operation);
    }
    for (const std::uint8_t operation : {ModulePeer::Completed, ModulePeer::RequestedUpdate}) {
        quor::win::clear_trace();
        peer.Send(operation, unknown);
        EXPECT_TRUE(quor::win::wait_for_trace(
            "Object Nowhere not found, aborting deserialize from UDP Rx thread", 5000))
            << int(operation);
    }
    const std::vector<std::vector<std::uint8_t>> refused = {
        {},                                                       // empty
        ModulePeer::FromHex("96 41 00"),                          // operation 150
        ModulePeer::FromHex("C8 41 70 70"),                       // key without NUL
        {0xC8},                                                   // operation only
    };
    for (const auto& bytes : refused) peer.Send(bytes);
    peer.Send(ModulePeer::Update, kName, ModulePeer::FromHex("00 00 00 00 00 00 00"));  // short body
    peer.Send(ModulePeer::Update, kSelection, ModulePeer::FromHex("07 00 00 00 03 00 01 00 02"));  // count
    peer.Send(ModulePeer::Update, kSelection, ModulePeer::FromHex("07 FF FF FF FF"));  // huge count
    EXPECT_TRUE(quor::win::wait_for_trace("Read past the end of the data from Database Message task", 5000));
    EXPECT_TRUE(quor::win::wait_for_trace("Count beyond the end of the data from Database Message task", 5000));

    Recorder later;
    selection.Register(&later, 0x40);
    peer.Send(ModulePeer::Update, kSelection, ModulePeer::FromHex("09 00 00 00 01 00 05"));
    ASSERT_EQ(later.WaitFor(1).size(), 1u);
    {
        DbAccessKey key(&manager);
        EXPECT_EQ(selection.first.GetValue(), 9);
        EXPECT_EQ(selection.layers.GetValue().GetList(), std::vector<std::uint16_t>{5});
        EXPECT_EQ(object.utc_time.GetValue(), 1700000000) << "nothing of a refused body is applied";
    }
    EXPECT_TRUE(PoolFull());
    EXPECT_FALSE(quor::win::wait_for_trace("not a buffer in use", 0)) << "a stream given back twice";
    selection.Unregister(&later);
    manager.Unregister(&selection);
}

// Arbitrary payloads, from a fixed seed, over the link: afterwards the pool
// is full and a good message is applied.
TEST_F(HostTest, RandomPayloadsLoseNothing) {
    Selection selection;
    manager.Register(&selection, true);
    std::uint32_t seed = 2026;
    auto next = [&] { return (seed = seed * 1103515245u + 12345u) >> 16; };
    const std::vector<std::uint8_t> heads[] = {
        ModulePeer::FromHex("C8"), ModulePeer::FromHex("CA"), ModulePeer::FromHex("CB"), ModulePeer::FromHex("CC"), {}};
    for (int i = 0; i < 400; ++i) {
        std::vector<std::uint8_t> bytes = heads[next() % std::size(heads)];
        if (!bytes.empty() && next() % 4) {
            bytes.insert(bytes.end(), kSelection.begin(), kSelection.end());
            bytes.push_back(0);
        }
        for (unsigned length = next() % 16; length > 0; --length) bytes.push_back(next() % 256);
        ASSERT_TRUE(peer.Send(bytes));
    }
    peer.Send(ModulePeer::Update, kSelection, ModulePeer::FromHex("04 00 00 00 01 00 08"));
    // The good message comes last; it is applied once everything before it was handled.
    EXPECT_TRUE(WaitUntil([&] {
        DbAccessKey key(&manager);
        return selection.first.GetValue() == 4 && selection.layers.GetValue().GetList() == std::vector<std::uint16_t>{8};
    }));
    EXPECT_TRUE(PoolFull());
    EXPECT_FALSE(quor::win::wait_for_trace("no free buffer", 0));
    EXPECT_FALSE(quor::win::wait_for_trace("not a buffer in use", 0)) << "a stream given back twice";
    manager.Unregister(&selection);
}

}  // namespace
