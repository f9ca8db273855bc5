/*
 * Sets up, drives and tears down a group for tests written once for both directions; TxSide or
 * RxSide supplies the types and texts that differ. Place runs Make and then Add, and a test that
 * needs a member outside the group calls Make alone. The helpers reach the group through its COM
 * interfaces, through direct writes to records, and through Set and Deliver, which play the
 * module's part. Teardown takes the applications through each stage together, not one application
 * at a time.
 */
#pragma once
// A group application of one direction with real members placed below
// small high-order path stand-ins, as the test tree places them: each
// member joined and mounted at its DataPath, then added to the group. The
// group and its members are joined to a test whose state a test sets.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "instruments/transport/layers/gfp_vcat/vcg/test_app_vcg_rx_host.h"
#include "instruments/transport/layers/gfp_vcat/vcg/test_app_vcg_tx_host.h"
#include "instruments/transport/layers/gfp_vcat/vcg_member/test_app_vcg_member_rx_host.h"
#include "instruments/transport/layers/gfp_vcat/vcg_member/test_app_vcg_member_tx_host.h"
#include "instruments/transport/layers/gfp_vcat/vcg_member_path_host.h"
#include "instruments/transport/layers/gfp_vcat/db_vcg_member_app_param.h"
#include "instruments/transport/layers/sonet_sdh/section/tests/section_com_fixture.h"
#include "instruments/transport/test_case/db_test_state.h"
#include "platform/com/errorinfo.h"
#include "instruments/transport/layers/common/tests/layer_start.h"

namespace vcg_testing {

// A test whose state the test sets.
class StatedHandler : public app_testing::RecordingHandler {
public:
    DbTestState* GetTestState() const override { return &state; }
    // Mutable because GetTestState is const yet hands out a pointer through which the state can be
    // changed.
    mutable DbTestState state{DbObjectIdentifier("TestCaseHandler", "State")};
};

// A high-order path that keeps the label it was told and the member it carries.
class PathHost : public ApfTestApplication, public VcgMemberPathHost {
public:
    PathHost() : ApfTestApplication(ApfIdentifier("SdhHpFGTx", 0)) {}
    // Leaves the label as it was while the test is loading from a file; a null handler counts as
    // not loading. Otherwise mapping 45 gives 0x1B, and any other mapping, a null child or a child
    // without parameters gives 0xFE, so the default type 13 ends as 0xFE.
    void SetVcgMemberSignalLabel(ApfTestApplication* child, TestCaseHandler* handler) override {
        DbTestState* state = handler ? handler->GetTestState() : nullptr;
        if (state && state->GetTestState() == TestStateLoadingFromFile) return;
        label = child && child->GetAppParam() && child->GetAppParam()->GetMapping() == 45 ? 0x1B : 0xFE;
    }
    void AttachVcgMember(ApfTestApplication& attached) override { member = &attached; }
    void DetachVcgMember() override { member = nullptr; }

    // Empty until a label is told, so a test can tell no label from a wrong one.
    std::optional<int> label;
    // Not owned; the fixture keeps the member alive.
    ApfTestApplication* member = nullptr;
};

struct TxSide {
    using Group = TestAppVcgTxHost;
    using Member = TestAppVcgMemberTxHost;
    using Injection = IVcgInjection;
    static constexpr const char* kMember = "VcgMemberTx_";
    static constexpr const char* kInvalid = "There are invalid SQ indicators.";
};
struct RxSide {
    using Group = TestAppVcgRxHost;
    using Member = TestAppVcgMemberRxHost;
    using Injection = IVcgInjectionRx;
    static constexpr const char* kMember = "VcgMemberRx_";
    static constexpr const char* kInvalid = "There are invalid expected SQ indicators.";
};

template <class Side>
class VcgTest : public ControllerTest {
protected:
    using Group = typename Side::Group;
    using Member = typename Side::Member;
    static inline const std::string kGroupPath = "/Pirrow/Test[@id='1']/Vcg[@id='1']/";

    // The member and the path that carries it live and die together.
    struct Placed {
        std::unique_ptr<Member> member;
        PathHost path;
    };

