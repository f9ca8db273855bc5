/*
 * Models a low-order tributary node whose differences between TU and VT classes sit in constant
 * rows, so the methods hold no per-class branches. The constructor adds three application slots,
 * publishes the receiver as a leaf and installs the row's child rules. Mount later configures and
 * enters the applications of the node's direction, and the destructor withdraws the leaf entry
 * before the slots are released. Two free functions, for completing an empty node and for visiting
 * applications in a fixed order, are kept outside the class so that other low-order nodes can
 * share them.
 */
#include "instruments/transport/test_model/layers/tm_lop.h"

#include "instruments/transport/database/db_test_structure_container.h"
#include "instruments/transport/test_case/handler/apf_test_application.h"
#include "instruments/transport/layers/sonet_sdh/background/db_bg_lp_app_param_tx.h"
#include "instruments/transport/test_case/db_test_leaf_branch_structure.h"
#include "instruments/transport/test_model/layers/tm_hop.h"
#include "instruments/transport/test_model/layers/tm_timeslots.h"
#include "instruments/transport/test_model/tm_root.h"
#include "instruments/transport/test_model/tm_test.h"

namespace {

using namespace tm_slots;

constexpr int kSdtLayerLop = 6;
constexpr int kPayload = 46, kE1 = 28, kDs1 = 45;
constexpr int kPdhBg = 29, kLopBg = 24;

// Each pair names an application of this node and then the one below it. The DS1 and E1 names must
// match the receiver and transmitter names in the TmPdh rows.
constexpr TmLayerRelation kPattern[] = {{"SdhLpRx", "@rx"}, {"SdhLpFGTx", "@tx"}};
constexpr TmLayerRelation kDs1Child[] = {{"SdhLpRx", "Ds1OhRx"}, {"SdhLpFGTx", "Ds1OhTx"}};
constexpr TmLayerRelation kE1Child[] = {{"SdhLpRx", "E1OhRx"}, {"SdhLpFGTx", "E1OhTx"}};
constexpr TmLayerChild kChildren[] = {{kPayload, kPattern}, {kDs1, kDs1Child}, {kE1, kE1Child}};

constexpr TmLayerRule kDs1Rule{kDs1, {1, -1, -1}, kPdhBg, {88, 89}};
constexpr TmLayerRule kE1Rule{kE1, {1, -1, -1}, kPdhBg, {54, 55}};
// The payload rule differs between rows only in its third field: TU rows pass 0, VT rows pass
// kLopBg.
constexpr TmLayerRule Payload(int second) { return {kPayload, {1, -1, -1}, second, {106, 107}}; }
constexpr TmLayerRule kTu11Rules[] = {kDs1Rule, Payload(0)};
constexpr TmLayerRule kTu12Rules[] = {kE1Rule, kDs1Rule, Payload(0)};
constexpr TmLayerRule kTu2Rules[] = {Payload(0)};
constexpr TmLayerRule kVt15Rules[] = {kDs1Rule, Payload(kLopBg)};
constexpr TmLayerRule kVt2Rules[] = {kE1Rule, Payload(kLopBg)};
constexpr TmLayerRule kVt6Rules[] = {Payload(kLopBg)};

// Each attribute takes its value from a position level. Under an AU-4 the levels 1, 2, 3 give k,
// l, m; under an AU-3 there is no k, so l moves up to level 1.
constexpr TmLayerAttribute kKLM[] = {{"k", 1}, {"l", 2}, {"m", 3}};
constexpr TmLayerAttribute kLM[] = {{"l", 1}, {"m", 2}};
constexpr TmLayerAttribute kKLM0[] = {{"k", 1}, {"l", 2}, {"m", 0}};
constexpr TmLayerAttribute kLM0[] = {{"l", 1}, {"m", 0}};
constexpr TmLayerAttributes kTuAttributes[] = {{kAu4, kKLM}, {kAu3, kLM}};
constexpr TmLayerAttributes kTu2Attributes[] = {{kAu4, kKLM0}, {kAu3, kLM0}};
constexpr TmLayerAttributes kVtAttributes[] = {{-1, kLM}};

constexpr TmLayerKind kTu11Kind[] = {{kTu11, 19}};
constexpr TmLayerKind kTu12Kind[] = {{kTu12, 18}};
constexpr TmLayerKind kTu2Kind[] = {{kTu2, 17}};
constexpr TmLayerKind kVt15Kind[] = {{kVt15, 37}};
constexpr TmLayerKind kVt2Kind[] = {{kVt2, 36}};
constexpr TmLayerKind kVt6Kind[] = {{kVt6, 35}};

// The spans point into the arrays above and every node keeps a reference to its row, so all of
// this needs static storage.
constexpr TmLopRow kRows[] = {
    {"TmTu11", kTu11Kind, 3, kTuAttributes, kTu11Rules, kChildren},
    {"TmTu12", kTu12Kind, 3, kTuAttributes, kTu12Rules, kChildren},
    {"TmTu2", kTu2Kind, 3, kTu2Attributes, kTu2Rules, kChildren},
    {"TmVt15", kVt15Kind, 4, kVtAttributes, kVt15Rules, kChildren},
    {"TmVt2", kVt2Kind, 4, kVtAttributes, kVt2Rules, kChildren},
    {"TmVt6", kVt6Kind, 4, kVtAttributes, kVt6Rules, kChildren},
};

}  // namespace

