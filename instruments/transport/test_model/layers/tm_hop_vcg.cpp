/*
 * Runs the virtual concatenation group node under a line: it places the group's receive and
 * transmit applications and the background transmitter, then lets member nodes join and leave per
 * direction. The constructor collects the three slots and registers with the line, Mount writes
 * parameters, entries and mounts, and the destructor takes them back. Membership steers the rest:
 * a joining member marks the test mountable and allows a payload child, and when the last one has
 * left both directions the children go and the mark is cleared.
 */
#include "instruments/transport/test_model/layers/tm_hop_vcg.h"

#include "instruments/transport/test_case/handler/apf_test_application.h"
#include "instruments/transport/runtime/trace.h"
#include "instruments/transport/layers/gfp_vcat/db_vcg_app_param.h"
#include "instruments/transport/layers/gfp_vcat/db_vcg_member_app_param.h"
#include "instruments/transport/layers/gfp_vcat/vcg_group_host.h"
#include "instruments/transport/layers/gfp_vcat/vcg_member_path_host.h"
#include "instruments/transport/layers/sonet_sdh/background/db_bg_hp_app_param_tx.h"
#include "instruments/transport/test_model/layers/tm_rs_ms.h"
#include "instruments/transport/test_model/tm_test.h"

namespace {

// The same number as kPayload but another meaning: this is the mapping written into application
// parameters, while kPayload is a child node type.
constexpr int kGroupMapping = 46;
constexpr int kPayload = 46, kGfp = 49;
constexpr char kLayer[] = "HoVcg";

constexpr TmLayerRelation kGfpChild[] = {{"VcgRx", "GfpRx"},            {"VcgTx", "GfpTx"},
                                         {"GfpRx", "GfpSignalRx"},       {"GfpTx", "GfpSignalTx"},
                                         {"GfpSignalRx", "GfpFAdapterRx"}, {"GfpSignalTx", "GfpFAdapterTx"}};
constexpr TmLayerRelation kPattern[] = {{"VcgRx", "@rx"}, {"VcgTx", "@tx"}};
constexpr TmLayerRule kRules[] = {{kGfp, {1, -1, -1}, 0, {90, 91, 92, 93}}, {kPayload, {1, -1, -1}, 0, {106, 107}}};
constexpr TmLayerChild kChildren[] = {{kGfp, kGfpChild}, {kPayload, kPattern}};
constexpr TmLayerKind kKinds[] = {{48, kGroupMapping}};
constexpr TmLayerAttribute kGroupAttribute[] = {{"group", 1}};
// The -1 row applies under every parent type. Level 1 is written one-based, so a group at position
// 0 gets group="1".
constexpr TmLayerAttributes kAttributes[] = {{-1, kGroupAttribute}};
constexpr TmHopVcgRow kRows[] = {{"TmHopVcg", kKinds, kRules, kChildren}};

// Null when the application carries another parameter type, so callers test the result before use.
DbVcgAppParam* GroupParam(const TmLayerApps::Slot& slot) {
    return dynamic_cast<DbVcgAppParam*>(slot.app->GetAppParam());
}

}  // namespace

std::span<const TmHopVcgRow> TmHopVcg::Rows() { return kRows; }

TmHopVcg::TmHopVcg(TmComponent* parent, TmTest* test, const TmLayerInfo& info, const TmHopVcgRow& row)
    : TmLayerNode(parent, info, test), row_(row), line_(dynamic_cast<TmRsMs*>(parent)) {
    // The slots are added before the line learns of this node, so an application that can't be
    // found throws without leaving the line pointing at a half-built group.
    TmAddLayerAttributes(ElementName(), kAttributes, parent->GetLayerInfo().GetNodeType(), info.GetPosition());
    BuildDataPaths();
    rx_ = &apps_.Add("VcgRx", TmRx);
    tx_ = &apps_.Add("VcgTx", TmTx);
    bg_ = &apps_.Add("SdhHpBGTx", TmTx);
    if (line_) line_->SetVcgNode(this);
    TmAddLayerRules(*this, row.rules);
}

// The group owns the background transmitter's entry: its members leave it.
TmHopVcg::~TmHopVcg() {
    // Children go first, while the group's own entries and mounts still exist.
    DeleteChildren();
    apps_.ReleaseAll();
    // ReleaseAll resets only parameters this node owns. This also resets those without an owner
    // and leaves alone any that another object holds.
    for (const TmLayerApps::Slot* slot : {rx_, tx_})
        if (DbVcgAppParam* param = GroupParam(*slot); param && !param->GetOwner()) param->SetDefaults();
    // The line may have been given another group meanwhile; only a pointer to this node is
    // cleared.
    if (line_ && line_->GetVcgNode() == this) line_->SetVcgNode(nullptr);
}

void TmHopVcg::ConfigureVcgApplication(int mapping, int direction, const std::string& layerName,
                                       const std::string& dataPath, int standard, DbAppParamBase* param) {
    // Update is held back here so that the group number and member type travel in the single
    // Update at the end. levels[0] needs GetPositionLevels to deliver at least one level.
    ConfigureTestApplication(mapping, direction, layerName, dataPath, standard, param, false);
    if (auto* group = dynamic_cast<DbVcgAppParam*>(param)) {
        std::vector<int> levels;
        GetPositionLevels(levels);
        group->SetVcgNumber(static_cast<std::uint32_t>(levels[0]));
        group->SetVcgMemberType(0);
    }
    param->Update();
}