    // The stated test gets its records and its state before the group joins it, so the group meets
    // a complete test. The group is built before it joins and joined before it is mounted.
    explicit VcgTest(bool over_peer = false) : ControllerTest(over_peer) {
        application.manager.SetAnswerWait(0);
        application.SetInterfaceManager(&interfaces);
        stated.SetMainApp(&application);
        stated.CreateDbObjects();
        stated.GetTchAppParam()->RegisterOwner(&owner);
        stated.GetInjection()->RegisterOwner(&owner);
        Own(stated.state);
        SetTestState(TestStateTestTree);
        Build(group);
        group.JoinTestStructure(&stated);
        group.Mount(kGroupPath, 0);
    }
    // As the server ends: every application's controllers, then COM
    // objects, then records.
    ~VcgTest() override {
        std::vector<ApfTestApplication*> all{&group};
        for (auto& placed : placed_) all.push_back(placed->member.get());
        // A test may already have taken an application out, so only those still in a structure
        // leave.
        for (ApfTestApplication* each : all)
            if (each->GetTestStructure()) each->LeaveTestStructure();
        // Each stage ends for all applications before the next begins: the group's controller is
        // registered with the members' injection records and withdraws from them when destroyed,
        // so those records must still exist.
        for (ApfTestApplication* each : all) each->DestroyControllers();
        for (ApfTestApplication* each : all) each->DestroyComObjects();
        for (ApfTestApplication* each : all) each->DestroyDbObjects();
        // The state is a plain member of the handler, so the manager must let go of it before the
        // handler is destroyed.
        application.manager.Unregister(&stated.state);
        stated.DestroyDbObjects();
    }
    template <class Application>
    void Build(Application& application_) {
        layer_testing::MakeLayer(application_, application, owner);
    }
    void SetTestState(std::uint8_t value) {
        stated.state.TestState().Set(value);
        stated.state.Update();
    }

    // Member n (from 1) at `data_path` and STS-1 position `position`, of
    // the mapping `type`, joined and mounted; not yet in the group.
    Placed& Make(const std::string& data_path, int position = 0, std::uint32_t type = 13) {
        // Numbered before the new entry is appended: the first member is 1 with identifier 117 + 2
        // = 119, the second 2 with 121, so none meets the groups' 117 and 118.
        const int n = static_cast<int>(placed_.size()) + 1;
        auto& placed = *placed_.emplace_back(new Placed);
        placed.member = std::make_unique<Member>(ApfIdentifier(Side::kMember + std::to_string(n), 117 + 2 * n), &group);
        Member& member = *placed.member;
        Build(member);
        auto& parameters = static_cast<DbVcgMemberAppParam&>(*member.GetAppParam());
        // Recorded looks the member up by this path, so each member in the group needs a path of
        // its own.
        parameters.SetDataPath(data_path);
        parameters.SetPosition({position, 0, 0, 0});
        // The one type serves as mapping and as member type; the mapping is narrowed to eight
        // bits, so it must not exceed 255.
        parameters.SetMapping(static_cast<std::uint8_t>(type));
        parameters.SetVcgMemberType(type);
        member.JoinTestStructure(&stated);
        member.Mount(data_path, 0);
        return placed;
    }
    // As the test tree adds a member.
    void Add(Placed& placed) {
        DbVcgAppParam& parameters = group.GetGroup();
        parameters.AddMember(*placed.member, placed.path);
        // The first member gives the group its type: with the default it goes from 0 to 13, and
        // later members leave it at that.
        if (parameters.GetVcgMemberType() == 0)
            parameters.SetVcgMemberType(static_cast<std::uint8_t>(
                static_cast<DbVcgMemberAppParam&>(*placed.member->GetAppParam()).GetVcgMemberType()));
        group.SetMemberSignalLabel(placed.path, &stated);
        placed.path.AttachVcgMember(*placed.member);
    }
    Placed& Place(const std::string& data_path, int position = 0, std::uint32_t type = 13) {
        Placed& placed = Make(data_path, position, type);
        Add(placed);
        return placed;
    }
    // Takes the member out of its path and the group only; it stays joined and owned by the
    // fixture until teardown. When the last one goes the type returns to 0, so the next Add sets
    // it afresh.
    void Remove(Placed& placed) {
        placed.path.DetachVcgMember();
        group.GetGroup().RemoveMember(*placed.member);
        if (group.GetGroup().GetMemberCount() == 0) group.GetGroup().SetVcgMemberType(0);
    }

