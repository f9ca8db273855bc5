// The relation rows of a description: the hooks of each event, told what
// the test tree related the layer to, idle while the test loads from a
// file where flagged, after the base's own step unless they replace it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "instruments/transport/test_case/state/tests/controller_fixture.h"
#include "instruments/transport/layers/common/tests/sample_layer.h"
#include "instruments/transport/test_case/db_test_state.h"

namespace {

// The defaulted equality lets a whole log be compared at once, so a missing, extra or reordered
// event fails the test. The other application is compared by address.
struct Told {
    LayerRelationKind kind;
    const ApfTestApplication* other;
    std::uint8_t child_mapping;
    bool operator==(const Told&) const = default;
};
// Global because the hooks are plain functions with no fixture to write to. It outlives a test, so
// the fixture's constructor empties it.
std::vector<Told> g_told;
void Record(const LayerRelationEvent& event) { g_told.push_back({event.kind, event.other, event.child_mapping}); }

using K = LayerRelationKind;
// Only the two rows that add something are idle while loading; their removing counterparts still
// run then. ParentSet alone replaces the base's step.
inline constexpr LayerRelation kRelations[] = {
    {.kind = K::ChildAdded, .hook = Record, .idle_while_loading = true},
    {.kind = K::ChildRemoved, .hook = Record},
    {.kind = K::ParentSet, .hook = Record, .replaces_base = true},
    {.kind = K::VcgMemberAttached, .hook = Record, .idle_while_loading = true},
    {.kind = K::VcgMemberDetached, .hook = Record},
    {.kind = K::CoupledTwin, .hook = Record},
};
inline constexpr LayerDescription kRelated{sample::kTxParts, {}, nullptr, {}, kRelations};
static_assert(CheckLayerParts(kRelated));
inline constexpr LayerRelation kNoHook[] = {{.kind = K::ChildAdded, .hook = nullptr}};
static_assert(!CheckLayerParts({sample::kTxParts, {}, nullptr, {}, kNoHook}), "a relation without its hook");

// A test whose state a test can set.
class StatedHandler : public app_testing::RecordingHandler {
public:
    // The override is const but hands out a pointer through which the state can be changed, hence
    // the mutable member.
    DbTestState* GetTestState() const override { return &state; }
    mutable DbTestState state{DbObjectIdentifier("TestCaseHandler", "TestState")};
};

class LayerRelationsTest : public ControllerTest {
protected:
    // The two layers are of different classes, so the loop casts both to their common base. Only
    // `layer` joins the test; `other` is just the one it gets related to.
    LayerRelationsTest() {
        g_told.clear();
        for (ApfTestApplication* each : {static_cast<ApfTestApplication*>(&layer), static_cast<ApfTestApplication*>(&other)}) {
            each->SetMainApp(&application);
            each->CreateDbObjects();
            each->CreateControllers();
            each->GetAppParam()->RegisterOwner(&owner);
        }
        // A Mapping other than zero, so that a removal, which reports it, can be told from the
        // events that report 0.
        other.GetAppParam()->SetMapping(45);
        layer.JoinTestStructure(&stated);
    }
    ~LayerRelationsTest() override {
        // The layer leaves the test before anything is torn down, then controllers go before the
        // objects, the reverse of the constructor.
        layer.LeaveTestStructure();
        for (ApfTestApplication* each : {static_cast<ApfTestApplication*>(&layer), static_cast<ApfTestApplication*>(&other)}) {
            each->DestroyControllers();
            each->DestroyDbObjects();
        }
    }
    void Load(bool loading) { stated.state.TestState().Set(loading ? TestStateLoadingFromFile : TestStateTestTree); }

    // Declared before the layers and so destroyed after them: the handler outlives the layer that
    // joined it.
    StatedHandler stated;
    ApfLayerApplication<ApfTestApplication> layer{ApfIdentifier("SmplRelTx", 205), kRelated};
    ApfLayerApplication<ApfTestApplicationRx> other{ApfIdentifier("SmplRelRx", 206)};
};

TEST_F(LayerRelationsTest, EachEventTellsItsHooksWhomAfterTheBasesStep) {
    layer.AddChildApplication(&other);
    EXPECT_EQ(layer.GetChildApplications(), (std::vector<ApfTestApplication*>{&other}));
    // Changed between adding and removing, so the expected 48 shows that the Mapping is read at
    // the removal and not remembered as 45 from the adding.
    other.GetAppParam()->SetMapping(48);
    layer.RemoveChildApplication(&other);
    EXPECT_TRUE(layer.GetChildApplications().empty());
    layer.AttachVcgMember(&other);
    layer.DetachVcgMember(&other);
    layer.SetCoupledApplication(&other);
    EXPECT_EQ(layer.GetCoupledApplication(), &other);
    // Clearing the twin raises the same kind of event as setting it, with a null other.
    layer.ClearCoupledApplication();
    EXPECT_EQ(g_told, (std::vector<Told>{{K::ChildAdded, &other, 0},
                                         {K::ChildRemoved, &other, 48},
                                         {K::VcgMemberAttached, &other, 0},
                                         {K::VcgMemberDetached, &other, 0},
                                         {K::CoupledTwin, &other, 0},
                                         {K::CoupledTwin, nullptr, 0}}))
        << "the removed child's Mapping as it was";
}

TEST_F(LayerRelationsTest, ARowThatReplacesTheBaseLeavesItsStepOut) {
    layer.SetParentApplication(&other);
    layer.ClearParentApplication();
    EXPECT_EQ(layer.GetParentApplication(), nullptr);
    // Setting and clearing the parent share one kind too; a hook tells them apart by the null.
    EXPECT_EQ(g_told, (std::vector<Told>{{K::ParentSet, &other, 0}, {K::ParentSet, nullptr, 0}}));
}

TEST_F(LayerRelationsTest, WhileTheTestLoadsFromAFileTheFlaggedRowsDoNothing) {
    Load(true);
    layer.AddChildApplication(&other);
    layer.AttachVcgMember(&other);
    layer.RemoveChildApplication(&other);
    // Of the three calls made while loading, only the removal is logged, with the 45 from the
    // constructor.
    EXPECT_EQ(g_told, (std::vector<Told>{{K::ChildRemoved, &other, 45}})) << "the unflagged row still runs";
    EXPECT_TRUE(layer.GetChildApplications().empty()) << "the base's step ran both ways";
    Load(false);
    // The loading state is looked at when the event happens, so the same row that was idle above
    // now runs without the layer being made again.
    layer.AddChildApplication(&other);
    EXPECT_EQ(g_told.back(), (Told{K::ChildAdded, &other, 0}));
}

}  // namespace