// Only a node with no active child in either direction gets a payload. The qualified call to the
// base version matters: CompleteTree is virtual and the overrides call this function, so an
// unqualified call would recurse without end.
void TmCompleteWithPayload(TmComposite& node) {
    std::list<TmComponent*> active;
    node.GetActiveChildren(active, TmBoth);
    if (active.empty())
        node.AddChild(TmLayerInfo(kPayload), nullptr);
    else
        node.TmComposite::CompleteTree();
}

// A direction other than TmRx or TmTx runs nothing. Foreground before background is a fixed order,
// since a hook that restores from the stream must meet the applications as the saving hook did.
void TmForPathDirection(DbStream& stream, int dir, TmAppHook hook, const TmLayerApps::Slot& rx,
                        const TmLayerApps::Slot& fg, const TmLayerApps::Slot& bg) {
    if (dir == TmRx) TmLayerApps::Run(rx, hook, stream);
    if (dir != TmTx) return;
    TmLayerApps::Run(fg, hook, stream);
    TmLayerApps::Run(bg, hook, stream);
}

std::span<const TmLopRow> TmLop::Rows() { return kRows; }

TmLop::TmLop(TmComponent* parent, TmTest* test, const TmLayerInfo& info, const TmLopRow& row)
    : TmLayerNode(parent, info, test), row_(row), mapping_(TmMappingOf(row.kinds, info.GetNodeType())) {
    rx_ = &apps_.Add("SdhLpRx", TmRx);
    fg_ = &apps_.Add("SdhLpFGTx", TmTx);
    bg_ = &apps_.Add("SdhLpBGTx", TmTx);
    apps_.Leaves().AddFirstMapEntry(kSdtLayerLop, rx_->name);
    TmAddLayerAttributes(ElementName(), row.attributes, parent->GetLayerInfo().GetNodeType(), info.GetPosition());
    BuildDataPaths();
    TmAddLayerRules(*this, row.rules);
}

// The children go first: apps_ is destroyed before the base class part, so children left to the
// base would outlast the applications they are linked to.
TmLop::~TmLop() {
    DeleteChildren();
    apps_.Leaves().RemoveFirstMapEntry(kSdtLayerLop);
    apps_.ReleaseAll();
}

bool TmLop::CanModifyChildren() { return TmLayerMayChange(*this); }

// Folds up to three levels into one tributary index and fills the rest with -1. The parent's type
// is needed because the same level means different things under an AU-4 and an AU-3.
void TmLop::GetPositionLevels(std::vector<int>& out) {
    const TmLayerInfo& info = GetLayerInfo();
    const TmPosition& at = info.GetPosition();
    out = {GetTributaryIndex(info.GetNodeType(), GetParent()->GetLayerInfo().GetNodeType(), at.GetLevel(1),
                             at.GetLevel(2), at.GetLevel(3)),
           -1, -1, -1, -1};
}

// The receiver is placed in one call, while the transmit side is done in steps because the
// background's parameters must be filled in between its configuration and its entry.
void TmLop::Mount() {
    const int dir = GetLayerInfo().GetDirection();
    const std::string& layer = ElementName().GetName();
    if (dir == TmBoth || dir == TmRx) apps_.Place(*rx_, mapping_, layer, TmPathOf(*this, TmRx), row_.standard);
    if (dir == TmBoth || dir == TmTx) {
        const std::string& path = TmPathOf(*this, TmTx);
        apps_.Configure(*fg_, mapping_, layer, path, row_.standard);
        apps_.Enter(*fg_);
        apps_.Configure(*bg_, mapping_, layer, path, row_.standard, false);
        // With parameters of another type only the three numbers are skipped; the update and the
        // entry below still happen.
        if (auto* bg = dynamic_cast<DbBgLpAppParamTx*>(bg_->app->GetAppParam())) {
            // Reads the numbers back from the attributes the constructor set, so the background
            // follows the same k, l and m as the element name.
            const auto number = [this](const char* name) {
                return static_cast<std::uint8_t>(GetBackgroundNumber(ElementName().GetAttribute(name)));
            };
            bg->SetForegroundTug3TimeslotNumber(number("k"));
            bg->SetForegroundTug2TimeslotNumber(number("l"));
            bg->SetForegroundTuTimeslotNumber(number("m"));
        }
        bg_->app->GetAppParam()->Update();
        apps_.Enter(*bg_);
        // The background transmitter hangs below no application and is not mounted.
        if (auto* entry = apps_.Entries().Find(GetRoot()->GetAppNumber(bg_->name)))
            entry->ParentId = DbTestStructureContainer::kNoNode;
        apps_.MountAt(*fg_, path);
    }
    // Coupling needs both sides configured, which only a two-way node has. Send comes last so that
    // it follows every entry, parent change and mount.
    if (dir == TmBoth) apps_.Couple({rx_, fg_});
    apps_.Send();
}

void TmLop::CompleteTree() { TmCompleteWithPayload(*this); }

TmComponent* TmLop::CreateChild(TmLayerInfo& info) { return TmMakeLayerChild(*this, info, row_.children); }




// The unnamed flag is ignored: this node has one receiver, so a second-receiver pass visits the
// same one.
void TmLop::ForApps(DbStream& stream, int dir, bool, TmAppHook hook) {
    TmForPathDirection(stream, dir, hook, *rx_, *fg_, *bg_);
}
