// What a description carries beside its records: COM objects a maker may
// fail to make, several applications over one description, and the kinds
// of rules the later layers write beside their data (a value-keyed table,
// a relation to another application's record).
#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "instruments/transport/test_case/state/tests/controller_fixture.h"
#include "instruments/transport/test_case/state/tests/state_codes.h"
#include "instruments/transport/object_model/com_base_object.h"
#include "instruments/transport/object_model/com_interface_manager.h"
#include "instruments/transport/layers/common/layer_record.h"
#include "instruments/transport/layers/common/tests/sample_layer.h"
#include "instruments/transport/test_case/db_test_state.h"
#include "platform/win/debug_output.h"

namespace {

inline constexpr CLSID CLSID_ComSampleStatistic = "{5B0E2C61-7A43-4C1D-9E2B-3F6A1D0C8E41}"_guid;
class ComSampleStatistic
    : public quor::transport::ComBaseObject<ComSampleStatistic, CLSID_ComSampleStatistic, IBaseObject> {};

// A maker that cannot make its object.
LayerComObject NoComObject(DbObject&) { return {}; }

// Both parts have a record and neither has a controller; they differ in their COM maker, so
// finding Statistic but not Injection shows that one failed maker does not stop the next part.
inline constexpr LayerPart kComParts[] = {
    {"Injection", LayerRole::Injection, MakeLayerRecord<sample::Injection>, {}, nullptr, NoComObject},
    {"Statistic", LayerRole::Statistic, MakeLayerRecord<sample::Statistic>, {}, nullptr,
     MakeLayerComOf<ComSampleStatistic>},
};
inline constexpr LayerDescription kComLayer{kComParts};

// Tells what the layer gave its composite part.
struct SeenByComposite {
    // 99 matches neither receiver instance the test uses (0 and 1), so a composite that was never
    // given its context fails the comparison.
    std::uint32_t second_receiver = 99;
    DbObject* configuration = nullptr;
};
SeenByComposite g_seen;
class RecordingComposite : public LayerComposite {
public:
    const std::vector<DbBaseStatistic*>& GetDbObjects() const override { return none_; }
    // Copies what the test needs out of the context, which is borrowed for this call. The
    // configuration stays a plain pointer into the layer's records, so a test has to compare it
    // before Stop deletes them.
    void CreateControllers(const LayerComContext& context) override {
        g_seen = {context.second_receiver, context.configuration};
    }

private:
    std::vector<DbBaseStatistic*> none_;
};
std::unique_ptr<LayerComposite> MakeRecording(const std::string&, DbManager&) {
    return std::make_unique<RecordingComposite>();
}
inline constexpr LayerDescription kReceiver{sample::kRxParts, {}, MakeRecording};

// Each step of an operation, in the order the layer took it: a part's
// index, "C" for the composite, "B+" or "B-" when a part's step found the
// base application joined or not.
std::string g_steps;
// Attach, Detach and Reset append the same text, so g_steps tells which part was reached and when,
// not by which call; the test clears it before each operation to keep them apart. The base is
// asked at the moment of the step, so part 0 writes 0B- on joining and 0B+ on leaving.
template <int Part>
class RecordingControl final : public LayerControl {
public:
    explicit RecordingControl(const ApfTestApplication& layer) : layer_(layer) {}
    void Attach(TestCaseHandler*) override { Step(); }
    void Detach() override { Step(); }
    void Reset() override { Step(); }

private:
    void Step() { g_steps += std::to_string(Part) + (layer_.IsJoined() ? "B+ " : "B- "); }
    const ApfTestApplication& layer_;
};
// The control makers take the application from here rather than from their arguments. It has to be
// set before Start, whose CreateControllers runs the makers, and they dereference it.
const ApfTestApplication* g_ordered = nullptr;
template <int Part>
std::unique_ptr<LayerControl> MakeRecordingControl(const LayerContext&, std::size_t, std::size_t) {
    return std::make_unique<RecordingControl<Part>>(*g_ordered);
}
class StepComposite final : public LayerComposite {
public:
    const std::vector<DbBaseStatistic*>& GetDbObjects() const override { return none_; }
    void Attach(TestCaseHandler*) override { g_steps += "C "; }
    void Detach() override { g_steps += "C "; }
    void Register(const std::string&) override { g_steps += "C "; }

private:
    std::vector<DbBaseStatistic*> none_;
};
std::unique_ptr<LayerComposite> MakeStepComposite(const std::string&, DbManager&) {
    return std::make_unique<StepComposite>();
}
inline constexpr LayerPart kOrderedParts[] = {
    {"Injection", LayerRole::Injection, MakeLayerRecord<sample::Injection>, {}, MakeRecordingControl<0>},
    {"Statistic", LayerRole::Statistic, MakeLayerRecord<sample::Statistic>, {}, MakeRecordingControl<1>},
};
// Numbers are indexes into kOrderedParts. Part 1 comes first, against table order, so a layer that
// ignored the list would be noticed: joining writes 1B- C 0B-, each part finding the base not yet
// joined because its step is last.
inline constexpr std::uint8_t kOrderedJoin[] = {1, kLayerCompositeStep, 0, kLayerBaseStep};
// The base leaves between the two parts, so part 0 still finds it joined and part 1 no longer
// does: 0B+ 1B- C.
inline constexpr std::uint8_t kOrderedLeave[] = {0, kLayerBaseStep, 1, kLayerCompositeStep};
// This order names parts alone; on mounting, the composite's C comes after them without being
// listed.
inline constexpr std::uint8_t kOrderedReset[] = {1, 0};
inline constexpr LayerDescription kOrdered{
    kOrderedParts, {}, MakeStepComposite, {.join = kOrderedJoin, .leave = kOrderedLeave, .reset = kOrderedReset}};
static_assert(CheckLayerParts(kOrdered));
// Records and controllers that tell when they are made and deleted.
template <class Record, int Part>
class SteppedRecord : public Record {
public:
    // The constructor's text is written once the wrapped record is complete, the destructor's
    // before it is taken apart. Part is the index in the table, so a family writes the same number
    // once for each of its records.
    explicit SteppedRecord(const DbObjectIdentifier& identifier) : Record(identifier) {
        g_steps += "r" + std::to_string(Part) + " ";
    }
    ~SteppedRecord() override { g_steps += "~r" + std::to_string(Part) + " "; }
};
template <int Part>
class LifeControl final : public LayerControl {
public:
    LifeControl() { g_steps += "c" + std::to_string(Part) + " "; }
    ~LifeControl() override { g_steps += "~c" + std::to_string(Part) + " "; }
    void Attach(TestCaseHandler*) override {}
    void Detach() override {}
    void Reset() override {}
};
template <int Part>
std::unique_ptr<LayerControl> MakeLifeControl(const LayerContext&, std::size_t, std::size_t) {
    return std::make_unique<LifeControl<Part>>();
}
// C and ~C mark the calls to create and destroy the composite's controllers, not its own
// construction or deletion, so their place can be compared with the c and ~c of the parts.
class LifeComposite final : public LayerComposite {
public:
    const std::vector<DbBaseStatistic*>& GetDbObjects() const override { return none_; }
    void CreateControllers(const LayerComContext&) override { g_steps += "C "; }
    void DestroyControllers() override { g_steps += "~C "; }

private:
    std::vector<DbBaseStatistic*> none_;
};
std::unique_ptr<LayerComposite> MakeLifeComposite(const std::string&, DbManager&) {
    return std::make_unique<LifeComposite>();
}
inline constexpr LayerPart kLifeParts[] = {
    {"Injection", LayerRole::Injection, MakeLayerRecord<SteppedRecord<sample::Injection, 0>>, {}, MakeLifeControl<0>},
    {"Statistic", LayerRole::Statistic, MakeLayerRecord<SteppedRecord<sample::Statistic, 1>>, {}, MakeLifeControl<1>},
};
// Records are made 1 then 0 and deleted 0 then 1. No order is given for deleting controllers, and
// the test expects them to go in the order they came: C c1 c0, later ~C ~c1 ~c0.
inline constexpr std::uint8_t kLifeCreate[] = {1, 0};
inline constexpr std::uint8_t kLifeControllers[] = {kLayerCompositeStep, 1, 0};
inline constexpr std::uint8_t kLifeDestroy[] = {0, 1};
inline constexpr LayerDescription kLife{
    kLifeParts,
    {},
    MakeLifeComposite,
    {.create = kLifeCreate, .controllers = kLifeControllers, .destroy = kLifeDestroy}};
static_assert(CheckLayerParts(kLife));
// The same parts without any orders show the default: table order for records and controllers,
// with the composite after the parts.
inline constexpr LayerDescription kLifeInTableOrder{kLifeParts, {}, MakeLifeComposite};
inline constexpr std::uint8_t kBaseAmongControllers[] = {kLayerCompositeStep, 1, 0, kLayerBaseStep};
static_assert(!CheckLayerParts({kLifeParts, {}, nullptr, {.controllers = kBaseAmongControllers}}),
              "controllers have no base step");
static_assert(!CheckLayerParts({kLifeParts, {}, nullptr, {.create = kLifeControllers}}), "records have no composite");
// Part 0 is absent, and that alone causes the refusal: a composite step in a layer without a
// composite is accepted, as the check of kOrderedJoin with nullptr shows.
inline constexpr std::uint8_t kMissingPart[] = {1, kLayerCompositeStep, kLayerBaseStep};
static_assert(!CheckLayerParts({kOrderedParts, {}, nullptr, {.join = kMissingPart}}));
// The composite's step is asked of each order of a layer that has a
// composite, and left to a layer that has none; the base's of every layer.
inline constexpr std::uint8_t kJoinWithoutStep[] = {1, 0, kLayerBaseStep};
// The composite's step may not be repeated, even in a layer without a composite, where a single
// one passes.
inline constexpr std::uint8_t kJoinTwiceStep[] = {1, kLayerCompositeStep, 0, kLayerCompositeStep, kLayerBaseStep};
inline constexpr std::uint8_t kJoinWithoutBase[] = {1, kLayerCompositeStep, 0};
inline constexpr std::uint8_t kControllersWithoutStep[] = {1, 0};
static_assert(CheckLayerParts({kOrderedParts, {}, nullptr, {.join = kJoinWithoutStep}}));
static_assert(CheckLayerParts({kOrderedParts, {}, nullptr, {.join = kOrderedJoin}}), "a step that does nothing");
static_assert(!CheckLayerParts({kOrderedParts, {}, MakeStepComposite, {.join = kJoinWithoutStep}}));
static_assert(!CheckLayerParts({kOrderedParts, {}, nullptr, {.leave = kJoinTwiceStep}}));
static_assert(!CheckLayerParts({kOrderedParts, {}, nullptr, {.enter = kJoinWithoutBase}}));
static_assert(CheckLayerParts({kLifeParts, {}, nullptr, {.controllers = kControllersWithoutStep}}));
// The list accepted just above is refused once there is a composite, whose CreateControllers would
// otherwise have no place in the order.
static_assert(!CheckLayerParts({kLifeParts, {}, MakeLifeComposite, {.controllers = kControllersWithoutStep}}));

// Records come before COM objects and controllers because a COM maker takes a record and the
// composite's context points to one. The main application is set before them all, since the
// records are later found through its manager.
template <class Base>
void Start(ApfLayerApplication<Base>& layer, ApfApplication& application) {
    layer.SetMainApp(&application);
    layer.CreateDbObjects();
    layer.CreateComObjects();
    layer.CreateControllers();
}
// Undoes Start in reverse, so controllers and COM objects are dropped before the records they were
// made for.
template <class Base>
void Stop(ApfLayerApplication<Base>& layer) {
    layer.DestroyControllers();
    layer.DestroyComObjects();
    layer.DestroyDbObjects();
}

class LayerDescriptionTest : public ControllerTest {
protected:
    LayerDescriptionTest() { application.SetInterfaceManager(&interfaces); }
    quor::transport::ComInterfaceManager interfaces;
};

TEST_F(LayerDescriptionTest, AComObjectThatCannotBeMadeIsTracedAndTheOthersAreMounted) {
    // Emptied first, so that a message left by an earlier test cannot satisfy the wait below.
    quor::win::clear_trace();
    ApfLayerApplication<ApfTestApplication> layer(ApfIdentifier("SmplCom", 210), kComLayer);
    Start(layer, application);
    layer.GetAppParam()->RegisterOwner(&owner);
    layer.GetAppParam()->SetReserved(true);
    layer.JoinTestStructure(&handler);
    layer.Mount("/Test/", 0);
    CComPtr<IDispatch> statistic, injection;
    ASSERT_EQ(interfaces.GetInterface("/Test/Statistic", &statistic.p), S_OK);
    // The result code is not checked; what counts is that no object comes back for the part whose
    // maker failed.
    interfaces.GetInterface("/Test/Injection", &injection.p);
    EXPECT_TRUE(statistic);
    EXPECT_FALSE(injection);
    EXPECT_EQ(layer.GetComObject(0), nullptr);
    EXPECT_TRUE(quor::win::wait_for_trace("no COM object for", 0));
    layer.Unmount();
    layer.LeaveTestStructure();
    Stop(layer);
}

// Unmount removes the keys under the description as it stands, whatever
// the mounts before it entered: a second mount moves the keys it removes,
// and a description changed since the mount is what counts.
TEST_F(LayerDescriptionTest, UnmountRemovesTheKeysUnderTheDescription) {
    struct Case {
        const char* name;
        const char* second_mount;  // or null
        const char* description;   // set before the unmount, or null
        std::vector<std::string> left;
    };
    // Statistic is the one part with a COM object, so one key per mount matters. Mounting at /A/
    // and then /B/ leaves /A/Statistic, because Unmount goes by the latest description; naming /C/
    // after a mount at /A/ makes it look for a key that was not entered, and /A/Statistic stays
    // again.
    const Case cases[] = {
        {"one mount", nullptr, nullptr, {}},
        {"mounted again elsewhere", "/B/", nullptr, {"/A/Statistic"}},
        {"mounted again in place", "/A/", nullptr, {}},
        {"described anew", nullptr, "/C/", {"/A/Statistic"}},
        {"described anew as the mount", nullptr, "/A/", {}},
    };
    for (const Case& c : cases) {
        ApfLayerApplication<ApfTestApplication> layer(ApfIdentifier("SmplCom", 210), kComLayer);
        Start(layer, application);
        layer.Mount("/A/", 0);
        if (c.second_mount) layer.Mount(c.second_mount, 0);
        if (c.description) layer.SetDescription(c.description);
        layer.Unmount();
        std::vector<std::string> left;
        for (const char* key : {"/A/Statistic", "/B/Statistic", "/C/Statistic"}) {
            CComPtr<IDispatch> object;
            interfaces.GetInterface(key, &object.p);
            if (object) left.push_back(key);
            // `interfaces` serves all the cases, so the keys are removed here and no case starts
            // with what another left behind.
            interfaces.RemoveInterface(key);
        }
        EXPECT_EQ(left, c.left) << c.name;
        Stop(layer);
    }
}

TEST_F(LayerDescriptionTest, EachOperationTakesItsStepsInTheDescriptionsOrder) {
    ApfLayerApplication<ApfTestApplicationRx> layer(ApfIdentifier("SmplRx", 202), kOrdered);
    g_ordered = &layer;
    Start(layer, application);
    layer.GetAppParam()->RegisterOwner(&owner);
    layer.GetAppParam()->SetReserved(true);
    g_steps.clear();
    layer.JoinTestStructure(&handler);
    EXPECT_EQ(g_steps, "1B- C 0B- ") << "the base joins last";
    g_steps.clear();
    layer.Mount("/Test/", 0);
    EXPECT_EQ(g_steps, "1B+ 0B+ C ") << "the resets, then the composite's";
    g_steps.clear();
    layer.LeaveTestStructure();
    EXPECT_EQ(g_steps, "0B+ 1B- C ");
    Stop(layer);
}

TEST_F(LayerDescriptionTest, RecordsAndControllersAreMadeAndDeletedInTheirOrders) {
    // Each text covers a whole life, from Start to Stop. Without orders, deletion repeats the
    // order of creation rather than reversing it, and in both cases the controllers are gone
    // before the first record is deleted.
    const std::pair<const LayerDescription*, const char*> cases[] = {
        {&kLife, "r1 r0 C c1 c0 ~C ~c1 ~c0 ~r0 ~r1 "},
        {&kLifeInTableOrder, "r0 r1 c0 c1 C ~c0 ~c1 ~C ~r0 ~r1 "},
    };
    for (const auto& [description, steps] : cases) {
        g_steps.clear();
        ApfLayerApplication<ApfTestApplicationRx> layer(ApfIdentifier("SmplLife", 211), *description);
        Start(layer, application);
        Stop(layer);
        EXPECT_EQ(g_steps, steps);
    }
}

// The placement record comes after the layer's single records and before
// its families, in the order the records are made; last when there is no family.
inline constexpr const char* kTwoFrames[] = {"data", "mgt"};
// OhStatistic is a family: its two frame values give two records, hence r1 twice. It stands
// between the single records, so r2 r0 p r1 r1 could not come from table order.
inline constexpr LayerPart kPlacedParts[] = {
    {"Injection", LayerRole::Injection, MakeLayerRecord<SteppedRecord<sample::Injection, 0>>},
    {"OhStatistic", LayerRole::Statistic, MakeLayerRecord<SteppedRecord<sample::Statistic, 1>>,
     {.attribute = "frame", .values = kTwoFrames}},
    {"Statistic", LayerRole::Statistic, MakeLayerRecord<SteppedRecord<sample::Statistic, 2>>},
};
// The two single records, then the family. The placement record has no index to list; the layer
// puts it in before the family by itself.
inline constexpr std::uint8_t kPlacedCreate[] = {2, 0, 1};
inline constexpr LayerDescription kPlaced{kPlacedParts, {}, nullptr, {.create = kPlacedCreate}};
static_assert(CheckLayerParts(kPlaced));

TEST_F(LayerDescriptionTest, ThePlacementIsMadeAfterTheSingleRecordsAndBeforeTheFamilies) {
    const std::pair<const LayerDescription*, const char*> cases[] = {
        {&kPlaced, "r2 r0 p r1 r1 "},
        {&kLifeInTableOrder, "r0 r1 p "},
    };
    for (const auto& [description, steps] : cases) {
        g_steps.clear();
        ApfLayerApplication<ApfTestApplicationRx> layer(ApfIdentifier("SmplPlaced", 212), *description);
        // Replaces the maker of the placement record with one that leaves a p in g_steps. It has
        // to be in place before CreateDbObjects, which makes that record.
        layer.SetParamMaker([](const std::string& owner) {
            g_steps += "p ";
            return new DbAppParamBase(DbObjectIdentifier(owner, "AppParam"));
        });
        layer.SetMainApp(&application);
        layer.CreateDbObjects();
        // Compared before DestroyDbObjects, whose ~r texts would be added to the string.
        EXPECT_EQ(g_steps, steps);
        layer.DestroyDbObjects();
    }
}

TEST_F(LayerDescriptionTest, OneDescriptionServesManyApplicationsAndTellsTheSecondReceiver) {
    std::vector<std::unique_ptr<ApfLayerApplication<ApfTestApplicationRx>>> paths;
    for (int path = 1; path <= 22; ++path) {
        paths.push_back(std::make_unique<ApfLayerApplication<ApfTestApplicationRx>>(
            ApfIdentifier("SdhHpRx" + std::to_string(path), 100 + path), sample::kRxLayerDescription));
        paths.back()->SetMainApp(&application);
        paths.back()->CreateDbObjects();
    }
    for (int path = 1; path <= 22; ++path) {
        const DbObjectIdentifier key("SdhHpRx" + std::to_string(path), "Statistic");
        // Comparing addresses shows that the entry for SdhHpRx7, say, is the record of paths[6]
        // and not that of another path, though all 22 are alive together and share one
        // description.
        EXPECT_EQ(application.manager.Find(key), &paths[path - 1]->Records().At(sample::RxStatistic)) << path;
    }
    for (auto& layer : paths) layer->DestroyDbObjects();

    // The third ApfIdentifier argument reaches the composite as second_receiver: 0 for E1OhRx, 1
    // for E1OhRx2. The two differ, so a g_seen left over from the first round would not pass the
    // second.
    for (const auto& [name, instance] : {std::pair{"E1OhRx", 0u}, std::pair{"E1OhRx2", 1u}}) {
        ApfLayerApplication<ApfTestApplicationRx> receiver(ApfIdentifier(name, 53, instance), kReceiver);
        Start(receiver, application);
        EXPECT_EQ(g_seen.second_receiver, instance) << name;
        EXPECT_EQ(g_seen.configuration, &receiver.Records().At(sample::ConfigurationPart)) << name;
        Stop(receiver);
    }
}

// A value-keyed table beside a record's members: per received framing, the
// members that apply (all others do not) and the spare-bit mask; every name
// is checked against the member table by the compiler.
constexpr LayerMember kE1Rows[] = {
    Plain<bool>("AlarmAis"),  Plain<bool>("AlarmTs16Ais"),
    Plain<bool>("ErrorCrc4"), Plain<std::uint8_t>("SpareBitsSa4Mask", 0xFF),
};
static_assert(CheckLayerMembers(kE1Rows));
constexpr auto kSaMask = LayerMemberOf<DbData<std::uint8_t>>(kE1Rows, "SpareBitsSa4Mask");

struct FramingRow {
    std::uint8_t framing;
    std::span<const char* const> applicable;
    std::optional<std::uint8_t> sa_mask;  // none: left as it is
};
constexpr const char* kUnframed[] = {"AlarmAis"};
constexpr const char* kPcm30[] = {"AlarmAis", "AlarmTs16Ais"};
constexpr const char* kPcm30Crc4[] = {"AlarmAis", "AlarmTs16Ais", "ErrorCrc4"};
constexpr const char* kPcm31Crc4[] = {"AlarmAis", "ErrorCrc4"};
// Rows are found by their framing value, not by position. Framings 0 and 3 share a member list and
// differ in the mask: 3 sets it to 1, 0 leaves it as it was.
constexpr FramingRow kFramings[] = {
    {0, kUnframed, std::nullopt}, {1, kPcm30, 1}, {2, kPcm30Crc4, 15}, {3, kUnframed, 1}, {4, kPcm31Crc4, 15}};

// A misspelt name would go unnoticed at run time: ApplyFraming would find no match and set the
// intended member to NA. Here it stops the build. Comparing through string_view compares the
// characters, not the pointers.
consteval bool NamesMembers(std::span<const LayerMember> members, std::span<const FramingRow> table) {
    for (const FramingRow& row : table)
        for (std::string_view name : row.applicable) {
            bool found = false;
            for (const LayerMember& member : members) found = found || name == member.name;
            if (!found) return false;
        }
    return true;
}
static_assert(NamesMembers(kE1Rows, kFramings));

class E1Statistic : public LayerRecord<DbObject> {
public:
    E1Statistic() : LayerRecord(kE1Rows, DbObjectIdentifier("E1OhRx", "E1Statistic"), true) {}
};

// The rule: the framing's row, if it has one, decides every flag member.
void ApplyFraming(E1Statistic& record, std::uint8_t framing) {
    for (const FramingRow& row : kFramings) {
        // A framing without a row, such as 9, falls through the loop with no state and no mask
        // written.
        if (row.framing != framing) continue;
        for (const LayerMember& member : kE1Rows) {
            if (member.type != LayerType::Bool) continue;
            bool applies = false;
            for (std::string_view name : row.applicable) applies = applies || name == member.name;
            // The name comes from kE1Rows, the table the record was built from, so the lookup
            // finds its member and the result is used without a null check.
            record.FindMember(DbDataIdentifier(member.name))
                ->SetState(applies ? state_codes::PE : state_codes::NA);
        }
        // No mask is not the same as a mask of 0: framing 0 writes nothing here, and a new record
        // keeps its default 0xFF.
        if (row.sa_mask) record.Get(kSaMask).Set(*row.sa_mask);
    }
}

TEST(LayerRulesTest, AValueKeyedTableDecidesTheApplicableMembersAndMasks) {
    struct Case {
        std::uint8_t framing;
        std::array<std::uint32_t, 3> states;  // AlarmAis, AlarmTs16Ais, ErrorCrc4
        std::uint8_t mask;
    };
    using namespace state_codes;
    const Case cases[] = {{0, {PE, NA, NA}, 0xFF}, {2, {PE, PE, PE}, 15}, {3, {PE, NA, NA}, 1}, {9, {RO, RO, RO}, 0xFF}};
    for (const Case& c : cases) {
        E1Statistic record;
        // RO is neither of the two states the rule writes, so a flag the rule passed over can be
        // told from one it decided.
        for (const char* name : {"AlarmAis", "AlarmTs16Ais", "ErrorCrc4"})
            record.FindMember(DbDataIdentifier(name))->SetState(RO);
        ApplyFraming(record, c.framing);
        const char* names[] = {"AlarmAis", "AlarmTs16Ais", "ErrorCrc4"};
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(record.FindMember(DbDataIdentifier(names[i]))->GetState(), c.states[i])
                << int(c.framing) << " " << names[i];
        EXPECT_EQ(record.Get(kSaMask).GetValue(), c.mask) << int(c.framing);
    }
}

// A relation to another application's record: the path's expected signal
// label follows the Mapping of the application it carries, and its own
// Standard, through one table; while a configuration loads from a file the
// rule waits (the file brings the label).
struct LabelRow {
    std::uint8_t mapping;
    std::uint8_t label;
    std::uint8_t sonet_label;  // with Standard 4
};
// 43 is the one mapping here whose two labels differ: 0x04, or 0x01 with Standard 4.
constexpr LabelRow kLabels[] = {{16, 0x02, 0x02}, {17, 0x02, 0x02}, {18, 0x02, 0x02}, {19, 0x02, 0x02},
                                {35, 0x02, 0x02}, {36, 0x02, 0x02}, {37, 0x02, 0x02}, {40, 0x04, 0x04},
                                {43, 0x04, 0x01}, {44, 0x12, 0x12}, {45, 0x1B, 0x1B}, {48, 0xFE, 0xFE}};

// The mapping comes from the carried application, the standard from the path's own record. A
// missing child and a mapping without a row both give 0, so the result does not tell them apart.
std::uint8_t ExpectedLabel(const ApfTestApplication* child, DbAppParamBase& own) {
    if (!child) return 0;
    const std::uint8_t mapping = child->GetAppParam()->GetMapping();
    for (const LabelRow& row : kLabels)
        if (row.mapping == mapping)
            return own.GetStandard() == 4 ? row.sonet_label : row.label;
    return 0;
}

class PathRx : public ApfLayerApplication<ApfTestApplicationRx> {
public:
    PathRx() : ApfLayerApplication(ApfIdentifier("SdhHpRx", 30), sample::kRxLayerDescription) {}
    // The child is handed to the base in every state; the label alone waits. It is worked out
    // within this call, so this rule does not pick up a mapping or standard changed afterwards
    // until a child is added again.
    void AddChildApplication(ApfTestApplication* child) override {
        ApfLayerApplication::AddChildApplication(child);
        if (test_state.GetTestState() == TestStateLoadingFromFile) return;
        label = ExpectedLabel(child, *GetAppParam());
    }
    // 0xFF is neither in the label table nor the fallback 0, so it marks a path whose label has
    // not been worked out yet.
    std::uint8_t label = 0xFF;
    DbTestState test_state{DbObjectIdentifier("TestCaseHandler", "TestState")};
};

TEST_F(LayerDescriptionTest, TheCarriedApplicationsMappingGivesTheExpectedLabel) {
    PathRx path;
    path.SetMainApp(&application);
    path.CreateDbObjects();
    path.GetAppParam()->RegisterOwner(&owner);
    // Mapping, standard, test state and expected label. The last case depends on the one before
    // it: mapping 45 would give 0x1B, but during loading the label keeps the 0x00 that mapping 7
    // left.
    const std::tuple<std::uint8_t, std::uint8_t, std::uint8_t, std::uint8_t> cases[] = {
        {45, 3, TestStateTestTree, 0x1B},         {48, 3, TestStateTestTree, 0xFE},
        {43, 3, TestStateTestTree, 0x04},         {43, 4, TestStateTestTree, 0x01},
        {7, 3, TestStateTestTree, 0x00},          {45, 3, TestStateLoadingFromFile, 0x00}};
    for (const auto& [mapping, standard, state, label] : cases) {
        path.test_state.TestState().SetValue(state);
        // kNoLayer is enough for the child, as the label rule reads nothing of it but the mapping
        // in its placement record.
        ApfLayerApplication<ApfTestApplication> child(ApfIdentifier("E1OhTx", 50), kNoLayer);
        child.SetMainApp(&application);
        child.CreateDbObjects();
        child.GetAppParam()->RegisterOwner(&owner);
        child.GetAppParam()->SetMapping(mapping);
        path.GetAppParam()->SetStandard(standard);
        path.AddChildApplication(&child);
        EXPECT_EQ(path.label, label) << int(mapping) << " " << int(standard);
        child.GetAppParam()->UnregisterOwner(&owner);
        child.DestroyDbObjects();
    }
    path.GetAppParam()->UnregisterOwner(&owner);
    path.DestroyDbObjects();
}

}  // namespace
