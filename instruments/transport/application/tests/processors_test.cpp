/*
 * Tests the parameter object, processor activation, the copying of one coupled object into
 * another, and the time synchronizer. The fixtures give the objects an owner and connect their
 * managers to a platform that keeps what is sent, so the time tests can compare whole messages as
 * hex. Changes are driven by hand: a test alters an object or notifies a bare subject, then reads
 * the state left behind. Taking the messages also empties the record, so each check sees only what
 * was sent since the one before. The time tests set the clock themselves and run once over each
 * kind of link.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "instruments/transport/database/db_binary_stream.h"
#include "instruments/transport/database/db_coupled_object.h"
#include "instruments/transport/database/db_data.h"
#include "instruments/transport/database/db_manager.h"
#include "instruments/transport/database/db_owner.h"
#include "instruments/transport/application/apf_application.h"
#include "instruments/transport/application/apf_processor_monitor.h"
#include "instruments/transport/application/apf_sub_app_factory.h"
#include "instruments/transport/database/db_app_param_base.h"
#include "instruments/transport/database/db_time_sync.h"
#include "instruments/transport/application/processor_sync_coupled.h"
#include "instruments/transport/application/processor_time_synchronizer.h"
#include "instruments/transport/application/tests/sent_messages.h"
#include "instruments/transport/application/tests/test_link.h"
#include "instruments/transport/runtime/exceptions.h"
#include "platform/win/clock.h"
#include "platform/win/debug_output.h"
#include "platform/win/tests/temp_root.h"

namespace {

TEST(DbAppParamBase, DefaultsAndBody) {
    DbAppParamBase parameters(DbObjectIdentifier("E1Tx", "AppParam"));
    EXPECT_EQ(parameters.GetStats().Get(DbObjectStats::Update), 0u) << "nothing is sent while constructing";
    EXPECT_TRUE(parameters.GetCoupled());
    EXPECT_FALSE(parameters.GetReserved());
    EXPECT_EQ(parameters.GetPosition(), (std::vector<std::int32_t>{0, 0, 0, 0, -1}));
    EXPECT_EQ(parameters.GetMapping() + parameters.GetStandard() + parameters.GetDirection(), 0);
    EXPECT_EQ(parameters.GetDataPath(), "");
    EXPECT_EQ(parameters.GetLayerName(), "");
    EXPECT_EQ(parameters.GetState(), ObjectStateEditable);
    // Members carry a state of their own besides the object's, so each one is checked.
    for (const DbDataBase* member : parameters.GetMembers()) EXPECT_EQ(member->GetState(), ObjectStateEditable);
    db_testing::Written<DbBinaryStream> binary;
    parameters.Serialize(binary.writer);
    EXPECT_EQ(db_testing::Hex(binary.writer),
              "01 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00");
}

// The constructor body runs after both members exist, though they are declared below it. The owner
// is declared first so that it outlives the parameters it is registered with.
class OwnedParameters : public ::testing::Test {
protected:
    OwnedParameters() { parameters.RegisterOwner(&owner); }
    DbOwner owner;
    DbAppParamBase parameters{DbObjectIdentifier("E1Tx", "AppParam")};
};

TEST_F(OwnedParameters, DataPathAndDirectionSurviveDefaults) {
    parameters.SetDataPath("x");
    parameters.SetDirection(1);
    parameters.SetMapping(12);
    parameters.SetStandard(3);
    parameters.SetReserved(true);
    parameters.SetLayerName("E1");
    parameters.SetPosition({1, 2, 3, 4});
    // The caller gives four levels; the fifth entry stays -1.
    EXPECT_EQ(parameters.GetPosition(), (std::vector<std::int32_t>{1, 2, 3, 4, -1}));
    // Defaults clear the mapping, standard, reserved flag, layer name and position, but leave the
    // data path and direction as they were set.
    parameters.SetDefaults();
    EXPECT_EQ(parameters.GetDataPath(), "x");
    EXPECT_EQ(parameters.GetDirection(), 1);
    EXPECT_EQ(parameters.GetMapping(), 0);
    EXPECT_EQ(parameters.GetStandard(), 0);
    EXPECT_FALSE(parameters.GetReserved());
    EXPECT_EQ(parameters.GetLayerName(), "");
    EXPECT_EQ(parameters.GetPosition(), (std::vector<std::int32_t>{0, 0, 0, 0, -1}));
}

TEST_F(OwnedParameters, ARefusedPositionChangesNoLevel) {
    parameters.SetPosition({1, 2, 3, 4});
    parameters.FindMember(DbDataIdentifier("PositionLevel3"))->SetState(ObjectStateReadOnly);
    // The count is read after the successful position and the state change, so the later
    // comparison covers the two refused calls alone.
    const auto updates = parameters.GetStats().Get(DbObjectStats::Update);
    // One read-only level refuses the whole position. Writing level by level until the refusal
    // would leave a mixture such as 5, 6, 7, 4.
    EXPECT_THROW(parameters.SetPosition({5, 6, 7, 8}), ExceptionReadOnlyError);
    // Three levels are refused as a wrong argument, even though a read-only level is present too.
    EXPECT_THROW(parameters.SetPosition({5, 6, 7}), ExceptionInvalidArgumentError);
    EXPECT_EQ(parameters.GetPosition(), (std::vector<std::int32_t>{1, 2, 3, 4, -1}));
    EXPECT_EQ(parameters.GetStats().Get(DbObjectStats::Update), updates);
}

class CountingProcessor : public ApfProcessor {
public:
    void Update(Subject* subject, Argument* argument) override {
        ++updates;
        // Overwritten at each call, so it describes the latest update only.
        with_nulls = !subject && !argument;
    }
    int updates = 0;
    bool with_nulls = false;
};

TEST(ApfProcessor, ActivateUpdatesOnceWithNulls) {
    CountingProcessor processor;
    EXPECT_FALSE(processor.IsActive());
    // Activation itself calls Update, with neither subject nor argument, so an implementation of
    // Update has to cope with both being null.
    processor.Activate();
    EXPECT_TRUE(processor.IsActive());
    EXPECT_EQ(processor.updates, 1);
    EXPECT_TRUE(processor.with_nulls);
    processor.Deactivate();
    EXPECT_FALSE(processor.IsActive());
}

// The smallest coupled object that can show a copy: one byte to compare and a count of how often
// it was synchronized.
class Framing : public DbCoupledObject {
public:
    explicit Framing(const char* owner) : DbCoupledObject(DbObjectIdentifier(owner, "Config"), true) {
        AddMember(framing);
        SetMembersState(ObjectStateEditable);
    }
    void SetDefaults() override { framing.Set(0); }
    void SyncFromCoupled(DbCoupledObject& coupled) override {
        // The cast is unchecked, so the twin handed in must be a Framing as well.
        framing.Set(static_cast<Framing&>(coupled).framing.GetValue());
        ++copies;
    }
    // Setting the member and announcing it are separate steps; the coupling tests rely on the
    // Update call to make the twin follow.
    void Change(std::uint8_t value) {
        framing.Set(value);
        Update();
    }
    DbData<std::uint8_t> framing{DbDataIdentifier("Framing")};
    int copies = 0;
};

TEST(ApfProcessorMonitor, OwnsItsObject) {
    Framing object("Tx");
    ApfProcessorMonitor monitor(object);
    EXPECT_EQ(object.GetOwner(), &monitor);
    // The first monitor already owns the object, so constructing a second one on it must fail.
    EXPECT_THROW(ApfProcessorMonitor second(object), ExceptionUnexpectedFailure);
}

class SyncCoupledTest : public OwnedParameters {
protected:
    SyncCoupledTest() {
        // Drops trace lines left by earlier tests, which could otherwise satisfy the check for the
        // missing twin message.
        quor::win::clear_trace();
        for (Framing* object : {&tx, &rx}) {
            manager.Register(object, false);
            object->RegisterOwner(&owner);
        }
    }
    ~SyncCoupledTest() override {
        // Members die in reverse order, so tx and rx would go before the manager. They are
        // unregistered here while all three still exist, and only then is the manager stopped.
        for (Framing* object : {&tx, &rx}) manager.Unregister(object);
        manager.Stop();
    }
    app_testing::SentMessages platform;
    DbManager manager{&platform};
    Framing tx{"Tx"}, rx{"Rx"};
};

TEST_F(SyncCoupledTest, CopiesTheTwinWhileCoupled) {
    ProcessorSyncCoupled sync(rx, parameters);
    // Set before the sync knows its twin, so the 2 can reach rx only through the copy made at
    // activation.
    tx.framing.Set(2);
    sync.SetCoupledObject(&tx);
    sync.Activate();
    EXPECT_EQ(rx.framing.GetValue(), 2) << "one copy at activation";
    tx.Change(1);
    EXPECT_EQ(rx.framing.GetValue(), 1);
    parameters.SetCoupled(false);
    tx.Change(0);
    EXPECT_EQ(rx.framing.GetValue(), 1) << "uncoupled: no copy";
    EXPECT_EQ(tx.GetObserverCount(2), 1) << "but still watching";
    // Coupling again does not catch up: tx is already 0, yet rx keeps 1 until the next change of
    // tx brings it to 2.
    parameters.SetCoupled(true);
    EXPECT_EQ(rx.framing.GetValue(), 1);
    tx.Change(2);
    EXPECT_EQ(rx.framing.GetValue(), 2);
    sync.Deactivate();
    EXPECT_EQ(tx.GetObserverCount(2), 0);
    tx.Change(0);
    EXPECT_EQ(rx.framing.GetValue(), 2);
}

TEST_F(SyncCoupledTest, WithoutATwinItTracesAndCopiesNothing) {
    ProcessorSyncCoupled sync(rx, parameters);
    sync.Activate();
    EXPECT_TRUE(sync.IsActive());
    // The processor counts as active, but without a twin the synchronization behind it never
    // starts.
    EXPECT_FALSE(sync.IsSyncActive());
    EXPECT_TRUE(quor::win::wait_for_trace("ProcessorSyncCoupled: no coupled object set at activation", 0));
    EXPECT_EQ(rx.copies, 0);
}

TEST_F(SyncCoupledTest, ADestroyedSyncLeavesItsTwin) {
    {
        ProcessorSyncCoupled sync(rx, parameters);
        sync.SetCoupledObject(&tx);
        sync.Activate();
        EXPECT_EQ(tx.GetObserverCount(2), 1);
    }
    EXPECT_EQ(tx.GetObserverCount(2), 0);
    // The sync was destroyed while still active. Had it stayed attached to tx, this change would
    // call into a dead observer.
    tx.Change(1);
}

// An application with a manager and its time object, owned on this side so
// that each send reaches the recording platform or the peer.
class TimeApplication : public ApfApplication {
public:
    explicit TimeApplication(bool over_peer) : platform(over_peer) {
        // The platform is declared before the manager because the manager's initializer asks it
        // for its pointer.
        SetDbManager(&manager);
        sub_app_factory_ = &factory;
    }
    ~TimeApplication() override {
        // The base destructor runs after the members are gone, so the application lets go of the
        // manager first.
        SetDbManager(nullptr);
        manager.Stop();
    }
    app_testing::TestLink platform;
    DbManager manager{platform.Platform()};
    struct NoUnits : ApfSubAppFactory {
        using ApfSubAppFactory::ApfSubAppFactory;
        // Creates nothing, so initializing the application brings up no sub-applications.
        void CreateSubApplications() override {}
    } factory{this, nullptr};
};

// Over the recording platform and over the module link to the peer.
class TimeSyncTest : public quor::win::testing::TempRootTest, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override {
        TempRootTest::SetUp();
        ::unsetenv("TZ");
        // The clock is set before Initialize, so that the application starts from the known time.
        SetClock(1700000000);
        application.Initialize();
        application.GetTimeSync()->RegisterOwner(&owner);
    }
    void TearDown() override {
        application.GetTimeSync()->UnregisterOwner(&owner);
        TempRootTest::TearDown();
    }
    static void SetClock(std::int64_t seconds) {
        // A FILETIME counts 100 ns ticks from 1601, so Unix seconds are scaled and moved by the
        // epoch's offset: 1700000000 becomes 17000000000000000 ticks plus that offset. The result
        // is UTC but is passed to SetLocalTime, so the expected seconds hold only where the local
        // zone has no offset.
        FILETIME file = quor::win::make_filetime(quor::win::kUnixEpochTicks +
                                                 static_cast<ULONGLONG>(seconds) * quor::win::kTicksPerSecond);
        SYSTEMTIME system{};
        ASSERT_TRUE(FileTimeToSystemTime(&file, &system));
        ASSERT_TRUE(SetLocalTime(&system));
    }
    static std::string TimeMessage(std::int64_t seconds) {
        std::string message = "C8 41 70 70 6C 69 63 61 74 69 6F 6E A7 54 69 6D 65 53 79 6E 63 00";
        // The seconds follow as eight bytes, highest first: 1700000000 is 0x6553F100 and adds 00
        // 00 00 00 65 53 F1 00.
        for (int shift = 56; shift >= 0; shift -= 8) {
            // Room for a space, two digits and the terminating null.
            char byte[4];
            std::snprintf(byte, sizeof byte, " %02X", static_cast<unsigned>((seconds >> shift) & 0xFF));
            message += byte;
        }
        return message;
    }
    // Notifies the processor's subject `count` times.
    void Updates(int count) {
        for (int i = 0; i < count; ++i) subject.Notify(nullptr, 0x04);
    }

    DbOwner owner;
    TimeApplication application{GetParam()};
    Subject subject;
};
// False runs each test on the recording platform, true over the link to the peer.
INSTANTIATE_TEST_SUITE_P(LocalAndPeer, TimeSyncTest, ::testing::Bool());

TEST_P(TimeSyncTest, SendsAtActivationOnAJumpAndEvery3600Updates) {
    ProcessorTimeSynchronizer processor(&application, &subject);
    Updates(5);
    EXPECT_TRUE(application.platform.Take().empty()) << "inactive: nothing counts";
    EXPECT_EQ(processor.GetUpdateCount(), 0u);

    processor.Activate();
    EXPECT_EQ(application.platform.Take(), std::vector<std::string>{TimeMessage(1700000000)});
    EXPECT_EQ(application.GetLastTime(), 1700000000);

    // Real time has passed since activation. Setting the clock back keeps the next updates from
    // looking like a jump.
    SetClock(1700000000);
    Updates(3599);
    EXPECT_TRUE(application.platform.Take().empty());
    // The update made by activation is not counted: it takes 3600 further ones to send, after
    // which the count starts again from 0.
    Updates(1);
    EXPECT_EQ(application.platform.Take(), std::vector<std::string>{TimeMessage(1700000000)}) << "3600th update";
    EXPECT_EQ(processor.GetUpdateCount(), 0u);

    // The limit is the same in both directions: ten seconds of difference are tolerated, eleven
    // are sent.
    const struct {
        std::int64_t step;
        bool sends;
    } jumps[] = {{10, false}, {-10, false}, {11, true}, {-11, true}};
    for (const auto& jump : jumps) {
        SetClock(1700000000);
        Updates(1);
        // Returning to the base time after an 11 second jump may itself send a message. It is
        // dropped here so that only the coming step is judged.
        application.platform.Take();
        SetClock(1700000000 + jump.step);
        Updates(1);
        EXPECT_EQ(application.platform.Take().size(), jump.sends ? 1u : 0u) << jump.step;
    }
}

TEST_P(TimeSyncTest, AddingASecondRecordsIt) {
    // The extra second must appear in the message, in the application's last time and in the time
    // object alike: 1700000000 becomes 1700000001.
    application.SynchronizeTime(true);
    EXPECT_EQ(application.platform.Take(), std::vector<std::string>{TimeMessage(1700000001)});
    EXPECT_EQ(application.GetLastTime(), 1700000001);
    EXPECT_EQ(application.GetTimeSync()->GetUtcTime(), 1700000001);
}

TEST_P(TimeSyncTest, After2038TheClockIsComparedInFull) {
    // This is 2147483748, too large for a signed 32-bit value. Cut to 32 bits it would be off by
    // 2^32 seconds, and each update would then look like a jump and send.
    const std::int64_t late = (std::int64_t{1} << 31) + 100;
    SetClock(late);
    ProcessorTimeSynchronizer processor(&application, &subject);
    processor.Activate();
    EXPECT_EQ(application.platform.Take(), std::vector<std::string>{TimeMessage(late)});
    SetClock(late);
    Updates(3599);
    EXPECT_TRUE(application.platform.Take().empty());
}

TEST(ProcessorTimeSynchronizer, NeedsASubject) {
    ApfApplication application;
    EXPECT_THROW(ProcessorTimeSynchronizer(&application, nullptr), ExceptionRuntimeError);
}

}  // namespace
