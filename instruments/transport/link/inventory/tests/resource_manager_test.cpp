/*
 * Exercises the resource manager of a started inventory application with its real tables and a
 * recording power client. Publishing an inventory makes the manager evaluate again which resources
 * are supported; reserving and freeing a functionality then moves the counts and owners of the
 * resources beneath it, and where current is drawn, reaches the power client. The tests read the
 * result from three sides: the resources, the recorded power calls and the number of
 * notifications. The application must be started before the manager exists, and outside demo mode
 * an inventory must be published before more than the patterns can be reserved.
 */
#include <gtest/gtest.h>

#include "instruments/transport/runtime/observer.h"
#include "instruments/transport/link/inventory/functionality_item.h"
#include "instruments/transport/link/inventory/processor_mod_inv_resource_manager.h"
#include "instruments/transport/link/inventory/resource_item.h"
#include "instruments/transport/link/inventory/tests/inventory_application.h"
#include "platform/win/debug_output.h"

namespace {

using inventory_testing::FullInventory;
using inventory_testing::InventoryApplication;
using Answer = inventory_testing::RecordingVelmWrapper::Answer;
using Call = inventory_testing::RecordingVelmWrapper::Call;

// Upper bound for loops over functionality ids. The ids have gaps, 56 being one, so the loops skip
// those for which GetFunctionality gives null.
constexpr std::uint32_t kLastFunctionality = 111;
// Each of these takes the shared resource 98 once, so holding all eight brings its count to 8.
constexpr std::uint32_t kBoardPowerFunctionalities[] = {2, 3, 4, 5, 8, 9, 10, 11};
// Also the last id that TotalCount visits; a resource with a higher id would not be counted there.
constexpr std::uint32_t kBoardPower = 98;

class Notifications : public Observer {
public:
    // Counts calls whatever their arguments. The tests rely on publishing and refused reservations
    // adding nothing, while a granted reservation or a free of a known functionality adds one.
    void Update(Subject*, Argument*) override { ++count; }
    int count = 0;
};

// The application started, its inventory published unless told otherwise,
// and an observer of the manager.
class ResourcesTest : public ::testing::Test {
protected:
    // Demo mode is set while the application is being constructed, ahead of Start, so a test that
    // needs it uses a derived fixture instead of switching it in its body.
    explicit ResourcesTest(bool demo = false) : application(false, demo) {}
    void SetUp() override {
        application.Start();
        manager = application.host->GetResourceManager();
        ASSERT_NE(manager, nullptr);
        manager->Register(&told, 0xFF);
    }
    void TearDown() override {
        // Asks the host, because the fixture's own pointer keeps its old address after a test has
        // stopped the application. Otherwise the observer has to leave here: told is destroyed
        // before the application.
        if (application.host->GetResourceManager()) manager->Unregister(&told);
    }
    // For ids known to be in the table only, since the pointer is dereferenced without a check.
    ResourceItem& Resource(std::uint32_t id) { return *manager->GetResource(id); }
    // Sums the reservations over all owners, passing over ids without a resource. Zero shows that
    // a test case left nothing taken.
    std::uint32_t TotalCount() const {
        std::uint32_t total = 0;
        for (std::uint32_t id = 0; id <= kBoardPower; ++id)
            if (const ResourceItem* item = manager->GetResource(id)) total += item->GetCount();
        return total;
    }

    InventoryApplication application;
    ProcessorModInvResourceManager* manager = nullptr;
    Notifications told;
};

class DemoResourcesTest : public ResourcesTest {
protected:
    DemoResourcesTest() : ResourcesTest(true) {}
};


}  // namespace

TEST_F(ResourcesTest, TheTablesHold75ResourcesAnd104Functionalities) {
    // Both sizes are exact, so adding or removing a table row means changing them here.
    EXPECT_EQ(manager->GetResourceCount(), 75u);
    EXPECT_EQ(manager->GetFunctionalityCount(), 104u);
    EXPECT_EQ(Resource(36).GetName(), "HOP_SDH_ENGINE_1_RX");
    EXPECT_EQ(manager->GetFunctionality(32)->GetName(), "AU4_LAYER_RX");
    EXPECT_EQ(manager->GetFunctionality(1)->GetName(), "BANTAM_1_CONNECTOR_1_TX");
}