    // Gives a null pointer when no object is found under the key or the object lacks the
    // interface. The smart pointers release both references, so the caller holds only the one
    // returned.
    template <class Itf>
    CComPtr<Itf> Find(const std::string& key) {
        CComPtr<IDispatch> found;
        interfaces.GetInterface(key, &found.p);
        CComPtr<Itf> object;
        if (found) found->QueryInterface(Itf::iid, reinterpret_cast<void**>(&object.p));
        return object;
    }
    CComPtr<typename Side::Injection> Injection() { return Find<typename Side::Injection>(kGroupPath + "Injection"); }

    // Takes ownership of the string and frees it, so the caller must not use or free it
    // afterwards.
    static std::string Text(BSTR text) {
        std::string narrow = quor::transport::WideToAnsi(quor::com::bstr_view(text));
        SysFreeString(text);
        return narrow;
    }
    // GetErrorInfo hands over the thread's error object and clears it, so a second call gives an
    // empty text unless another error was set in between.
    static std::string ErrorText() {
        CComPtr<IErrorInfo> info;
        if (GetErrorInfo(0, &info.p) != S_OK || !info) return "";
        BSTR text = nullptr;
        info->GetDescription(&text);
        return Text(text);
    }
    // The names of a member list, in order.
    static std::vector<std::string> NamesOf(IVcgMemberList* list) {
        // A null list or a failed count gives an empty vector.
        std::vector<std::string> names;
        LONG count = 0;
        if (!list || list->get_Count(&count) != S_OK) return names;
        // COM collections count from 1, so the last index is the count itself.
        for (LONG index = 1; index <= count; ++index) {
            BSTR name = nullptr;
            list->get_Item(index, &name);
            names.push_back(Text(name));
        }
        return names;
    }
    std::vector<std::string> Invalid() {
        CComPtr<IVcgMemberList> list;
        // The branch for the other side is discarded at compile time, which matters because each
        // interface is asked only for its own method. EXPECT is used because ASSERT cannot stand
        // in a function that returns a value.
        if constexpr (std::is_same_v<Side, TxSide>) EXPECT_EQ(Injection()->GetMembersWithInvalidSequenceIndicators(&list.p), S_OK);
        else EXPECT_EQ(Injection()->GetMembersWithInvalidExpectedSequenceIndicators(&list.p), S_OK);
        return NamesOf(list.p);
    }
    HRESULT Apply() {
        if constexpr (std::is_same_v<Side, TxSide>) return Injection()->ApplyNewSequenceIndicator();
        else return Injection()->ApplyNewExpectedSequenceIndicator();
    }
    HRESULT Renumber() {
        if constexpr (std::is_same_v<Side, TxSide>) return Injection()->RenumberSequenceIndicator();
        else return Injection()->RenumberExpectedSequenceIndicator();
    }
    // The member's own SQ, written straight into its record.
    static void SetOwn(Placed& placed, std::uint32_t value) {
        placed.member->GetInjection().Sequence().SetValue(value);
    }
    // Reads the group's copy of the indicator, not the member's own; at() throws if the member is
    // not in the table.
    std::uint32_t Recorded(Placed& placed) {
        return group.GetInjection().Table().Records().at(placed.member->GetAppParam()->GetDataPath()).SequenceIndicator;
    }

    // A member of a module's record set as the module sets it.
    template <class T>
    static void Set(DbObject& record, const char* member, const T& value) {
        // T must be the exact type the record declares for the member, since the cast is
        // unchecked: an unsigned 32-bit member needs std::uint32_t{42}, not a plain 42.
        static_cast<DbData<T>&>(*record.FindMember(DbDataIdentifier(member))).Set(value);
    }
    // The module's record told to its observers, valid.
    static void Deliver(DbObject& record) {
        // Set before the notification, so the observers find the record already valid.
        Set(record, "ValidityFlag", true);
        record.Notify(nullptr, 0x01);
    }
    static std::uint32_t State(DbObject& record, const char* member) {
        return record.FindMember(DbDataIdentifier(member))->GetState();
    }

    quor::transport::ComInterfaceManager interfaces;
    StatedHandler stated;
    // Declared after the handler and the interfaces, and so destroyed before them.
    Group group;

private:
    // Held by pointer so that a Placed& given to a test stays good when the vector grows. Declared
    // last, so the members go before the group whose address they were built with.
    std::vector<std::unique_ptr<Placed>> placed_;
};

}  // namespace vcg_testing
