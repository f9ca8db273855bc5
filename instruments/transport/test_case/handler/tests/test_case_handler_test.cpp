/*
 * Tests the test case handler through its records, and checks the leaf and branch tables on their
 * own. The fixture puts three counting applications and a recording handler in one factory, then
 * creates the handler's records and after them its controllers. A test writes a structure or a
 * start into a record; the handler reacts, and the test reads the result from the active
 * applications, from the links between them or from the log they share. Teardown runs the other
 * way round, controllers before records.
 */
#include "instruments/transport/test_case/handler/test_case_handler.h"

#include <gtest/gtest.h>

#include "instruments/transport/database/db_access_lock.h"
#include "instruments/transport/database/db_owner.h"
#include "instruments/transport/runtime/apf_identifier_list.h"
#include "instruments/transport/application/apf_sub_app_factory.h"
#include "instruments/transport/test_case/db_test_config.h"
#include "instruments/transport/test_case/db_test_inject.h"
#include "instruments/transport/test_case/db_test_leaf_branch_structure.h"
#include "instruments/transport/test_case/db_test_statistics.h"
#include "instruments/transport/test_case/db_test_structure.h"
#include "instruments/transport/test_case/handler/processor_tch_test_structure.h"
#include "instruments/transport/test_case/handler/tests/recording_handler.h"

namespace {

using app_testing::DatabaseApplication;
using app_testing::RecordingHandler;
using Element = DbTestStructureContainer::TestStructElement;

// A test application that counts the requests the injection processor
// passes on, in the order they reach any of them.
class CountingApplication : public ApfTestApplication {
public:
    // The log belongs to the fixture and is held by reference, so it must outlive the application.
    // With one vector for all three, the entries show the order between applications and not just
    // the calls to each.
    CountingApplication(const char* name, std::uint32_t number, std::vector<std::string>& log)
        : ApfTestApplication(ApfIdentifier(name, number)), log_(log) {}
    void StartTest() override { log_.push_back("start " + GetIdentifier().GetName()); }
    void StopTest() override { log_.push_back("stop " + GetIdentifier().GetName()); }

private:
    std::vector<std::string>& log_;
};

class HandlerFactory : public ApfSubAppFactory {
public:
    HandlerFactory(ApfApplication* application, ApfIdentifierList* identifiers)
        : ApfSubAppFactory(application, identifiers) {}
    void CreateSubApplications() override {}
};

// The handler and three test applications A, B, C (numbers 1 to 3) in a
// factory of an application over the recording platform.
class HandlerApplication : public DatabaseApplication {
public:
    // The member initialisers have run before this body, so the factory, the identifier list and
    // the handler exist when the base's pointers are set to them. The records must be created
    // before the owner can register with them, and the controllers come last.
    HandlerApplication() {
        sub_app_factory_ = &factory;
        identifier_list_ = &identifiers;
        for (const char* name : {"A", "B", "C"}) {
            // Derives the number from the letter: 'A' gives 1 and 'C' gives 'C' - 'A' + 1 = 3. The
            // structure elements in the tests refer to the applications by these numbers.
            const auto number = static_cast<std::uint32_t>(name[0] - 'A' + 1);
            identifiers.Add(ApfIdentifier(name, number));
            factory.Add(new CountingApplication(name, number, log));
        }
        factory.Add(handler);
        handler->CreateDbObjects();
        handler->GetStructure()->RegisterOwner(&owner);
        handler->GetInjection()->RegisterOwner(&owner);
        handler->CreateControllers();
    }
    // Controllers work on the records, so they go first.
    ~HandlerApplication() override {
        handler->DestroyControllers();
        handler->DestroyDbObjects();
    }
    // Looks up by name with number 0, although B, for one, was added with 2; the tests rely on the
    // name being enough. The result is dereferenced and cast unchecked, so only A, B and C may be
    // asked for: the handler sits in the same factory and is no ApfTestApplication.
    ApfTestApplication& App(const char* name) {
        return static_cast<ApfTestApplication&>(*factory.Find(ApfIdentifier(name, 0)));
    }
    // Under the key, as the tree writes it: the applications join and leave.
    void SetStructure(const std::vector<Element>& elements) {
        // The key is held to the end of the function, so the replacement and its Update happen
        // under one lock.
        DbAccessKey key(handler->GetStructure());
        DbTestStructureContainer& structure = handler->GetStructure()->GetTestStructureValue();
        // Emptied first, so the elements passed are the whole structure and not an addition to it.
        // An application left out of the list has thereby departed.
        structure = DbTestStructureContainer();
        for (const Element& element : elements) structure.Add(element);
        handler->GetStructure()->Update();
    }
    // Keeps the order of the container and its repeated keys, so a comparison covers the order as
    // well as the membership.
    std::vector<std::pair<std::uint16_t, std::string>> Active() {
        std::vector<std::pair<std::uint16_t, std::string>> active;
        for (const auto& [key, application] : handler->GetActiveTestApps().GetEntries())
            active.emplace_back(key, application->GetIdentifier().GetName());
        return active;
    }

