/*
 * Checks the application's lifecycle, the factory's registry and the streaming of a unit's
 * database objects. The lifecycle tests use an application, factory and units that write each step
 * into one shared log, which is then compared whole, so a missing, extra or misplaced call fails.
 * The streaming tests save to a text stream, restore or report from real objects, and compare the
 * messages the platform collected. Objects registered with a manager are unregistered before they
 * are destroyed, which each fixture or test sees to itself.
 */
#include "instruments/transport/application/apf_application.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "instruments/transport/database/db_data.h"
#include "instruments/transport/database/db_manager.h"
#include "instruments/transport/database/db_owner.h"
#include "instruments/transport/database/db_text_stream.h"
#include "instruments/transport/runtime/apf_identifier_list.h"
#include "instruments/transport/application/apf_sub_app_factory.h"
#include "instruments/transport/database/db_time_sync.h"
#include "instruments/transport/application/tests/sent_messages.h"
#include "instruments/transport/application/tests/test_link.h"
#include "instruments/transport/runtime/exceptions.h"
#include "platform/win/debug_output.h"

namespace {

using Log = std::vector<std::string>;

// Writes each hook it is taken through into the shared log.
class RecordingUnit : public ApfSubApplication {
public:
    RecordingUnit(const char* name, Log& log) : ApfSubApplication(ApfIdentifier(name, 1)), log_(log) {}
    void CreateDbObjects() override { Hook("CreateDbObjects"); }
    void CreateControllers() override { Hook("CreateControllers"); }
    void CreateComObjects() override { Hook("CreateComObjects"); }
    void Activate() override { Hook("Activate"); }
    void DestroyDbObjects() override { Hook("DestroyDbObjects"); }
    void DestroyControllers() override { Hook("DestroyControllers"); }
    void DestroyComObjects() override { Hook("DestroyComObjects"); }

    // The hook of this name throws before it is logged, so the log holds just the hooks that
    // finished.
    std::string fail_in;

private:
    void Hook(const std::string& hook) {
        if (hook == fail_in) throw ExceptionRuntimeError("hook failed", "test", 1);
        log_.push_back(hook + " " + identifier_.GetName());
    }
    Log& log_;
};

class RecordingFactory : public ApfSubAppFactory {
public:
    // The base gets the address of identifiers before that member is built, which works because it
    // only stores the pointer.
    RecordingFactory(ApfApplication* application, Log& log) : ApfSubAppFactory(application, &identifiers), log_(log) {}
    void CreateSubApplications() override {
        log_.push_back("CreateSubApplications");
        // B is added before A, so a log that lists A first shows the registry's order and not the
        // order of the Add calls.
        auto* b = new RecordingUnit("B", log_);
        // Copied when the unit is made, so a test must set fail_in_b before Initialize.
        b->fail_in = fail_in_b;
        Add(b);
        Add(new RecordingUnit("A", log_));
    }
    ApfIdentifierList identifiers;
    std::string fail_in_b;

private:
    Log& log_;
};

// Creates its services as the module's application does, and logs when.
class RecordingApplication : public ApfApplication {
public:
    RecordingApplication() { SetConnection(nullptr); }
    // The services go before the base: it must not reach them.
    ~RecordingApplication() override { SetDbManager(nullptr); }
    // Both pointers must be set here, because Initialize asks for the manager next and for the
    // factory after that.
    void CreateServices() override {
        log.push_back("CreateServices");
        SetDbManager(&manager);
        sub_app_factory_ = &factory;
    }
    // Deletes nothing, as the manager and the factory are members. The entry records whether the
    // time object still exists at this point of Shutdown.
    void DestroyServices() override {
        log.push_back(std::string("DestroyServices") + (GetTimeSync() ? " with TimeSync" : ""));
    }
    // The unit must exist, since a null from Find would be dereferenced. The cast holds because
    // this factory creates only RecordingUnit objects.
    RecordingUnit& Unit(const char* name) {
        return static_cast<RecordingUnit&>(*factory.Find(ApfIdentifier(name, 0)));
    }

