/*
 * Runs the high-order path hosts, receiver and transmitter, against payloads, a section above and
 * members of a concatenation group, and checks what a client then reads and what reaches the
 * module. HopRxTest and HopTxTest add accessors that look up the host's objects by key, so a test
 * joins and mounts before it reads through them. Tests with a table of cases replay it on one
 * host, which unmounts and leaves after each round. The typed suite at the end holds both hosts to
 * one rule for a stopping application.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "instruments/transport/test_case/state/tests/state_codes.h"
#include "instruments/transport/layers/gfp_vcat/db_vcg_member_app_param.h"
#include "instruments/transport/layers/sonet_sdh/high_order_path/test_app_fg_hp_tx_host.h"
#include "instruments/transport/layers/sonet_sdh/high_order_path/test_app_hp_rx_host.h"
#include "instruments/transport/layers/sonet_sdh/high_order_path/tests/hop_fixture.h"

namespace {

using namespace hop_testing;
using namespace state_codes;

// The label of each payload, received and transmitted alike.
struct LabelCase {
    std::uint8_t mapping;
    std::uint8_t standard;
    LONG label;
};
// Mapping 43 is listed twice because its label depends on the standard: 0x01 at 4 but 0x04 at 3.
// The label 0x00 of mapping 41 equals the one read when no payload is left.
constexpr LabelCase kLabels[] = {
    {16, 3, 0x02}, {17, 3, 0x02}, {18, 3, 0x02}, {19, 3, 0x02}, {35, 3, 0x02}, {36, 3, 0x02}, {37, 3, 0x02},
    {40, 3, 0x04}, {43, 4, 0x01}, {43, 3, 0x04}, {44, 3, 0x12}, {45, 3, 0x1B}, {48, 3, 0xFE}, {41, 3, 0x00},
};

class HopRxTest : public HopTest<TestAppHpRxHost> {
protected:
    CComPtr<IHopInjectionRx> Expected() { return Find<IHopInjectionRx>("Injection"); }
    // The receiver's label is the expected one and sits on the injection. It is looked up anew at
    // each call, so it follows a remount.
    LONG Label() { return LabelOf<EPathSignalLabelSdh>(Expected()); }
};
class HopTxTest : public HopTest<TestAppFgHpTxHost> {
protected:
    CComPtr<IHopInjection> Injection() { return Find<IHopInjection>("Injection"); }
    CComPtr<IHighOrderOhInjection> Overhead() { return Find<IHighOrderOhInjection>("OhInjection"); }
    // The transmitted label sits on the overhead object, next to the C2 byte that carries it, and
    // not on the injection.
    LONG Label() { return LabelOf<EPathSignalLabelSdh>(Overhead()); }
    // Read from the host's own object, not through an interface.
    double Maximum() { return host.GetInjection().AutomatedErrorRate().GetMaximum(); }
    std::vector<LONG> Alarms() {
        IAlarmTypeList* alarms = nullptr;
        // EXPECT and not ASSERT: a failing ASSERT returns without a value, which a function
        // returning a vector cannot do.
        EXPECT_EQ(Injection()->GetAvailableAlarmTypes(&alarms), S_OK);
        return Values(alarms);
    }
    // The section above, at `mapping`.
    ApfTestApplication& Parent(std::uint8_t mapping) {
        // One section serves every call, so a second call also changes the mapping of the section
        // handed out before.
        section.GetAppParam()->SetMapping(mapping);
        return section;
    }
    HopTxTest() {
        section.SetMainApp(&application);
        section.CreateDbObjects();
        section.GetAppParam()->RegisterOwner(&owner);
    }
    // Runs while the section and the base fixture's members, such as the owner it is registered
    // with, still exist.
    ~HopTxTest() override { section.DestroyDbObjects(); }

    ApfLayerApplication<ApfTestApplication> section{ApfIdentifier("SdhMsTx", 29)};
};

TEST_F(HopRxTest, ThePayloadGivesTheExpectedLabel) {
    for (const LabelCase& c : kLabels) {
        JoinAndMount(12, c.standard);
        host.AddChildApplication(&Child(c.mapping));
        EXPECT_EQ(Label(), c.label) << int(c.mapping) << " at Standard " << int(c.standard);
        // The payload goes before the unmount, so that the fall of the label to 0 can still be
        // read through the interface.
        host.RemoveChildApplication(&Child(c.mapping));
        EXPECT_EQ(Label(), 0);
        host.Unmount();
        host.LeaveTestStructure();
    }
    // Child() is called anew for each removal; an empty list shows that every removal met the
    // payload that was added.
    EXPECT_TRUE(host.GetChildApplications().empty());
}

TEST_F(HopTxTest, ThePayloadGivesTheLabelAndC2) {
    for (const LabelCase& c : kLabels) {
        JoinAndMount(12, c.standard);
        host.AddChildApplication(&Child(c.mapping));
        EXPECT_EQ(Label(), c.label) << int(c.mapping) << " at Standard " << int(c.standard);
        // The byte must agree with the label: mapping 43 at Standard 4 gives 0x01 in both.
        EXPECT_EQ(ByteOf(Overhead(), PathOhByteC2), c.label) << int(c.mapping);
        host.RemoveChildApplication(&Child(c.mapping));
        EXPECT_EQ(Label(), 0);
        host.Unmount();
        host.LeaveTestStructure();
    }
}

// While a configuration loads, what it brings stays: label, sources, trace.
TEST_F(HopTxTest, APayloadWhileTheTestLoadsChangesNothing) {
    JoinAndMount(12, 3);
    ASSERT_EQ(Injection()->put_TraceStatus(VARIANT_TRUE), S_OK);
    ASSERT_EQ(Injection()->put_TraceFormat(TraceFormat64Byte), S_OK);
    ASSERT_EQ(Injection()->SetTrace(TraceFormat64Byte, Wide("loaded")), S_OK);
    // The trace is set before this state begins. Payload 45, added after it, would give the label
    // 0x1B by the table above, and the label must stay 0.
    SetTestState(TestStateLoadingFromFile);
    host.AddChildApplication(&Child(45));
    EXPECT_EQ(Label(), 0);
    EXPECT_EQ(TraceOf(Injection(), TraceFormat64Byte), "loaded");
    EXPECT_EQ(ObjectState(Find<IBaseObject>("PtrAdjInjection")), ED) << "the pointer follows no payload";
    host.SetVcgMemberSignalLabel(nullptr, &stated);
    EXPECT_EQ(Label(), 0);
    // The call that changed nothing while loading is repeated unaltered, so only the state can
    // account for the new label.
    SetTestState(TestStateTestTree);
    host.SetVcgMemberSignalLabel(nullptr, &stated);
    EXPECT_EQ(Label(), 0xFE);
}

// A payload added before the join has no test to ask: it is not loading.
TEST_F(HopRxTest, APayloadBeforeTheJoinIsTaken) {
    host.AddChildApplication(&Child(44));
    JoinAndMount(12, 3);
    // The label can be read only through the mounted interface, so the same payload is added again
    // after the join and 0x12 is read after both.
    host.AddChildApplication(&Child(44));
    EXPECT_EQ(Label(), 0x12);
}

TEST_F(HopTxTest, TheSectionGivesTheRateAndTheMappingTheB3Maximum) {
    // At mapping 14 the maximum differs by standard, 1.3e-3 at 3 and 1.2e-3 at 4; at mapping 12 it
    // is 4.2e-4 for both.
    const struct {
        std::uint8_t mapping;
        std::uint8_t standard;
        double maximum;
    } cases[] = {{14, 3, 1.3e-3}, {14, 4, 1.2e-3}, {12, 3, 4.2e-4}, {12, 4, 4.2e-4}};
    // The parent comes before the first join, and the rate index is there at once, without a
    // mount.
    host.SetParentApplication(&Parent(2));
    EXPECT_EQ(host.Path().GetLayerIndex(), 5);
    for (const auto& c : cases) {
        JoinAndMount(c.mapping, c.standard);
        EXPECT_DOUBLE_EQ(Maximum(), c.maximum) << int(c.mapping) << ", " << int(c.standard);
        host.Unmount();
        host.LeaveTestStructure();
    }
    // Tried while the index is 5, so that a kept rate can be told from index 0, which section
    // mapping 27 gives next.
    host.SetParentApplication(&Parent(99));
    EXPECT_EQ(host.Path().GetLayerIndex(), 5) << "an unlisted section keeps the rate";
    host.SetParentApplication(&Parent(27));
    EXPECT_EQ(host.Path().GetLayerIndex(), 0);
    // The host is neither joined nor mounted here, so the index follows the parent alone. Mappings
    // 1 and 20 share index 6.
    for (const auto& [mapping, index] : {std::pair{1, 6}, std::pair{22, 4}, std::pair{4, 2}, std::pair{52, 3},
                                         std::pair{50, 1}, std::pair{20, 6}}) {
        host.SetParentApplication(&Parent(static_cast<std::uint8_t>(mapping)));
        EXPECT_EQ(host.Path().GetLayerIndex(), index) << mapping;
    }
}

TEST_F(HopTxTest, BeforeAnySectionTheMaximumHoldsNoNaNAndTheAlarmsFollowThePayload) {
    // No parent is set in this test, so the maximum is read before any section has given a rate.
    JoinAndMount(14, 3);
    EXPECT_FALSE(std::isnan(Maximum()));
    EXPECT_EQ(host.GetInjection().GetState(), ED);
    EXPECT_EQ(Alarms(), (std::vector<LONG>{0, 1, 2, 3, 4, 5, 6, 10}));
    host.AddChildApplication(&Child(44));
    EXPECT_EQ(Alarms(), (std::vector<LONG>{0, 1, 2, 3, 4, 6, 10})) << "E4 carries no multiframe";
    // Payload 44 is not removed first: the list follows the payload added last, and alarm 5 comes
    // back.
    host.AddChildApplication(&Child(18));
    EXPECT_EQ(Alarms(), (std::vector<LONG>{0, 1, 2, 3, 4, 5, 6, 10}));
    host.Unmount();
    host.LeaveTestStructure();
    // Payload 18 is still attached, so the only change is the standard, and going from 3 to 4 adds
    // alarm 9.
    JoinAndMount(14, 4);
    EXPECT_EQ(Alarms(), (std::vector<LONG>{0, 1, 2, 3, 4, 5, 6, 9, 10}));
}

// ---- a member of a concatenation group ----

// The member's injection, as far as a path reads it.
class VcatInjection : public DbObject {
public:
    // The in-class initialiser builds the sequence member after the base and before this body, so
    // AddMember gets a finished member.
    explicit VcatInjection(const std::string& owner) : DbObject(DbObjectIdentifier(owner, "VcatInjection"), true) {
        AddMember(sequence);
    }
    // Does nothing, so that a reset keeps the sequence number on which the expected traces depend.
    void SetDefaults() override {}
    // The value 5 is what appears as SQ5 in the traces.
    DbData<std::uint32_t> sequence{DbDataIdentifier("AppliedSequenceIndicator"), 5};
};

// A stand-alone group member that gives a path what its trace is made of: the group number in its
// parameter and the sequence number in its injection. Place() must run before the member is
// attached, and DestroyDbObjects() after it is detached.
class VcgMember : public ApfTestApplication {
public:
    explicit VcgMember(const std::string& name, std::uint32_t vcg)
        : ApfTestApplication(ApfIdentifier(name, 140)), injection(name), number(vcg) {}
    void CreateDbObjects() override {
        // The parameter and the injection are put in place before the base creates the database
        // objects.
        SetAppParam(new DbVcgMemberAppParam(DbObjectIdentifier(GetIdentifier().GetName(), "AppParam")));
        AddInjectionObject(&injection);
        ApfTestApplication::CreateDbObjects();
    }
    void Place(ApfApplication& application, DbOwner& owner) {
        SetMainApp(&application);
        // This creates the parameter, so the registration and the group number can only follow it.
        CreateDbObjects();
        GetAppParam()->RegisterOwner(&owner);
        // The cast is unchecked and relies on VcgNumber being a 32-bit unsigned member. The trace
        // shows the number plus one: 2 becomes VCG3.
        static_cast<DbData<std::uint32_t>*>(GetAppParam()->FindMember(DbDataIdentifier("VcgNumber")))->Set(number);
    }
    VcatInjection injection;
    std::uint32_t number;
};

TEST_F(HopRxTest, AMemberGivesTheExpectedTracesUntilAClientSetsOne) {
    VcgMember first("VcgMemberRx_1", 2), second("VcgMemberRx_2", 6);
    first.Place(application, owner);
    second.Place(application, owner);
    JoinAndMount(13, 3);
    host.AttachVcgMember(first);
    // Both members have sequence number 5 and differ in their group: had the second one taken
    // over, the trace would read VCG7.
    host.AttachVcgMember(second);
    CComPtr<IHopInjectionRx> expected = Expected();
    for (const ETraceFormat format : {TraceFormat16Byte, TraceFormat64Byte}) {
        BSTR trace = nullptr;
        ASSERT_EQ(expected->GetExpectedTrace(format, &trace), S_OK);
        EXPECT_EQ(Text(trace), "QUOR-VCG3-SQ5") << "the first member stays";
    }
    EXPECT_EQ(ObjectState(Find<IBaseObject>("PtrAdjStatistic")), U);
    ASSERT_EQ(expected->put_TimMonitoringStatus(VARIANT_TRUE), S_OK);
    ASSERT_EQ(expected->SetExpectedTrace(TraceFormat16Byte, Wide("client")), S_OK);
    // Without the client's trace this change would call for SQ6; the trace the client has set must
    // outlast it.
    first.injection.sequence.Set(6);
    first.injection.Notify(nullptr, 0x04);
    BSTR trace = nullptr;
    expected->GetExpectedTrace(TraceFormat16Byte, &trace);
    EXPECT_EQ(Text(trace), "client");
    host.DetachVcgMember();
    // With no payload named, the label is 0xFE. With one, in the loop below, it is the payload's
    // own label, the same as in the table above.
    host.SetVcgMemberSignalLabel(nullptr, &stated);
    EXPECT_EQ(Label(), 0xFE);
    for (const auto& [mapping, label] : {std::pair{45, 0x1B}, std::pair{48, 0xFE}, std::pair{41, 0x00}}) {
        host.SetVcgMemberSignalLabel(&Child(static_cast<std::uint8_t>(mapping)), &stated);
        EXPECT_EQ(Label(), label) << mapping;
    }
    // The members are locals and end before the fixture does, so their objects are destroyed here,
    // after the detach.
    first.DestroyDbObjects();
    second.DestroyDbObjects();
}

TEST_F(HopTxTest, AMemberGivesBothTraces) {
    VcgMember member("VcgMemberTx_1", 2);
    member.Place(application, owner);
    JoinAndMount(13, 3);
    host.AttachVcgMember(member);
    // Group number 2 and sequence number 5 give the same text in both formats.
    for (const ETraceFormat format : {TraceFormat16Byte, TraceFormat64Byte})
        EXPECT_EQ(TraceOf(Injection(), format), "QUOR-VCG3-SQ5");
    EXPECT_EQ(ObjectState(Find<IBaseObject>("PtrAdjInjection")), U);
    host.DetachVcgMember();
    member.DestroyDbObjects();
}

// ---- orders ----

TEST_F(HopRxTest, JoinAndMountReachTheModuleInTheirOrders) {
    host.GetAppParam()->SetMapping(12);
    // Takes out what was recorded before, so that the lists below start with the join.
    application.platform.Take();
    host.JoinTestStructure(&stated);
    host.Mount(kPath, 0);
    // Keys() is asked once, after both steps, so its order also shows that the join sends before
    // the mount.
    EXPECT_EQ(Keys(), (std::vector<std::string>{"C8 SdhHpRx/SdtTriggers", "C8 SdhHpRx/Injection"}))
        << "the statistics join first and give their triggers; the mount sends the reset expectations";
    for (const char* key : {"Injection", "Statistic", "OhStatistic", "PtrAdjStatistic",
                            "EpmsStatistic[@std='G828Ism'][@end='near']"})
        EXPECT_TRUE(Find<IDispatch>(key)) << key;
    host.Unmount();
    for (const char* key : {"Injection", "PtrAdjStatistic"}) {
        CComPtr<IDispatch> found;
        // The interface list is asked directly, with a pointer that starts null in each round, to
        // show that the key is gone.
        interfaces.GetInterface(kPath + key, &found.p);
        EXPECT_FALSE(found) << key;
    }
}

TEST_F(HopTxTest, JoinAndMountReachTheModuleInTheirOrders) {
    host.GetAppParam()->SetMapping(12);
    application.platform.Take();
    host.JoinTestStructure(&stated);
    // Each call of Keys() gives only what came since the one before, so the three lists separate
    // the join, the mount and the leave.
    EXPECT_EQ(Keys(), (std::vector<std::string>{"CA SdhHpFGTx/PtrAdjStatistic"}))
        << "the pointer injection shows its statistics to the module";
    host.Mount(kPath, 0);
    EXPECT_EQ(Keys(), (std::vector<std::string>{"C8 SdhHpFGTx/Injection", "C8 SdhHpFGTx/OhInjection",
                                                "C8 SdhHpFGTx/PtrAdjInjection"}));
    host.LeaveTestStructure();
    EXPECT_EQ(Keys(), (std::vector<std::string>{"CA SdhHpFGTx/PtrAdjStatistic"}));
}

// The pointer statistics are entered before the overhead and removed after
// it; the error performance objects come last both ways.
TEST_F(HopRxTest, TheMountEntersItsObjectsInItsOrder) {
    const std::vector<std::string> epms = {"EpmsStatistic[@std='G828Ism'][@end='near']",
                                           "EpmsStatistic[@std='G828Ism'][@end='far']",
                                           "EpmsStatistic[@std='M2101Ism'][@end='near']",
                                           "EpmsStatistic[@std='M2101Ism'][@end='far']"};
    // A plus marks an entry at the mount, a minus a removal at the unmount. Removal is not the
    // reverse of entry: the injection goes first both ways.
    std::vector<std::string> expected = {"+Injection", "+Statistic", "+PtrAdjStatistic", "+OhStatistic"};
    for (const std::string& key : epms) expected.push_back("+" + key);
    for (const char* key : {"-Injection", "-Statistic", "-OhStatistic", "-PtrAdjStatistic"}) expected.push_back(key);
    for (const std::string& key : epms) expected.push_back("-" + key);
    EXPECT_EQ(InterfaceCalls(ApfIdentifier("SdhHpRx_1", 54)), expected);
}

TEST_F(HopTxTest, TheMountEntersItsObjectsInTableOrder) {
    // Unlike in the receiver, the removal repeats the order of entry exactly, with the pointer
    // statistics last.
    EXPECT_EQ(InterfaceCalls(ApfIdentifier("SdhHpFGTx_1", 32)),
              (std::vector<std::string>{"+Injection", "+OhInjection", "+PtrAdjInjection", "+PtrAdjStatistic",
                                        "-Injection", "-OhInjection", "-PtrAdjInjection", "-PtrAdjStatistic"}));
}

}  // namespace

namespace {

// The test structure may still move a payload while the application stops,
// its controllers gone: nothing is left to tell, nothing is sent.
template <class Host>
class HopStopTest : public HopTest<Host> {};
using HopHosts = ::testing::Types<TestAppHpRxHost, TestAppFgHpTxHost>;
// Makes each test of the suite run once for the receiver host and once for the transmitter host.
TYPED_TEST_SUITE(HopStopTest, HopHosts);

TYPED_TEST(HopStopTest, APayloadMovedAfterTheControllersWentSendsNothing) {
    // The helper is a member of a base that depends on the type parameter, so it is found only
    // through this->.
    EXPECT_TRUE(this->SentForAChildMovedAfterTheControllersWent(12, 45, 44).empty());
}

}  // namespace