void TmHopVcg::Mount() {
    const int dir = GetLayerInfo().GetDirection();
    if (dir == TmBoth || dir == TmRx) {
        const std::string& path = TmPathOf(*this, TmRx);
        ConfigureVcgApplication(kGroupMapping, 2, kLayer, path, 0, rx_->app->GetAppParam());
        apps_.Enter(*rx_);
        apps_.MountAt(*rx_, path);
    }
    if (dir == TmBoth || dir == TmTx) {
        const std::string& path = TmPathOf(*this, TmTx);
        ConfigureVcgApplication(kGroupMapping, 1, kLayer, path, 0, tx_->app->GetAppParam());
        apps_.Enter(*tx_);
        apps_.MountAt(*tx_, path);
        // The background transmitter shares the transmit path and exists only in that direction.
        // Its update is deferred too, so the status set on the next line is included.
        apps_.Configure(*bg_, kGroupMapping, kLayer, path, 0, false);
        if (auto* bg = dynamic_cast<DbBgHpAppParamTx*>(bg_->app->GetAppParam())) bg->SetNextGenStatus(true);
        bg_->app->GetAppParam()->Update();
        apps_.Enter(*bg_);
        apps_.MountAt(*bg_, path);
    }
    if (dir == TmBoth) apps_.Couple({rx_, tx_});
    // Both parameters return to number 0 and type 0 whichever directions were mounted. AddMember
    // reads type 0 as "not decided yet".
    for (const TmLayerApps::Slot* slot : {rx_, tx_})
        if (DbVcgAppParam* param = GroupParam(*slot)) {
            param->SetVcgNumber(0);
            param->SetVcgMemberType(0);
        }
    apps_.Send();
}

// One direction with a member is enough, so a receive-only group counts as populated.
bool TmHopVcg::HasMembers() const {
    for (const TmLayerApps::Slot* slot : {rx_, tx_})
        if (DbVcgAppParam* param = GroupParam(*slot); param && param->GetMemberCount() != 0) return true;
    return false;
}

void TmHopVcg::AddMember(TmLayerApps::Slot& group, ApfTestApplication& member, ApfTestApplication& path) {
    DbVcgAppParam* param = GroupParam(group);
    if (param) {
        param->AddMember(member, path);
        auto* member_param = dynamic_cast<DbVcgMemberAppParam*>(member.GetAppParam());
        // The first member with a nonzero type decides for the group. With the group at 0, a
        // member of type 2 makes it 2, and a later member of type 3 leaves it at 2.
        if (param->GetVcgMemberType() == 0 && member_param)
            param->SetVcgMemberType(static_cast<std::uint8_t>(member_param->GetVcgMemberType()));
    }
    if (auto* host = dynamic_cast<VcgGroupHost*>(group.app))
        host->SetMemberSignalLabel(path, GetTest()->GetTestCaseHandler());
    else if (!std::exchange(traced_label_, true))
        TraceWarning("TmHopVcg::AddMember(): %s sets no member signal label", group.name.c_str());
    if (auto* host = dynamic_cast<VcgMemberPathHost*>(&path))
        host->AttachVcgMember(member);
    else if (!std::exchange(traced_attach_, true))
        TraceWarning("TmHopVcg::AddMember(): %s carries no member", path.GetIdentifier().GetName().c_str());
    GetTest()->SetMountable(true);
}

void TmHopVcg::RemoveMember(TmLayerApps::Slot& group, ApfTestApplication& member, ApfTestApplication& path) {
    // The path application lets go of the member before the group's parameter drops it, the
    // reverse of AddMember.
    if (auto* host = dynamic_cast<VcgMemberPathHost*>(&path)) host->DetachVcgMember();
    if (DbVcgAppParam* param = GroupParam(group)) {
        param->RemoveMember(member);
        // An emptied direction returns to type 0, so that the next member to join decides it anew.
        if (param->GetMemberCount() == 0) param->SetVcgMemberType(0);
    }
    // The payload serves both directions, so it stays until neither has a member.
    if (HasMembers()) return;
    RemoveAllChildren();
    GetTest()->SetMountable(false);
}

// A group without members reports its slot as taken, which keeps a child from being offered before
// there is anything to carry it.
bool TmHopVcg::IsChildSlotTaken(const std::list<TmComponent*>& active, int) { return !active.empty() || !HasMembers(); }

void TmHopVcg::CompleteTree() {
    std::list<TmComponent*> active;
    GetActiveChildren(active, TmBoth);
    if (active.empty()) {
        // Only a populated group gets the default payload; an empty one stays without children. An
        // existing child is completed by the base class instead.
        if (HasMembers()) AddChild(TmLayerInfo(kPayload), nullptr);
    } else {
        TmComposite::CompleteTree();
    }
}

TmComponent* TmHopVcg::CreateChild(TmLayerInfo& info) { return TmMakeLayerChild(*this, info, row_.children); }




void TmHopVcg::ForApps(DbStream& stream, int dir, bool, TmAppHook hook) {
    // Only a single direction selects an application; TmBoth runs nothing. The background
    // transmitter is not part of the pass.
    if (dir == TmRx || dir == TmTx) TmLayerApps::Run(dir == TmRx ? *rx_ : *tx_, hook, stream);
}
