/*
 * Runs the three applications of a TU-3 node. The constructor reserves them in slots, adds the
 * attributes to the element name, builds the data paths and registers the child rules from the
 * tables below. Mount then configures, enters and mounts those the node's direction calls for, and
 * the destructor gives back what Mount took.
 */
#include "instruments/transport/test_model/layers/tm_tu3.h"

#include "instruments/transport/database/db_test_structure_container.h"
#include "instruments/transport/test_case/handler/apf_test_application.h"
#include "instruments/transport/layers/sonet_sdh/background/db_bg_tu3_app_param_tx.h"
#include "instruments/transport/test_case/db_test_leaf_branch_structure.h"
#include "instruments/transport/test_model/layers/tm_hop.h"
#include "instruments/transport/test_model/layers/tm_lop.h"
#include "instruments/transport/test_model/tm_root.h"
#include "instruments/transport/test_model/tm_test.h"

namespace {

// The key of this node's entry in the first leaf map: Mount adds the receiver's name under it and
// the destructor removes it, so both must use the same value.
constexpr int kSdtLayerTu3 = 7;
constexpr int kMapping = 16, kStandard = 3;
constexpr int kPayload = 46, kE3 = 26, kDs3 = 44, kPdhBg = 29;

constexpr TmLayerRelation kPattern[] = {{"SdhTu3Rx", "@rx"}, {"SdhTu3FGTx", "@tx"}};
constexpr TmLayerRelation kDs3Child[] = {{"SdhTu3Rx", "Ds3OhRx"}, {"SdhTu3FGTx", "Ds3OhTx"}};
constexpr TmLayerRelation kE3Child[] = {{"SdhTu3Rx", "E3OhRx"}, {"SdhTu3FGTx", "E3OhTx"}};
constexpr TmLayerChild kChildren[] = {{kPayload, kPattern}, {kDs3, kDs3Child}, {kE3, kE3Child}};
constexpr TmLayerRule kRules[] = {{kE3, {1, -1, -1}, kPdhBg, {50, 51}},
                                  {kDs3, {1, -1, -1}, kPdhBg, {84, 85}},
                                  {kPayload, {1, -1, -1}, 0, {106, 107}}};
constexpr TmLayerAttribute kKLM[] = {{"k", 1}, {"l", 0}, {"m", 0}};
constexpr TmLayerAttributes kAttributes[] = {{-1, kKLM}};
constexpr TmLayerKind kKinds[] = {{20, kMapping}};
constexpr TmTu3Row kRows[] = {{"TmTu3", kKinds, kRules, kChildren}};

}  // namespace

std::span<const TmTu3Row> TmTu3::Rows() { return kRows; }

TmTu3::TmTu3(TmComponent* parent, TmTest* test, const TmLayerInfo& info, const TmTu3Row& row)
    : TmLayerNode(parent, info, test), row_(row) {
    rx_ = &apps_.Add("SdhTu3Rx", TmRx);
    fg_ = &apps_.Add("SdhTu3FGTx", TmTx);
    bg_ = &apps_.Add("SdhTu3BGTx", TmTx);
    TmAddLayerAttributes(ElementName(), kAttributes, parent->GetLayerInfo().GetNodeType(), info.GetPosition());
    BuildDataPaths();
    TmAddLayerRules(*this, row.rules);
}

// The children go first, while the applications of this node are still held, and the slots are
// released last.
TmTu3::~TmTu3() {
    DeleteChildren();
    // Mount sets the flag once its entry is added, so a node destroyed without being mounted does
    // not take out an entry it never made.
    if (mapped_) apps_.Leaves().RemoveFirstMapEntry(kSdtLayerTu3);
    apps_.ReleaseAll();
}

bool TmTu3::CanModifyChildren() { return TmLayerMayChange(*this); }

void TmTu3::Mount() {
    const int dir = GetLayerInfo().GetDirection();
    const std::string& layer = ElementName().GetName();
    if (dir == TmBoth || dir == TmRx) apps_.Place(*rx_, kMapping, layer, TmPathOf(*this, TmRx), kStandard);
    if (dir == TmBoth || dir == TmTx) {
        const std::string& path = TmPathOf(*this, TmTx);
        apps_.Configure(*fg_, kMapping, layer, path, kStandard);
        apps_.Enter(*fg_);
        apps_.Configure(*bg_, kMapping, layer, path, kStandard, false);
        // The number is level 1 of the node's position, cut to eight bits. It is set before
        // Update, and a parameter object of another type is left as it is.
        if (auto* bg = dynamic_cast<DbBgTu3AppParamTx*>(bg_->app->GetAppParam()))
            bg->SetForegroundTug3TimeslotNumber(static_cast<std::uint8_t>(GetLayerInfo().GetPosition().GetLevel(1)));
        bg_->app->GetAppParam()->Update();
        apps_.Enter(*bg_);
        // The lookup goes by application number and can succeed only after Enter has made the
        // entry, so the parent is cleared here and not earlier.
        if (auto* entry = apps_.Entries().Find(GetRoot()->GetAppNumber(bg_->name)))
            entry->ParentId = DbTestStructureContainer::kNoNode;
        apps_.MountAt(*fg_, path);
        apps_.MountAt(*bg_, path);
    }
    // Coupling needs both ends, so a one-way node skips it. The background transmitter stays out
    // of the pair.
    if (dir == TmBoth) apps_.Couple({rx_, fg_});
    apps_.Send();
    apps_.Leaves().AddFirstMapEntry(kSdtLayerTu3, rx_->name);
    mapped_ = true;
}

void TmTu3::CompleteTree() { TmCompleteWithPayload(*this); }

TmComponent* TmTu3::CreateChild(TmLayerInfo& info) { return TmMakeLayerChild(*this, info, row_.children); }




// The flag for a second receiver is ignored because this node has just one.
void TmTu3::ForApps(DbStream& stream, int dir, bool, TmAppHook hook) {
    TmForPathDirection(stream, dir, hook, *rx_, *fg_, *bg_);
}
