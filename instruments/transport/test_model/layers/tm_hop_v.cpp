/*
 * Builds one member path of a virtual concatenation group. The constructor picks two free
 * application pairs, one for the path and one for the member, and makes sure the parent line has a
 * group node. Mount sets up both applications of each direction, links the member to its path by
 * name and joins them to the group once. The destructor leaves the group again before it gives the
 * parameters up. The chosen names are stored because they differ from node to node.
 */
#include "instruments/transport/test_model/layers/tm_hop_v.h"

#include "instruments/transport/test_case/handler/apf_test_application.h"
#include "instruments/transport/runtime/exceptions.h"
#include "instruments/transport/layers/gfp_vcat/db_vcg_member_app_param.h"
#include "instruments/transport/test_model/layers/tm_hop.h"
#include "instruments/transport/test_model/layers/tm_hop_vcg.h"
#include "instruments/transport/test_model/layers/tm_rs_ms.h"
#include "instruments/transport/test_model/layers/tm_timeslots.h"
#include "instruments/transport/test_model/tm_root.h"
#include "instruments/transport/test_model/tm_test.h"

namespace {

using namespace tm_slots;

constexpr int kMemberMapping = 46;
constexpr int kPairs = 21;

constexpr TmLayerAttribute kCBA0[] = {{"c", 1}, {"b", 2}, {"a", 0}};
constexpr TmLayerAttribute kBA0[] = {{"b", 1}, {"a", 0}};
constexpr TmLayerAttribute kA0[] = {{"a", 0}};
constexpr TmLayerAttribute kCBA[] = {{"c", 1}, {"b", 2}, {"a", 3}};
constexpr TmLayerAttribute kBA[] = {{"b", 1}, {"a", 2}};
constexpr TmLayerAttribute kA1[] = {{"a", 1}};
constexpr TmLayerAttributes kAu4vAttributes[] = {{kStm16, kCBA0}, {kStm4, kBA0}, {kStm1, kA0}, {kStm1e, kA0}};
constexpr TmLayerAttributes kAu3vAttributes[] = {
    {kStm16, kCBA}, {kStm4, kBA}, {kStm1, kA1}, {kStm1e, kA1}, {kStm0e, kA0}};
constexpr TmLayerAttributes kStsAttributes[] = {{-1, kBA}};
constexpr TmLayerKind kAu4vKind[] = {{kAu4v, 13}};
constexpr TmLayerKind kAu3vKind[] = {{kAu3v, 15}};
constexpr TmLayerKind kSts3vKind[] = {{kSts3v, 26}};
constexpr TmLayerKind kSts1vKind[] = {{kSts1v, 25}};

constexpr TmHopVRow kRows[] = {
    {"TmAu4v", kAu4vKind, 3, kAu4vAttributes},
    {"TmAu3v", kAu3vKind, 3, kAu3vAttributes},
    {"TmSts3v", kSts3vKind, 4, kStsAttributes},
    {"TmSts1v", kSts1vKind, 4, kStsAttributes},
};

// Only looked at: an application not chosen is not changed, so a restore
// need not keep a copy of it.
bool IsFree(TmComponent& node, const std::string& name) {
    // A missing application, or one without parameters, counts as not free, so its index is passed
    // over.
    ApfTestApplication* app = node.GetRoot()->FindUnwatched(name);
    return app && app->GetAppParam() && !app->GetAppParam()->GetOwner();
}

// The lowest index whose two applications exist and are owned by no node.
int FreePair(TmComponent& node, const char* rx, const char* tx) {
    for (int n = 1; n <= kPairs; ++n) {
        const std::string suffix = "_" + std::to_string(n);
        // Both halves must be free at the same index. If "_1" is owned on the receive side only, 1
        // is skipped and 2 is tried. Indices start at 1, which leaves 0 to mean that no pair was
        // found.
        if (IsFree(node, rx + suffix) && IsFree(node, tx + suffix)) return n;
    }
    return 0;
}

}  // namespace

std::span<const TmHopVRow> TmHopV::Rows() { return kRows; }

TmHopV::TmHopV(TmComponent* parent, TmTest* test, const TmLayerInfo& info, const TmHopVRow& row)
    : TmLayerNode(parent, info, test), row_(row), mapping_(TmMappingOf(row.kinds, info.GetNodeType())) {
    SelectFreeApplications();
    bg_ = &apps_.Add("SdhHpBGTx", TmTx);
    // The group is created on demand. The check that follows also catches a parent that is not a
    // TmRsMs, for which Group() returns null.
    if (TmRsMs* line = Line()) line->EnsureVcgNode();
    if (!Group())
        throw ExceptionUnexpectedFailure("Cannot create required child HoVcg", "TmHopV", __LINE__);
    TmAddLayerAttributes(ElementName(), row.attributes, parent->GetLayerInfo().GetNodeType(), info.GetPosition());
    BuildDataPaths();
}