    // Declaration order matters here: the factory takes the address of identifiers, and the
    // applications made in the constructor refer to log. Members are destroyed in reverse, so both
    // outlive the factory.
    std::vector<std::string> log;
    ApfIdentifierList identifiers;
    HandlerFactory factory{this, &identifiers};
    RecordingHandler* handler = new RecordingHandler;
    DbOwner owner;
};

TEST(TestCaseHandler, CreatesItsRecordsWithTheirRegistrationFlags) {
    HandlerApplication application;
    RecordingHandler& handler = *application.handler;
    // Read from the manager, so the rows that use it expect a record to follow the manager's state
    // instead of having one of its own.
    const std::uint32_t initial = application.manager.GetInitialState();
    const struct {
        const char* name;
        DbObject* record;
        std::uint32_t state;
    } rows[] = {
        {"AppParam", handler.GetTchAppParam(), ObjectStateEditable},
        {"Configuration", handler.GetConfiguration(), initial},
        {"Injection", handler.GetInjection(), initial},
        {"Statistic", handler.GetStatistic(), ObjectStateReadOnly},
        {"Structure", handler.GetStructure(), ObjectStateUnsupported},
        {"LeafBranchStructure", handler.GetLeafBranchStructure(), initial},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(application.manager.Find(DbObjectIdentifier("TestCaseHandler", row.name)), row.record) << row.name;
        EXPECT_EQ(row.record->GetState(), row.state) << row.name;
    }
    // The list of saved objects is compared whole and in order; of the report objects only the
    // last is checked.
    EXPECT_EQ(handler.GetSaveObjects(), (std::vector<DbObject*>{handler.GetConfiguration(), handler.GetInjection()}));
    EXPECT_EQ(handler.GetReportObjects().back(), handler.GetStatistic());
}

TEST(TestCaseHandler, JoinsTheStructureOnceAndLetsDepartedApplicationsGo) {
    HandlerApplication application;
    // In each element the first value is the position, the second the parent's position, the third
    // the position coupled to and the last the application's number; 0xFFFF stands for none. The
    // expected keys are the position less one: A gets 0 and B gets 1. C at position 3 is coupled
    // to position 2 and so shares B's key 1.
    const std::vector<Element> all{{1, 0xFFFF, 0xFFFF, 1}, {2, 1, 0xFFFF, 2}, {3, 0xFFFF, 2, 3}};
    application.SetStructure(all);
    ApfTestApplication& a = application.App("A");
    ApfTestApplication& b = application.App("B");
    ApfTestApplication& c = application.App("C");
    EXPECT_EQ(application.Active(),
              (std::vector<std::pair<std::uint16_t, std::string>>{{0, "A"}, {1, "B"}, {1, "C"}}));
    EXPECT_EQ(b.GetParentApplication(), &a);
    EXPECT_EQ(a.GetChildApplications(), std::vector<ApfTestApplication*>{&b});
    EXPECT_EQ(c.GetCoupledApplication(), &b);
    for (ApfTestApplication* joined : {&a, &b, &c}) EXPECT_TRUE(joined->IsJoined());

    application.SetStructure(all);
    EXPECT_EQ(application.Active().size(), 3u) << "nobody joins twice";

    // B is left out and C moves up to position 2. Both ends of the link between A and B must be
    // cleared, while C stays active under key 1.
    application.SetStructure({{1, 0xFFFF, 0xFFFF, 1}, {2, 0xFFFF, 2, 3}});
    EXPECT_FALSE(b.IsJoined());
    EXPECT_EQ(b.GetParentApplication(), nullptr);
    EXPECT_TRUE(a.GetChildApplications().empty());
    EXPECT_EQ(application.Active(), (std::vector<std::pair<std::uint16_t, std::string>>{{0, "A"}, {1, "C"}}));

    application.SetStructure(all);
    EXPECT_TRUE(b.IsJoined()) << "a departed application joins again";
    EXPECT_EQ(application.Active().size(), 3u);
}

TEST(TestCaseHandler, StartReachesTheActiveApplicationsInKeyOrderAndAPlainUpdateNone) {
    HandlerApplication application;
    // The numbers run against the positions: C is first and A last. The expected order C, B, A can
    // therefore come only from the keys, not from the numbers or from the order in which the
    // factory was filled.
    application.SetStructure({{1, 0xFFFF, 0xFFFF, 3}, {2, 1, 0xFFFF, 2}, {3, 0xFFFF, 0xFFFF, 1}});
    DbTestInject& injection = *application.handler->GetInjection();
    injection.Update();
    EXPECT_TRUE(application.log.empty());
    injection.Start();
    EXPECT_EQ(application.log, (std::vector<std::string>{"start C", "start B", "start A"}));
    // Emptied so that the next comparison sees the stop calls alone.
    application.log.clear();
    injection.Stop();
    EXPECT_EQ(application.log, (std::vector<std::string>{"stop C", "stop B", "stop A"}));
}

TEST(DbTestLeafBranchStructure, KeepsTheFirstEntryAndTable) {
    DbTestLeafBranchStructure tables(DbObjectIdentifier("TestCaseHandler", "LeafBranchStructure"));
    tables.AddFirstMapEntry(1, "one");
    // A second entry under a number already present is dropped, so "uno" must not replace "one".
    tables.AddFirstMapEntry(1, "uno");
    tables.AddSecondMapEntry(2, "two");
    tables.StoreFirstMap("first");
    // Empties the working map before it is stored again under the same name. If the second store
    // replaced the first, the table found below would lack entry 1.
    tables.RemoveFirstMapEntry(1);
    tables.StoreFirstMap("first");
    tables.StoreSecondMap("second");
    // Stops the test here on null, since the next line dereferences the result.
    ASSERT_NE(tables.FindStoredMap("first"), nullptr);
    EXPECT_EQ(*tables.FindStoredMap("first"), (DbTestLeafBranchStructure::Map{{1, "one"}}));
    EXPECT_EQ(*tables.FindStoredMap("second"), (DbTestLeafBranchStructure::Map{{2, "two"}}));
    tables.RemoveStoredMaps("first");
    EXPECT_EQ(tables.FindStoredMap("first"), nullptr);
    EXPECT_EQ(tables.FindStoredMap("never"), nullptr);
}

}  // namespace
