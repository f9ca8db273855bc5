/*
 * Builds a virtually concatenated group of three AU-4 members in each direction without the test
 * tree, making the calls a tree would make. Walk collects the applications from the factory into
 * one Direction per side, then mounts each group, places its members and adds a GFP client last.
 * It reads the group, its members and their C2 labels back through COM, and then gives two members
 * the same sequence indicator to see the group refuse it. Everything is detached again before the
 * result is returned.
 */
#include "instruments/transport/server/tools/pirrow_vcat_demo.h"

#include <cstdio>
#include <exception>
#include <vector>

#include "instruments/transport/database/db_owner.h"
#include "instruments/transport/layers/gfp_vcat/db_vcg_member_app_param.h"
#include "instruments/transport/layers/gfp_vcat/vcg/test_app_vcg_rx_host.h"
#include "instruments/transport/layers/gfp_vcat/vcg/test_app_vcg_tx_host.h"
#include "instruments/transport/layers/gfp_vcat/vcg_member/test_app_vcg_member_rx_host.h"
#include "instruments/transport/layers/gfp_vcat/vcg_member/test_app_vcg_member_tx_host.h"
#include "instruments/transport/layers/gfp_vcat/vcg_member_path_host.h"
#include "instruments/transport/layers/sonet_sdh/high_order_path/test_app_fg_hp_tx_host.h"
#include "instruments/transport/layers/sonet_sdh/high_order_path/test_app_hp_rx_host.h"
#include "instruments/transport/test_case/db_test_state.h"
#include "instruments/transport/test_case/handler/test_case_handler.h"
#include "outside/module_peer/module_peer.h"
#include "outside/module_peer/peer_settings.h"