    // The order of these members matters: the manager takes the platform's address and the factory
    // a reference to the log, so each is built after what it uses and destroyed before it.
    Log log;
    app_testing::SentMessages platform;
    DbManager manager{&platform};
    RecordingFactory factory{this, log};
};

class ApplicationTest : public ::testing::Test {
protected:
    ApplicationTest() { quor::win::clear_trace(); }
    // Runs before the application member is destroyed, so the manager is stopped while its
    // platform still exists.
    ~ApplicationTest() override { application.manager.Stop(); }
    RecordingApplication application;
};

// Uses a plain ApfApplication, whose CreateServices sets nothing, so each getter meets a null
// pointer.
TEST(ApfApplication, MissingServicesThrowWithTheirTextAndLine) {
    ApfApplication application;
    const struct {
        std::function<void()> get;
        const char* message;
        int line;
    } cases[] = {
        {[&] { application.GetDbManager(); }, "Database manager does not exist yet", 280},
        {[&] { application.GetInterfaceManager(); }, "Interface manager does not exist yet", 294},
        {[&] { application.GetConnection(); }, "Connection does not exist yet", 309},
        {[&] { application.GetSubAppFactory(); }, "SubAppFactory does not exist yet", 324},
        {[&] { application.GetVelmWrapper(); }, "VelmWrapper does not exist yet", 338},
    };
    for (const auto& c : cases) {
        try {
            c.get();
            // Reached only if the getter returned without throwing.
            ADD_FAILURE() << c.message;
        } catch (const ExceptionRuntimeError& e) {
            EXPECT_STREQ(e.what(), c.message);
            EXPECT_STREQ(e.GetFile(), ".\\Src\\ApfApplication");
            EXPECT_EQ(e.GetLine(), c.line);
            // Compared as unsigned, since 0x80004005 does not fit a signed 32-bit value.
            EXPECT_EQ(static_cast<std::uint32_t>(e.GetHResult()), 0x80004005u);
        }
    }
    EXPECT_THROW(application.StartSubApplications(), ExceptionRuntimeError) << "the phases need the factory";
}

TEST_F(ApplicationTest, InitializeRunsThePhasesInOrderAndShutdownUndoesThem) {
    application.Initialize();
    DbTimeSync* time_sync = application.GetTimeSync();
    ASSERT_NE(time_sync, nullptr);
    EXPECT_EQ(application.manager.Find(DbObjectIdentifier("Application", "TimeSync")), time_sync);
    EXPECT_EQ(time_sync->GetState(), ObjectStateUnsupported) << "registered without the initial state";
    EXPECT_EQ(application.Unit("A").GetMainApp(), &application);
    EXPECT_EQ(application.log,
              (Log{"CreateServices", "CreateSubApplications", "CreateDbObjects A", "CreateDbObjects B",
                   "CreateComObjects A", "CreateComObjects B", "CreateControllers A", "CreateControllers B",
                   "Activate A", "Activate B"}));
    // Emptied so that the next comparison covers the shutdown steps alone.
    application.log.clear();
    application.Shutdown();
    // Controllers go first, then COM objects, then database objects, the reverse of the build
    // order; within a phase A still precedes B. The last entry shows that the time object outlives
    // DestroyServices.
    EXPECT_EQ(application.log,
              (Log{"DestroyControllers A", "DestroyControllers B", "DestroyComObjects A", "DestroyComObjects B",
                   "DestroyDbObjects A", "DestroyDbObjects B", "DestroyServices with TimeSync"}));
    EXPECT_EQ(application.GetTimeSync(), nullptr);
    // DestroyServices left the manager set, so DeleteTimeSync could unregister the object before
    // deleting it.
    EXPECT_EQ(application.manager.Find(DbObjectIdentifier("Application", "TimeSync")), nullptr);
}

TEST_F(ApplicationTest, AThrowingHookEndsInitialize) {
    application.factory.fail_in_b = "CreateDbObjects";
    EXPECT_THROW(application.Initialize(), ExceptionRuntimeError);
    // A finishes its hook, B throws in the same phase, and neither the COM nor the controller
    // phase begins.
    EXPECT_EQ(application.log, (Log{"CreateServices", "CreateSubApplications", "CreateDbObjects A"}));
    // Shutdown never ran, so the time object is still registered. The base destructor will delete
    // it when the manager pointer is already cleared, so it has to leave the manager here.
    application.manager.Unregister(application.GetTimeSync());
}

TEST_F(ApplicationTest, TheDemoFlagIsEachApplicationsOwn) {
    application.SetDemoMode(true);
    // No manager was set when the flag changed, so the flag was only stored; this call hands it
    // over.
    application.SetDbManager(&application.manager);
    EXPECT_TRUE(application.manager.IsDemoMode());
    RecordingApplication real;
    real.SetDbManager(&real.manager);
    EXPECT_FALSE(real.IsDemoMode());
    EXPECT_FALSE(real.manager.IsDemoMode()) << "a second application keeps its own refresh behaviour";
    EXPECT_TRUE(application.manager.IsDemoMode());
    // With a manager set, the change passes straight through.
    application.SetDemoMode(false);
    EXPECT_FALSE(application.manager.IsDemoMode());
    real.manager.Stop();
}

TEST(ApfSubAppFactory, ADuplicateNameIsRefusedAndTheFirstKept) {
    quor::win::clear_trace();
    Log log;
    ApfApplication first_app, second_app;
    RecordingFactory factory(&first_app, log), other(&second_app, log);
    auto* first = new RecordingUnit("E1OhTx", log);
    factory.Add(first);
    // Add deletes this second unit, so the test keeps no pointer to it.
    factory.Add(new RecordingUnit("E1OhTx", log));
    // The unit was made with 1 and is looked up with 0, which shows that only the name counts.
    EXPECT_EQ(factory.Find(ApfIdentifier("E1OhTx", 0)), first);
    EXPECT_TRUE(quor::win::wait_for_trace(" Application Identifier already used ... ", 0));
    EXPECT_EQ(factory.Find(ApfIdentifier("Missing", 0)), nullptr);

    try {
        // The unit enters the second registry, SetMainApp throws, and Add takes it out again
        // without deleting it. The first factory still owns it, so the checks below may use the
        // pointer.
        other.Add(first);
        FAIL() << "a unit took a second application";
    } catch (const ExceptionRuntimeError& e) {
        EXPECT_STREQ(e.what(), "MainApp already set");
        EXPECT_STREQ(e.GetFile(), ".\\Src\\ApfSubApplication");
        EXPECT_EQ(e.GetLine(), 330);
    }
    EXPECT_EQ(first->GetMainApp(), &first_app);
    EXPECT_EQ(other.Find(ApfIdentifier("E1OhTx", 0)), nullptr) << "the unit stays with its first factory";
    EXPECT_EQ(factory.GetIdentifierList(), &factory.identifiers);
}

// Two members, so that a restore shows each value reaching the peer.
class Setting : public DbObject {
public:
    explicit Setting(const char* name, bool throws = false)
        : DbObject(DbObjectIdentifier("Unit", name), false), throws_(throws) {
        AddMember(level);
    }
    void SetDefaults() override { level.Set(0); }
    DbStream& Serialize(DbStream& stream) override {
        // Thrown before the base class writes any of the object's content.
        if (throws_) throw ExceptionRuntimeError("cannot write", "test", 1);
        return DbObject::Serialize(stream);
    }
    DbData<std::uint8_t> level{DbDataIdentifier("Level")};

private:
    bool throws_;
};

std::string Text(const DbStream& stream) { return db_testing::Text(stream); }

// Over the recording platform and over the module link to the peer.
class SubApplicationTest : public ::testing::TestWithParam<bool> {
protected:
    SubApplicationTest() {
        manager.SetAnswerWait(5000);
        for (Setting* object : {&one, &two}) {
            manager.Register(object, false);
            object->RegisterOwner(&owner);
        }
    }
    ~SubApplicationTest() override {
        // Both objects are declared after the manager and so are destroyed before it, which is why
        // they must leave it here.
        for (Setting* object : {&one, &two}) manager.Unregister(object);
        manager.Stop();
    }
    app_testing::TestLink platform{GetParam()};
    DbManager manager{platform.Platform()};
    DbOwner owner;
    Setting one{"One"}, two{"Two"};
    ApfSubApplication unit{ApfIdentifier("Unit", 7)};
};
// Bool supplies false and true, so each TEST_P below runs once for each kind of platform.
INSTANTIATE_TEST_SUITE_P(LocalAndPeer, SubApplicationTest, ::testing::Bool());

// With both lists empty the loops never run, so no frame is written and no message is sent.
TEST_P(SubApplicationTest, AnEmptyListWritesAndReadsNothing) {
    db_testing::Written<DbTextStream> text;
    unit.SaveDbObjects(text.writer);
    unit.GenerateReport(text.writer);
    EXPECT_EQ(text.writer.GetSize(), 0u);
    DbTextStream reader = text.Reader();
    unit.RestoreDbObjects(reader);
    EXPECT_TRUE(platform.Take().empty());
}

TEST_P(SubApplicationTest, SavesEachListedObjectAndRestoresItToThePeer) {
    unit.AddSaveObject(&one);
    unit.AddSaveObject(&two);
    // A second entry for the same object, to show that the list does not filter duplicates.
    unit.AddSaveObject(&one);
    one.level.Set(5);
    two.level.Set(6);
    db_testing::Written<DbTextStream> text;
    unit.SaveDbObjects(text.writer);
    const std::string saved = Text(text.writer);
    const std::string object_one = "<Level><State>0</State><Value>5</Value></Level>";
    ASSERT_NE(saved.find(object_one), std::string::npos) << saved;
    // The search restarts one character after the first match, so it can only succeed on a second
    // copy.
    EXPECT_NE(saved.find(object_one, saved.find(object_one) + 1), std::string::npos) << "listed twice, written twice";
    // Clears the messages collected so far, so that the count below belongs to the restore.
    platform.Take();

    // Zeroed so that the 5 and 6 expected below can come only from the stream.
    one.level.Set(0);
    two.level.Set(0);
    DbTextStream reader = text.Reader();
    unit.RestoreDbObjects(reader);
    EXPECT_EQ(one.level.GetValue(), 5);
    EXPECT_EQ(two.level.GetValue(), 6);
    const std::vector<std::string> sent = platform.Take();
    // Three list entries give three sends, one for each Update call in RestoreDbObjects, with One
    // sent again at the end.
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[0], "C8 55 6E 69 74 A7 4F 6E 65 00 05");
    EXPECT_EQ(sent[1], "C8 55 6E 69 74 A7 54 77 6F 00 06");
}