// A member without a free pair of either kind is not built.
void TmHopV::SelectFreeApplications() {
    // The two searches are independent, so a node may end up with member pair 2 and path pair 5.
    // Both finish before a slot is added, so a failed search adds none.
    const int member = FreePair(*this, "VcgMemberRx", "VcgMemberTx");
    const int path = FreePair(*this, "SdhHpRx", "SdhHpFGTx");
    if (!member || !path) throw ExceptionRuntimeError("Could not find application", "TmHopV", __LINE__);
    member_rx_name_ = "VcgMemberRx_" + std::to_string(member);
    member_tx_name_ = "VcgMemberTx_" + std::to_string(member);
    hp_rx_name_ = "SdhHpRx_" + std::to_string(path);
    hp_tx_name_ = "SdhHpFGTx_" + std::to_string(path);
    hp_rx_ = &apps_.Add(hp_rx_name_, TmRx);
    hp_tx_ = &apps_.Add(hp_tx_name_, TmTx);
    member_rx_ = &apps_.Add(member_rx_name_, TmRx);
    member_tx_ = &apps_.Add(member_tx_name_, TmTx);
}

// Null when the parent is of another class; the callers test for it.
TmRsMs* TmHopV::Line() { return dynamic_cast<TmRsMs*>(GetParent()); }

// Asked of the line each time: a group removed before its members is gone.
TmHopVcg* TmHopV::Group() {
    TmRsMs* line = Line();
    return line ? line->GetVcgNode() : nullptr;
}

std::string TmHopV::GetChosenName(std::string_view which) const {
    if (which == "hpRx") return hp_rx_name_;
    if (which == "hpTx") return hp_tx_name_;
    if (which == "memberRx") return member_rx_name_;
    if (which == "memberTx") return member_tx_name_;
    // An unknown key gives an empty name, not an error.
    return "";
}

void TmHopV::GetPositionLevels(std::vector<int>& out) {
    const TmLayerInfo& info = GetLayerInfo();
    out = {GetParent()->GetChildTimeslot(info.GetNodeType(), info.GetPosition()), -1, -1, -1, -1};
}

void TmHopV::Mount() {
    const int dir = GetLayerInfo().GetDirection();
    const std::string& layer = ElementName().GetName();
    // Pairs each direction with its two slots and its joined flag, so one loop body serves both.
    // The flag is a pointer because the loop must change the node's own member.
    const struct {
        int dir;
        TmLayerApps::Slot* path;
        TmLayerApps::Slot* member;
        bool* joined;
    } sides[] = {{TmRx, hp_rx_, member_rx_, &joined_rx_}, {TmTx, hp_tx_, member_tx_, &joined_tx_}};
    for (const auto& side : sides) {
        if (dir != TmBoth && dir != side.dir) continue;
        const std::string& path = TmPathOf(*this, side.dir);
        apps_.Configure(*side.path, mapping_, layer, path, row_.standard);
        apps_.Configure(*side.member, kMemberMapping, layer, path, row_.standard);
        if (auto* param = dynamic_cast<DbVcgMemberAppParam*>(side.member->app->GetAppParam())) {
            // The member finds its path application by this name. Its type is the path's mapping,
            // for example 13 for kAu4v, while the member itself is configured with kMemberMapping.
            param->SetHopTestAppId(side.path->name);
            param->SetVcgMemberType(static_cast<std::uint32_t>(mapping_));
        }
        apps_.Enter(*side.path);
        apps_.Enter(*side.member);
        apps_.MountAt(*side.path, path);
        apps_.MountAt(*side.member, path);
        // The flag keeps a repeated Mount from joining twice. It is set only when there was a
        // group to join, so a later Mount can still do it.
        if (TmHopVcg* group = Group(); group && !*side.joined) {
            side.dir == TmRx ? group->AddMemberRx(*side.member->app, *side.path->app)
                             : group->AddMemberTx(*side.member->app, *side.path->app);
            *side.joined = true;
        }
    }
    // Path is coupled with path and member with member, never across the two kinds.
    if (dir == TmBoth) {
        apps_.Couple({hp_rx_, hp_tx_});
        apps_.Couple({member_rx_, member_tx_});
    }
    apps_.Send();
}

// The background transmitter's entry and mount stay the group's.
TmHopV::~TmHopV() {
    apps_.RemoveEntries();
    // Only directions that joined are removed, and a group that has already gone is skipped. This
    // comes before the parameters are released, while the applications handed to the group are
    // still this node's.
    if (TmHopVcg* group = Group()) {
        if (joined_rx_) group->RemoveMemberRx(*member_rx_->app, *hp_rx_->app);
        if (joined_tx_) group->RemoveMemberTx(*member_tx_->app, *hp_tx_->app);
    }
    apps_.ReleaseParameters();
}

void TmHopV::ForApps(DbStream& stream, int dir, bool, TmAppHook hook) {
    if (dir == TmRx) {
        TmLayerApps::Run(*hp_rx_, hook, stream);
        TmLayerApps::Run(*member_rx_, hook, stream);
    } else if (dir == TmTx) {
        TmLayerApps::Run(*hp_tx_, hook, stream);
        // The background transmitter is run here between path and member although Mount does not
        // place it. The order is the same for whichever hook is passed, so what is written and
        // what is read back line up.
        TmLayerApps::Run(*bg_, hook, stream);
        TmLayerApps::Run(*member_tx_, hook, stream);
    }
}