TEST_F(ResourcesTest, BeforeTheFirstNotificationOnlyThePatternsAreAvailable) {
    for (std::uint32_t id = 0; id <= kLastFunctionality; ++id) {
        if (!manager->GetFunctionality(id)) continue;
        // Ids 100 to 109 need no inventory. Id 110 has no rules either, yet it becomes available
        // only with the first notification, which the end of the test shows.
        const bool pattern = id >= 100 && id <= 109;
        EXPECT_EQ(manager->IsFunctionalityAvailable(id, 0), pattern) << id;
        EXPECT_EQ(manager->IsFunctionalitySupported(id), pattern) << id;
    }
    application.Publish(FullInventory());
    EXPECT_TRUE(manager->IsFunctionalityAvailable(32, 0));
    EXPECT_TRUE(manager->IsFunctionalityAvailable(110, 0)) << "an option without rules";
}

TEST_F(DemoResourcesTest, InDemoModeEveryResourceIsSupported) {
    for (std::uint32_t id = 0; id <= kLastFunctionality; ++id)
        if (manager->GetFunctionality(id)) {
            EXPECT_TRUE(manager->IsFunctionalitySupported(id)) << id;
        }
    // An inventory with no boards and no memory, which would fail the rules outside demo mode.
    application.Publish({{}, false});
    for (std::uint32_t id = 0; id <= kLastFunctionality; ++id)
        if (manager->GetFunctionality(id)) {
            EXPECT_TRUE(manager->IsFunctionalityAvailable(id, 0)) << id;
        }
}

TEST_F(ResourcesTest, RulesDecideSupportAtEachNotification) {
    application.Publish(FullInventory());
    EXPECT_FALSE(Resource(48).IsSupported()) << "no Grevolt board";
    EXPECT_TRUE(manager->IsFunctionalitySupported(90)) << "GFP with the memory extension";
    // The same boards without memory: 90 loses its support while 20, which depends on the boards,
    // keeps it.
    application.Publish({FullInventory().boards, false});
    EXPECT_FALSE(manager->IsFunctionalitySupported(90));
    EXPECT_TRUE(manager->IsFunctionalitySupported(20));
    ASSERT_TRUE(manager->ReserveFunctionality(20, 0));
    // Dunlark falls below 1.0 and Carrowen is gone. Support for 20 is withdrawn, but the
    // reservation made just before stays in the count of resource 34.
    application.Publish({{SoftwarePackageContainer("Dunlark", "0.9")}, true});
    EXPECT_FALSE(manager->IsFunctionalitySupported(20));
    EXPECT_EQ(Resource(34).GetCount(), 1u) << "a reservation survives the evaluation";
    EXPECT_FALSE(manager->IsFunctionalitySupported(0)) << "Bantam 1 needs Carrowen";
}

TEST_F(ResourcesTest, AnAuLayerTakesTheHopEngine21TimesForOneOwner) {
    application.Publish(FullInventory());
    for (int time = 0; time < 21; ++time) {
        ASSERT_TRUE(manager->ReserveFunctionality(32, 0)) << time;
        // Owner 1 is refused from the first round on, long before the count reaches its limit:
        // sharing is for the same owner only.
        EXPECT_FALSE(manager->IsFunctionalityAvailable(32, 1));
        EXPECT_FALSE(manager->ReserveFunctionality(32, 1));
    }
    EXPECT_FALSE(manager->ReserveFunctionality(32, 0)) << "the 22nd";
    EXPECT_EQ(Resource(36).GetCount(), 21u);
    // The 21 grants alone are told; the 21 refusals to owner 1 and the refused 22nd reservation
    // are not.
    EXPECT_EQ(told.count, 21);
}

// One thing taken by owner 0, then a probe functionality asked for by owner. Resources and
// functionalities are numbered separately, so the flag decides which table taken refers to.
struct TakenCase {
    const char* what;
    bool resource;  // else a functionality
    std::uint32_t taken;
    std::uint32_t probe;
    std::uint32_t owner;
    bool available;
};