// One is written, Failing throws, and the loop ends before it reaches Two. The exception passes
// through SaveDbObjects to the caller.
TEST_P(SubApplicationTest, AFailingObjectEndsTheSaveAfterTheFirst) {
    Setting failing("Failing", true);
    unit.AddSaveObject(&one);
    unit.AddSaveObject(&failing);
    unit.AddSaveObject(&two);
    db_testing::Written<DbTextStream> text;
    EXPECT_THROW(unit.SaveDbObjects(text.writer), ExceptionRuntimeError);
    EXPECT_NE(Text(text.writer).find("One"), std::string::npos);
    EXPECT_EQ(Text(text.writer).find("Two"), std::string::npos);
}

TEST_P(SubApplicationTest, AReportAsksTheOwnerFirst) {
    Setting copy("Copy");
    // Unlike One and Two, Copy is given no DbOwner here, and the test expects its refresh to go
    // out as a message.
    manager.Register(&copy, false);
    // The module answers with its values; the recording platform has none.
    if (platform.OverPeer())
        platform.Peer().SetBody("Unit\xA7" "Copy", {0x09});
    else
        manager.SetAnswerWait(0);
    unit.AddReportObject(&copy);
    db_testing::Written<DbTextStream> text;
    unit.GenerateReport(text.writer);
    const std::vector<std::string> sent = platform.Take();
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent[0], "C9 55 6E 69 74 A7 43 6F 70 79 00");
    EXPECT_NE(Text(text.writer).find("Copy"), std::string::npos);
    if (platform.OverPeer()) {
        // The 0x09 set as the peer's body must arrive before Copy is serialized, or the text would
        // not hold 9.
        EXPECT_NE(Text(text.writer).find("<Value>9</Value>"), std::string::npos) << "the module's value reported";
    }
    // Copy is local to this test and is destroyed before the fixture's manager, so it must be
    // unregistered here.
    manager.Unregister(&copy);
}

}  // namespace