namespace {

using pirrow_demo::Find;
using pirrow_demo::Hex;
using pirrow_demo::Instance;
using pirrow_demo::Print;

// Where the group node of an STM-16 and its AU-4 member nodes sit.
const std::string kLine[] = {"/Pirrow/Test[@id='1']/Optical[@id='1'][@dir='Tx']/Stm16/",
                             "/Pirrow/Test[@id='1']/Optical[@id='1'][@dir='Rx']/Stm16/"};
// The expected name VC-4-3v, the printed text and the choice of members 2 and 3 further down all
// assume three members, so a change here has to be carried through to them.
constexpr int kMembers = 3;
// The mapping codes of an AU-4 member path and of a GFP client.
constexpr std::uint8_t kAu4v = 13;
constexpr std::uint8_t kGfp = 45;

// Takes over the string and frees it, so a caller must not use the BSTR afterwards. Null is
// allowed by SysFreeString.
std::string Text(BSTR text) {
    std::string narrow = quor::transport::WideToAnsi(quor::com::bstr_view(text));
    SysFreeString(text);
    return narrow;
}

// Gives {} both for a null list and for an empty one. The list counts from 1, and each name it
// returns is freed by Text.
std::string Names(IVcgMemberList* list) {
    std::string text;
    LONG count = 0;
    if (list) list->get_Count(&count);
    for (LONG i = 1; i <= count; ++i) {
        BSTR name = nullptr;
        list->get_Item(i, &name);
        text += (i > 1 ? ", " : "") + Text(name);
    }
    return "{" + text + "}";
}

// One side of the group. The application pointers come from the factory and are not freed here.
// Members and paths run in parallel: entry k - 1 of each belongs to member k. The line refers to
// an entry of kLine and so stays valid.
struct Direction {
    VcgGroupApplication* group;
    ApfTestApplication* client;
    std::vector<ApfTestApplication*> members;
    std::vector<ApfTestApplication*> paths;
    const std::string& line;
};

// The owner is kept by address and must outlive its use by the layer. The mapping differs by role:
// 0 for a group, kAu4v for members and their paths, kGfp for the client.
void Own(ApfTestApplication& layer, DbOwner& owner, std::uint8_t mapping) {
    layer.GetAppParam()->RegisterOwner(&owner);
    layer.GetAppParam()->SetReserved(true);
    layer.GetAppParam()->SetMapping(mapping);
    layer.GetAppParam()->SetStandard(3);
}

// As the test tree places member k (from 1) of a direction: its path and
// the member, each joined and mounted at the member's DataPath, the member
// added to the group, its path's label set and the member attached.
void PlaceMember(Direction& side, int k, TestCaseHandler& handler, DbOwner& owner) {
    ApfTestApplication& member = *side.members[k - 1];
    ApfTestApplication& path = *side.paths[k - 1];
    Own(member, owner, kAu4v);
    Own(path, owner, kAu4v);
    const std::string data_path = side.line + "Vcg[@id='1']/Au4v[@id='" + std::to_string(k) + "']/";
    path.JoinTestStructure(&handler);
    path.Mount(data_path, 0);
    // An unchecked cast: the applications in members must have member parameters, which is why
    // paths and members are kept in separate lists.
    auto& parameters = static_cast<DbVcgMemberAppParam&>(*member.GetAppParam());
    parameters.SetDataPath(data_path);
    // An AU-4 takes the room of three AU-3s, so members 1, 2 and 3 start at 3 * 0 = 0, 3 * 1 = 3
    // and 3 * 2 = 6.
    parameters.SetPosition({3 * (k - 1), 0, 0, 0});
    // The member refers to its path by name, so this has to be the very application that is passed
    // to AddMember below.
    parameters.SetHopTestAppId(path.GetIdentifier().GetName());
    parameters.SetVcgMemberType(kAu4v);
    member.JoinTestStructure(&handler);
    member.Mount(data_path, 0);
    DbVcgAppParam& group = side.group->GetGroup();
    // Both applications are joined and mounted at the same DataPath by now, and the member's
    // parameters are complete.
    group.AddMember(member, path);
    // The first member placed decides the group's type; for the later ones it is already set and
    // left alone.
    if (group.GetVcgMemberType() == 0) group.SetVcgMemberType(kAu4v);
    side.group->SetMemberSignalLabel(path, &handler);
    // The cast gives null for a path application that cannot host a member, and attaching is then
    // skipped.
    if (auto* host = dynamic_cast<VcgMemberPathHost*>(&path)) host->AttachVcgMember(member);
}

// The C2 of a member path at `path` as a client reads it: transmitted on
// the transmit side, expected on the receive side; -1 without the object.
LONG Transmitted(quor::transport::IPirrow& pirrow, const std::string& path) {
    LONG label = -1;
    if (auto overhead = Instance<IHighOrderOhInjection>(pirrow, path + "OhInjection"))
        overhead->GetOhByte(PathOhByteC2, &label);
    return label;
}

LONG Expected(quor::transport::IPirrow& pirrow, const std::string& path) {
    // Refused calls and missing objects both give -1, which cannot be mistaken for a label.
    EPathSignalLabelSdh label{};
    auto injection = Instance<IHopInjectionRx>(pirrow, path + "Injection");
    return injection && SUCCEEDED(injection->get_PathSignalLabel(&label)) ? static_cast<LONG>(label) : -1;
}

// Each member path's label printed; whether every one is GFP's.
bool ShowLabels(quor::transport::IPirrow& pirrow, const Direction& side, const char* what,
                LONG (*read)(quor::transport::IPirrow&, const std::string&), const Print& print) {
    std::string text;
    bool gfp = true;
    for (std::size_t at = 0; at < side.paths.size(); ++at) {
        // The path's objects are looked up under the member's DataPath, since both were mounted at
        // the same place. The read function decides which of the two C2 values is fetched, so one
        // loop serves both sides.
        const LONG label = read(pirrow, side.members[at]->GetAppParam()->GetDataPath());
        text += (at ? ", " : "") + side.paths[at]->GetIdentifier().GetName() + " " +
                Hex(static_cast<unsigned>(label), 2);
        gfp = gfp && label == 0x1B;
    }
    print(std::string("Member paths' ") + what + " C2 with the GFP client: " + text);
    return gfp;
}

// What the test's state machine reaches while the tree is built, then
// once the test is stopped.
void SetTestState(TestCaseHandler& handler, std::uint8_t value) {
    // Does nothing when the handler has no state record.
    if (DbTestState* state = handler.GetTestState()) {
        state->TestState().Set(value);
        state->Update();
    }
}

int Walk(quor::transport::ComPirrow& instrument, const Print& print) {
    auto& pirrow = static_cast<quor::transport::IPirrow&>(instrument);
    ApfSubAppFactory* factory = instrument.GetApplication()->GetSubAppFactory();
    auto* handler = factory ? Find<TestCaseHandler>(*factory, "TestCaseHandler", 103) : nullptr;
    Direction sides[] = {{factory ? Find<TestAppVcgTxHost>(*factory, "VcgTx", 117) : nullptr,
                          factory ? Find<ApfTestApplication>(*factory, "GfpTx", 109) : nullptr, {}, {}, kLine[0]},
                         {factory ? Find<TestAppVcgRxHost>(*factory, "VcgRx", 118) : nullptr,
                          factory ? Find<ApfTestApplication>(*factory, "GfpRx", 110) : nullptr, {}, {}, kLine[1]}};
    if (!handler || !sides[0].group || !sides[1].group || !sides[0].client || !sides[1].client) {
        print("The factory made no group applications");
        return 1;
    }
    for (int k = 1; k <= kMembers; ++k) {
        const std::string n = std::to_string(k);
        // The numbers interleave the two directions after VcgTx 117 and VcgRx 118: transmit
        // members get 119, 121 and 123, receive members 120, 122 and 124. The paths simply count
        // up, 32 to 34 for transmit and 54 to 56 for receive. Name and number must agree for each
        // k.
        sides[0].members.push_back(Find<ApfTestApplication>(*factory, ("VcgMemberTx_" + n).c_str(), 117 + 2 * k));
        sides[1].members.push_back(Find<ApfTestApplication>(*factory, ("VcgMemberRx_" + n).c_str(), 118 + 2 * k));
        sides[0].paths.push_back(Find<ApfTestApplication>(*factory, ("SdhHpFGTx_" + n).c_str(), 31 + k));
        sides[1].paths.push_back(Find<ApfTestApplication>(*factory, ("SdhHpRx_" + n).c_str(), 53 + k));
    }
    // Checked before anything is mounted, so this early return has nothing to undo. The comma
    // prints the message and then yields 1.
    for (Direction& side : sides)
        for (std::size_t at = 0; at < side.members.size(); ++at)
            if (!side.members[at] || !side.paths[at]) return print("The factory made no group members"), 1;
    DbOwner owner;
    SetTestState(*handler, TestStateTestTree);
    for (Direction& side : sides) {
        // The group must be in place before its members are added to it. The client comes last,
        // with its mapping already set, so the group holds all three members when the client
        // arrives.
        Own(*side.group, owner, 0);
        side.group->JoinTestStructure(handler);
        side.group->Mount(side.line + "Vcg[@id='1']/", 0);
        for (int k = 1; k <= kMembers; ++k) PlaceMember(side, k, *handler, owner);
        Own(*side.client, owner, kGfp);
        side.group->AddChildApplication(side.client);
    }
    print("Placed a group of three AU-4 members of an STM-16 in both directions, a GFP client below each group");

    const std::string group_key = kLine[0] + "Vcg[@id='1']/";
    auto configuration = Instance<IVcgConfigurationTx>(pirrow, group_key + "Configuration");
    BSTR designation = nullptr;
    CComPtr<IVcgMemberList> members;
    // Without the object, the designation prints as (none) and the members as {}, and the
    // comparison with VC-4-3v fails.
    if (configuration) {
        configuration->get_GroupTypeAndSize(&designation);
        configuration->GetMembers(&members.p);
    }
    const std::string designated = designation ? Text(designation) : "(none)";
    print("GroupTypeAndSize " + designated);
    print("GetMembers " + Names(members.p));
    // Three VC-4s joined by virtual concatenation, which is how a group of kMembers AU-4 members
    // should describe itself.
    bool named = designated == "VC-4-3v";
    for (ApfTestApplication* member : sides[0].members) {
        const std::string key = member->GetAppParam()->GetDataPath() + "VcatInjection";
        auto injection = Instance<IVcgMemberInjection>(pirrow, key);
        BSTR name = nullptr;
        LONG sequence = -1;
        if (injection) {
            injection->get_MemberName(&name);
            injection->get_SequenceIndicator(&sequence);
        }
        const std::string text = name ? Text(name) : "";
        print(member->GetIdentifier().GetName() + ": MemberName \"" + text + "\", SequenceIndicator " +
              std::to_string(sequence));
        // What counts is that each member's object can be reached; its name and sequence indicator
        // are printed but not compared.
        named = named && injection;
    }
    // A single & evaluates both sides, so the receive labels are printed even when the transmit
    // labels are wrong; && would skip them.
    const bool labelled = ShowLabels(pirrow, sides[0], "transmitted", Transmitted, print) &
                          ShowLabels(pirrow, sides[1], "expected", Expected, print);

    // Outside the test tree's editing, members 2 and 3 are given one SQ.
    SetTestState(*handler, TestStateMonitoringStopped);
    // Sequence indicators have to differ within a group. Giving 7 to two members makes a
    // duplicate, while member 1 keeps its own value.
    for (int k : {2, 3})
        if (auto injection = Instance<IVcgMemberInjection>(
                pirrow, sides[0].members[k - 1]->GetAppParam()->GetDataPath() + "VcatInjection"))
            injection->put_SequenceIndicator(7);
    auto group_injection = Instance<IVcgInjection>(pirrow, group_key + "Injection");
    const HRESULT applied = group_injection ? group_injection->ApplyNewSequenceIndicator() : E_POINTER;
    std::string why;
    CComPtr<IErrorInfo> info;
    // The description belongs to the thread's last COM error, and reading it also clears it. It
    // must be fetched before other COM calls, which could replace it; this is why the list of
    // invalid members is requested afterwards.
    if (GetErrorInfo(0, &info.p) == S_OK && info) {
        BSTR text = nullptr;
        info->GetDescription(&text);
        why = Text(text);
    }
    CComPtr<IVcgMemberList> invalid;
    if (group_injection) group_injection->GetMembersWithInvalidSequenceIndicators(&invalid.p);
    char code[16];
    std::snprintf(code, sizeof code, "0x%08X", static_cast<unsigned>(applied));
    print(std::string("ApplyNewSequenceIndicator with members 2 and 3 at 7: ") + code + " \"" + why + "\"");
    print("GetMembersWithInvalidSequenceIndicators " + Names(invalid.p));

    // Taken apart from the inside out: the client leaves first, then each member is detached from
    // its path and removed from the group, and the group itself goes last, when nothing refers to
    // it as a parent any more.
    for (Direction& side : sides) {
        side.group->RemoveChildApplication(side.client);
        for (int k = 1; k <= kMembers; ++k) {
            if (auto* host = dynamic_cast<VcgMemberPathHost*>(side.paths[k - 1])) host->DetachVcgMember();
            side.group->GetGroup().RemoveMember(*side.members[k - 1]);
            side.members[k - 1]->LeaveTestStructure();
            side.paths[k - 1]->Unmount();
            side.paths[k - 1]->LeaveTestStructure();
        }
        side.group->Unmount();
        side.group->LeaveTestStructure();
    }
    // The refusal is recognised by its exact text, so rewording that message in the instrument
    // fails this demonstration. The code in applied and the list of invalid members are only
    // printed.
    return named && labelled && why == "There are invalid SQ indicators." ? 0 : 1;
}

}  // namespace

int RunVcatDemo(const std::string& config, const Print& print) {
    try {
        ModulePeer peer;
        ApplyModulePeerSettings(peer, config);
        print("The module peer listens on " + peer.Address());
        // The peer is a local of this try block and so outlives the whole run of the instrument.
        // Exceptions from the settings or the run end up below as a printed line and 1.
        return pirrow_demo::RunInstrument(peer, print,
                                          [&](quor::transport::ComPirrow& instrument) { return Walk(instrument, print); });
    } catch (const std::exception& failure) {
        print(std::string("The demonstration failed: ") + failure.what());
        return 1;
    }
}