TEST_F(ResourcesTest, ConflictsAndParentsOfWhatIsTaken) {
    // In the last case the parent is not taken, and a free resource reports owner 0. Owner 7
    // therefore does not match it and is refused, although nobody holds the engine.
    const TakenCase cases[] = {
        {"SONET receive engine excludes STM-16 receive", false, 64, 20, 0, false},
        {"SONET receive engine leaves AU-4 receive", false, 64, 32, 0, true},
        {"SDH receive engine excludes STS-3E receive", false, 26, 64, 0, false},
        {"SDH receive engine leaves the TU layers", false, 26, 40, 0, true},
        {"OC-12 transmit cage excludes OC-3 transmit", true, 61, 63, 0, false},
        {"OC-12 transmit cage excludes OC-48 transmit", true, 61, 59, 0, false},
        {"OC-12 receive cage leaves OC-3 transmit", true, 60, 63, 0, true},
        {"DS1 receive engine excludes E1 receive", false, 88, 54, 0, false},
        {"DS1 receive engine leaves E1 transmit", false, 88, 55, 0, true},
        {"a SONET engine of owner 0 refuses its HOP engine to owner 1", false, 64, 68, 1, false},
        {"a SONET engine of owner 0 gives its HOP engine to owner 0", false, 64, 68, 0, true},
        {"a free parent gives its child to owner 0 only", false, 12, 68, 7, false},
    };
    for (const TakenCase& c : cases) {
        application.Publish(FullInventory());
        // A cage is reserved directly on its resource, so the case tests that one resource and not
        // others a functionality might bring along.
        const bool taken = c.resource ? Resource(c.taken).Reserve(0) : manager->ReserveFunctionality(c.taken, 0);
        ASSERT_TRUE(taken) << c.what;
        EXPECT_EQ(manager->IsFunctionalityAvailable(c.probe, c.owner), c.available) << c.what;
        // The reservation has to agree with the availability answer just given. If it is granted
        // it must be freed again, or the total below would not return to zero.
        EXPECT_EQ(manager->ReserveFunctionality(c.probe, c.owner), c.available) << c.what;
        if (c.available) manager->FreeFunctionality(c.probe, c.owner);
        if (c.resource)
            Resource(c.taken).Free(0);
        else
            manager->FreeFunctionality(c.taken, 0);
        EXPECT_EQ(TotalCount(), 0u) << c.what;
    }
}

TEST_F(ResourcesTest, TheBoardPowerIsGrantedOnTheFirstAndGivenBackAtTheLastFree) {
    application.Publish(FullInventory());
    for (std::uint32_t id : kBoardPowerFunctionalities) ASSERT_TRUE(manager->ReserveFunctionality(id, 0)) << id;
    EXPECT_EQ(Resource(kBoardPower).GetCount(), 8u);
    // Eight reservations lead to one grant, made when the count leaves 0. The trial calls are
    // recorded under another name and do not show up in this list.
    const Call grant{"ReservePower", {400, 0, 100, 0}};
    EXPECT_EQ(application.power.Calls("ReservePower"), std::vector<Call>{grant});
    EXPECT_EQ(application.power.GetReserved(0), 400);
    for (std::uint32_t id : kBoardPowerFunctionalities) {
        // Checked before each free, so the eighth pass proves that seven frees released nothing.
        // The release follows the eighth, and the notifications come to 8 + 8 = 16.
        EXPECT_TRUE(application.power.Calls("ReleasePower").empty()) << id;
        manager->FreeFunctionality(id, 0);
    }
    EXPECT_EQ(application.power.Calls("ReleasePower"), (std::vector<Call>{{"ReleasePower", {400, 0, 100, 0}}}));
    EXPECT_EQ(application.power.GetReserved(0), 0);
    EXPECT_EQ(told.count, 16);
}

TEST_F(ResourcesTest, ARefusedOrFailingPowerClientTakesNothing) {
    application.Publish(FullInventory());
    // The trial answers CanReservePower and reserve answers ReservePower, so each of the two steps
    // is once refused and once made to throw.
    const struct {
        Answer trial, reserve;
    } answers[] = {{Answer::Refuse, Answer::Grant}, {Answer::Grant, Answer::Refuse}, {Answer::ComError, Answer::Grant},
                   {Answer::Grant, Answer::ComError}};
    for (const auto& answer : answers) {
        application.power.trial = answer.trial;
        application.power.reserve = answer.reserve;
        quor::win::clear_trace();
        EXPECT_FALSE(manager->ReserveFunctionality(2, 0));
        // Functionality 2 takes resource 88 before the board power, so a failure at the power step
        // has to undo a reservation already made.
        EXPECT_EQ(Resource(88).GetCount(), 0u) << "the Bantam connector taken first is given back";
        EXPECT_EQ(Resource(88).GetOwner(), 0u);
        EXPECT_EQ(Resource(kBoardPower).GetCount(), 0u);
        EXPECT_EQ(application.power.GetReserved(0), 0);
        if (answer.trial == Answer::ComError || answer.reserve == Answer::ComError) {
            // The thrown E_FAIL does not leave ReserveFunctionality: it becomes a false result and
            // a trace with the code 0x80004005.
            EXPECT_TRUE(quor::win::wait_for_trace("refused by the power client (0x80004005)", 0));
        }
    }
    EXPECT_EQ(told.count, 0);
    application.power.trial = application.power.reserve = Answer::Grant;
    // With the client granting again the same call succeeds, so the four failures left nothing
    // behind that blocks it.
    EXPECT_TRUE(manager->ReserveFunctionality(2, 0));
}

TEST_F(ResourcesTest, UnknownIdsAndWrongOwnersOnlyTrace) {
    application.Publish(FullInventory());
    quor::win::clear_trace();
    // There is no functionality 56, though a resource 56 exists. Each call traces under its own
    // name, and none of them notifies.
    EXPECT_FALSE(manager->IsFunctionalitySupported(56));
    EXPECT_FALSE(manager->IsFunctionalityAvailable(56, 0));
    EXPECT_FALSE(manager->ReserveFunctionality(56, 0));
    manager->FreeFunctionality(56, 0);
    for (const char* operation : {"IsFunctionalitySupported", "IsFunctionalityAvailable", "ReserveFunctionality",
                                  "FreeFunctionality"})
        EXPECT_TRUE(quor::win::wait_for_trace(std::string("ProcessorModInvResourceManager::") + operation +
                                                  "(): functionalityId 56 not found!",
                                              0))
            << operation;
    EXPECT_EQ(told.count, 0);

    ASSERT_TRUE(manager->ReserveFunctionality(26, 3));
    EXPECT_EQ(told.count, 1);
    quor::win::clear_trace();
    // Owner 3 holds it, so a free by owner 4 is ignored and the count stays 1. The observers are
    // told all the same, which makes the next count 2.
    manager->FreeFunctionality(26, 4);
    EXPECT_TRUE(quor::win::wait_for_trace("ResourceItem::Free illegal function call command ignore", 0));
    EXPECT_EQ(Resource(34).GetCount(), 1u);
    EXPECT_EQ(told.count, 2) << "a free always tells";
    manager->FreeFunctionality(26, 3);
    EXPECT_EQ(Resource(34).GetCount(), 0u);
    EXPECT_EQ(Resource(34).GetOwner(), 0u);
    EXPECT_EQ(told.count, 3);
}

TEST_F(ResourcesTest, TheMultiRateCageDrawsMoreWithTheMemoryExtensionWhileFree) {
    EXPECT_EQ(Resource(56).GetPowerRequirement(), nullptr) << "nothing before the first notification";
    // Fetches the requirement anew on each call, since it is null before the first notification
    // and can change with a later one.
    const auto rx12V = [&] { return Resource(56).GetPowerRequirement()->railPlus12V; };
    application.Publish(FullInventory());
    EXPECT_EQ(rx12V(), 650u);
    EXPECT_EQ(Resource(56).GetPowerRequirement()->rail3V3, 650u);
    application.Publish({FullInventory().boards, false});
    EXPECT_EQ(rx12V(), 200u);
    EXPECT_EQ(Resource(56).GetPowerRequirement()->rail3V3, 550u);
    ASSERT_TRUE(manager->ReserveFunctionality(12, 0));
    // The first and third currents are those of rail3V3 and railPlus12V, here 550 and 200 without
    // memory.
    EXPECT_EQ(application.power.Calls("ReservePower"), (std::vector<Call>{{"ReservePower", {550, 0, 200, 0}}}));
    application.Publish(FullInventory());
    // The figure is frozen while the cage is taken, so the release gives back the 550 and 200 that
    // were reserved, not the 650 and 650 that now apply. The higher figures come with the next
    // notification after the free.
    EXPECT_EQ(rx12V(), 200u) << "kept while taken";
    manager->FreeFunctionality(12, 0);
    EXPECT_EQ(application.power.Calls("ReleasePower"), (std::vector<Call>{{"ReleasePower", {550, 0, 200, 0}}}));
    application.Publish(FullInventory());
    EXPECT_EQ(rx12V(), 650u);
}

TEST_F(ResourcesTest, ShutdownGivesBackTheCurrentOfWhatIsStillTaken) {
    application.Publish(FullInventory());
    ASSERT_TRUE(manager->ReserveFunctionality(8, 0));
    // The observer leaves first, because Stop takes the manager away; TearDown then finds none at
    // the host and skips its own Unregister.
    manager->Unregister(&told);
    application.Stop();
    // No functionality was freed here, so this release, equal to what was granted, comes from the
    // shutdown itself.
    EXPECT_EQ(application.power.Calls("ReleasePower"), (std::vector<Call>{{"ReleasePower", {400, 0, 100, 0}}}));
    EXPECT_EQ(application.power.GetReserved(0), 0);
}
