/*
 * Models the section layers of an SDH or SONET line and decides which paths may still be placed
 * under it. Each row ties a line type to its child rules and links; a rule's width in timeslots is
 * stored as the child's count on creation and read back when free positions are sought. That
 * search walks all positions the rule's maxima allow and keeps those whose timeslots fit the line
 * and are not held by an active child. Mount brings up the regenerator and multiplex section
 * applications in phases and publishes the leaf entries, so the destructor removes those only
 * after a mount.
 */
#include "instruments/transport/test_model/layers/tm_rs_ms.h"

#include <vector>

#include "instruments/transport/test_case/handler/apf_test_application.h"
#include "instruments/transport/test_case/db_test_leaf_branch_structure.h"
#include "instruments/transport/test_case/db_test_structure.h"
#include "instruments/transport/test_model/layers/tm_hop.h"
#include "instruments/transport/test_model/layers/tm_timeslots.h"
#include "instruments/transport/test_model/tm_test.h"

namespace {

using namespace tm_slots;

constexpr int kSdtLayerRs = 3, kSdtLayerMs = 4;
constexpr int kHopBg = 18;
constexpr int kLoadingFromFile = 8;

// Children hang below the multiplex section applications, never the regenerator section ones. One
// transmitter feeds both the foreground and the background of a path.
constexpr TmLayerRelation kPathRelations[] = {
    {"SdhMsRx", "SdhHpRx"}, {"SdhMsTx", "SdhHpFGTx"}, {"SdhMsTx", "SdhHpBGTx"}};
constexpr TmLayerRelation kGroupRelations[] = {
    {"SdhMsRx", "VcgRx"}, {"SdhMsTx", "VcgTx"}, {"SdhMsTx", "SdhHpBGTx"}};
constexpr TmLayerRelation kMemberRelations[] = {
    {"SdhMsRx", "@hpRx"}, {"SdhMsTx", "@hpTx"}, {"SdhMsRx", "@memberRx"}, {"SdhMsTx", "@memberTx"}};

constexpr TmLayerChild Path(int type) { return {type, kPathRelations}; }
constexpr TmLayerChild Member(int type) { return {type, kMemberRelations}; }
constexpr TmLayerChild kGroupChild{kGroup, kGroupRelations};

// The two needed numbers are consecutive, so only the receiver's is passed: 34 becomes {34, 35}.
// The width is the number of timeslots one such path occupies.
constexpr TmLayerRule Hop(int type, std::array<int, 3> maximum, std::uint32_t rx, int width) {
    return {type, maximum, kHopBg, {rx, rx + 1}, width};
}
// Same as Hop, but with 0 where a path names its background.
constexpr TmLayerRule Virtual(int type, std::array<int, 3> maximum, std::uint32_t rx, int width) {
    return {type, maximum, 0, {rx, rx + 1}, width};
}
constexpr TmLayerRule kGroupRule{kGroup, {1, -1, -1}, 0, {94, 95}, 1};

// The maxima bound the search, not the number of paths that fit. AU-4-8c has 4 x 4 = 16 positions
// to try at 24 timeslots each, while the line's 48 timeslots hold two; the timeslot checks drop
// the rest.
constexpr TmLayerRule kStm16Rules[] = {
    Hop(kAu3, {4, 4, 3}, 34, 1),     Hop(kAu4, {4, 4, -1}, 32, 3),    Hop(kAu42c, {4, 4, -1}, 30, 6),
    Hop(kAu43c, {4, 4, -1}, 30, 9),  Hop(kAu44c, {4, -1, -1}, 30, 12), Hop(kAu48c, {4, 4, -1}, 30, 24),
    Hop(kAu416c, {4, -1, -1}, 30, 48), Virtual(kAu3v, {4, 4, 3}, 38, 1), Virtual(kAu4v, {4, 4, -1}, 36, 3),
    kGroupRule};
constexpr TmLayerRule kStm4Rules[] = {
    Hop(kAu3, {4, 3, -1}, 34, 1),    Hop(kAu4, {4, -1, -1}, 32, 3),  Hop(kAu42c, {4, -1, -1}, 30, 6),
    Hop(kAu43c, {4, -1, -1}, 30, 9), Hop(kAu44c, {4, -1, -1}, 30, 12), Virtual(kAu3v, {4, 3, -1}, 38, 1),
    Virtual(kAu4v, {4, -1, -1}, 36, 3), kGroupRule};
constexpr TmLayerRule kStm1Rules[] = {Hop(kAu3, {3, -1, -1}, 34, 1), Hop(kAu4, {1, -1, -1}, 32, 3),
                                      Virtual(kAu3v, {3, -1, -1}, 38, 1), Virtual(kAu4v, {1, -1, -1}, 36, 3),
                                      kGroupRule};
constexpr TmLayerRule kStm0eRules[] = {Hop(kAu3, {1, -1, -1}, 34, 1), Virtual(kAu3v, {1, -1, -1}, 38, 1),
                                       kGroupRule};
// All paths share {16, 3, -1}, which is 48 positions, one per STS-1. Wider paths keep the same
// numbering and rely on the candidate check to reject starts that do not suit their width.
constexpr TmLayerRule kOc48Rules[] = {
    Hop(kSts1, {16, 3, -1}, 72, 1),    Hop(kSts3c, {16, 3, -1}, 70, 3),  Hop(kSts6c, {16, 3, -1}, 70, 6),
    Hop(kSts9c, {16, 3, -1}, 70, 9),   Hop(kSts12c, {16, 3, -1}, 70, 12), Hop(kSts24c, {16, 3, -1}, 70, 24),
    Hop(kSts48c, {16, 3, -1}, 70, 48), Virtual(kSts1v, {16, 3, -1}, 74, 1), Virtual(kSts3v, {16, 3, -1}, 76, 3),
    kGroupRule};
constexpr TmLayerRule kOc12Rules[] = {
    Hop(kSts1, {4, 3, -1}, 72, 1),   Hop(kSts3c, {4, 3, -1}, 70, 3),  Hop(kSts6c, {4, 3, -1}, 70, 6),
    Hop(kSts9c, {4, 3, -1}, 70, 9),  Hop(kSts12c, {4, 3, -1}, 70, 12), Virtual(kSts1v, {4, 3, -1}, 74, 1),
    Virtual(kSts3v, {4, 3, -1}, 76, 3), kGroupRule};
// Level 1 has a single value here, which keeps the STS-1 number on level 2 as in the larger SONET
// lines.
constexpr TmLayerRule kOc3Rules[] = {Hop(kSts1, {1, 3, -1}, 72, 1), Hop(kSts3c, {1, 3, -1}, 70, 3),
                                     Virtual(kSts1v, {1, 3, -1}, 74, 1), Virtual(kSts3v, {1, 3, -1}, 76, 3),
                                     kGroupRule};
constexpr TmLayerRule kSts1eRules[] = {Hop(kSts1, {1, -1, -1}, 72, 1), Virtual(kSts1v, {1, -1, -1}, 74, 1),
                                       kGroupRule};

// Every type that has a rule for a line also has an entry in that line's child list. Keep the two
// in step when adding a type, as the rules offer a child and this list supplies its links.
constexpr TmLayerChild kStm16Children[] = {Path(kAu3),   Path(kAu4),   Path(kAu416c),  Path(kAu48c),
                                           Path(kAu44c), Path(kAu43c), Path(kAu42c),   kGroupChild,
                                           Member(kAu3v), Member(kAu4v)};
constexpr TmLayerChild kStm4Children[] = {Path(kAu3),  Path(kAu4), Path(kAu44c),  Path(kAu43c),
                                          Path(kAu42c), kGroupChild, Member(kAu3v), Member(kAu4v)};
constexpr TmLayerChild kStm1Children[] = {Path(kAu3), Path(kAu4), kGroupChild, Member(kAu3v), Member(kAu4v)};
constexpr TmLayerChild kStm0eChildren[] = {Path(kAu3), kGroupChild, Member(kAu3v)};
constexpr TmLayerChild kOc48Children[] = {Path(kSts1),   Path(kSts48c), Path(kSts24c), Path(kSts12c),
                                          Path(kSts9c),  Path(kSts6c),  Path(kSts3c),  kGroupChild,
                                          Member(kSts1v), Member(kSts3v)};
constexpr TmLayerChild kOc12Children[] = {Path(kSts1),  Path(kSts12c), Path(kSts9c),   Path(kSts6c),
                                          Path(kSts3c), kGroupChild,   Member(kSts1v), Member(kSts3v)};
constexpr TmLayerChild kOc3Children[] = {Path(kSts1), Path(kSts3c), kGroupChild, Member(kSts1v), Member(kSts3v)};
constexpr TmLayerChild kSts1eChildren[] = {Path(kSts1), kGroupChild, Member(kSts1v)};

constexpr TmLayerKind kStm16Kinds[] = {{kStm16, 2}};
constexpr TmLayerKind kStm4Kinds[] = {{kStm4, 3}};
// Two line types share this row but have different mapping numbers, so the mapping is looked up by
// node type and not taken from the row alone. The OC-3 row works the same way.
constexpr TmLayerKind kStm1Kinds[] = {{kStm1, 4}, {kStm1e, 49}};
constexpr TmLayerKind kStm0eKinds[] = {{kStm0e, 50}};
constexpr TmLayerKind kOc48Kinds[] = {{kOc48, 21}};
constexpr TmLayerKind kOc12Kinds[] = {{kOc12, 22}};
constexpr TmLayerKind kOc3Kinds[] = {{kOc3, 23}, {kSts3e, 52}};
constexpr TmLayerKind kSts1eKinds[] = {{kSts1e, 51}};

constexpr TmRsMsRow kRows[] = {
    {"TmStm16", kStm16Kinds, kStm16Rules, kStm16Children}, {"TmStm4", kStm4Kinds, kStm4Rules, kStm4Children},
    {"TmStm1", kStm1Kinds, kStm1Rules, kStm1Children},     {"TmStm0e", kStm0eKinds, kStm0eRules, kStm0eChildren},
    {"TmOc48", kOc48Kinds, kOc48Rules, kOc48Children},     {"TmOc12", kOc12Kinds, kOc12Rules, kOc12Children},
    {"TmOc3", kOc3Kinds, kOc3Rules, kOc3Children},         {"TmSts1e", kSts1eKinds, kSts1eRules, kSts1eChildren},
};

}  // namespace

std::span<const TmRsMsRow> TmRsMs::Rows() { return kRows; }

// Searches all kinds, since a row can serve two types: kStm1e is found as the second kind of
// TmStm1. Gives null for a type that is not a line.
const TmRsMsRow* TmRsMs::RowOf(int nodeType) {
    for (const TmRsMsRow& row : kRows)
        for (const TmLayerKind& kind : row.kinds)
            if (kind.node_type == nodeType) return &row;
    return nullptr;
}

TmRsMs::TmRsMs(TmComponent* parent, TmTest* test, const TmLayerInfo& info, const TmRsMsRow& row)
    : TmLayerNode(parent, info, test), row_(row) {
    BuildDataPaths();
    rs_rx_ = &apps_.Add("SdhRsRx", TmRx);
    ms_rx_ = &apps_.Add("SdhMsRx", TmRx);
    rs_tx_ = &apps_.Add("SdhRsTx", TmTx);
    ms_tx_ = &apps_.Add("SdhMsTx", TmTx);
    mapping_ = TmMappingOf(row.kinds, info.GetNodeType());
    TmAddLayerRules(*this, row.rules);
}

// The children go before the applications they are linked to. A node that was never mounted has no
// leaf entries, hence the test of mapped_.
TmRsMs::~TmRsMs() {
    DeleteChildren();
    if (mapped_) {
        apps_.Leaves().RemoveFirstMapEntry(kSdtLayerRs);
        apps_.Leaves().RemoveFirstMapEntry(kSdtLayerMs);
    }
    apps_.ReleaseAll();
}

// Derived from the line type, as these rows have no field for the standard.
int TmRsMs::GetStandard() const { return LineStandard(GetLayerInfo().GetNodeType()); }

bool TmRsMs::CanModifyChildren() { return TmLayerMayChange(*this); }

void TmRsMs::Mount() {
    const int dir = GetLayerInfo().GetDirection();
    const std::string& layer = ElementName().GetName();
    // Three separate passes, so every application is configured before one is entered, and every
    // one is entered before one is mounted. Merging the loops would mount the regenerator section
    // before the multiplex section had its entry.
    for (TmLayerApps::Slot* slot : {rs_rx_, ms_rx_, rs_tx_, ms_tx_})
        if (dir == TmBoth || dir == slot->dir) apps_.Configure(*slot, mapping_, layer, TmPathOf(*this, slot->dir), GetStandard());
    for (TmLayerApps::Slot* slot : {rs_rx_, ms_rx_, rs_tx_, ms_tx_})
        if (dir == TmBoth || dir == slot->dir) apps_.Enter(*slot);
    for (TmLayerApps::Slot* slot : {rs_rx_, ms_rx_, rs_tx_, ms_tx_})
        if (dir == TmBoth || dir == slot->dir) apps_.MountAt(*slot, TmPathOf(*this, slot->dir));
    // Each section couples its own receiver and transmitter, giving two pairs and not one group of
    // four. This needs both directions to be configured.
    if (dir == TmBoth) {
        apps_.Couple({rs_rx_, rs_tx_});
        apps_.Couple({ms_rx_, ms_tx_});
    }
    apps_.Send();
    apps_.Leaves().AddFirstMapEntry(kSdtLayerRs, rs_rx_->name);
    apps_.Leaves().AddFirstMapEntry(kSdtLayerMs, ms_rx_->name);
    mapped_ = true;
}

int TmRsMs::GetChildTimeslot(int nodeType, const TmPosition& position) {
    // The qualification is required: inside the class the plain name finds this two-argument
    // method and hides the function of the namespace.
    return tm_slots::GetChildTimeslot(GetLayerInfo().GetNodeType(), nodeType, position.GetLevel(1),
                                      position.GetLevel(2), position.GetLevel(3));
}

// The regenerator section runs before the multiplex section in both directions, so saving and
// restoring meet the stream in one order. The second-receiver flag is ignored.
void TmRsMs::ForApps(DbStream& stream, int dir, bool, TmAppHook hook) {
    if (dir == TmRx) {
        TmLayerApps::Run(*rs_rx_, hook, stream);
        TmLayerApps::Run(*ms_rx_, hook, stream);
    } else if (dir == TmTx) {
        TmLayerApps::Run(*rs_tx_, hook, stream);
        TmLayerApps::Run(*ms_tx_, hook, stream);
    }
}




// Claims only the group, under key 0, so it precedes any child stored under a positive key. False
// means that nothing was stored and the caller still has to order the child.
bool TmRsMs::OrderChildForSave(TmComponent* child, std::map<int, TmComponent*>& ordered) {
    if (child->GetLayerInfo().GetNodeType() != kGroup) return false;
    ordered[0] = child;
    return true;
}

// The check works on types alone, with one entry per active child, so repeated types stay visible
// to it. It is also told whether the test is being loaded from a file.
bool TmRsMs::IsChildSlotTaken(const std::list<TmComponent*>& active, int nodeType) {
    std::vector<int> types;
    for (TmComponent* child : active) types.push_back(child->GetLayerInfo().GetNodeType());
    return IsLineSlotTaken(types, nodeType, GetTest()->GetTestState() == kLoadingFromFile);
}

// Level 1 outermost; a level whose maximum is -1 ends the candidate.
void TmRsMs::ComputeAvailablePositions(bool checkTaken, const TmChildAllowed& rule,
                                       TmChildLayerAvailability& availability,
                                       const std::list<TmComponent*>& active) {
    const int type = rule.GetNodeType();
    const int width = rule.GetRuleFlag();
    const auto& maximum = rule.GetMaximumPosition().GetLevels();
    // These types have positions on level 1 only and skip the timeslot checks below; the common
    // evaluation decides on them.
    if (type == kGroup || type == kGfp) {
        for (int l1 = 0; l1 < maximum[0]; ++l1)
            EvaluatePosition(checkTaken, availability, TmPosition(l1, -1, -1, -1, -1), width, active);
        return;
    }
    // Counts the leading levels in use: {4, 3, -1} gives 2. The bound is tested before the element
    // is read, so a full array is not overrun.
    int used = 0;
    while (used < TmPosition::kLevels && maximum[used] != -1) ++used;
    if (used == 0) return;
    std::vector<int> counts(maximum.begin(), maximum.begin() + used);
    // The loop below counts each level upwards until it equals its maximum. Starting from 0 it
    // would never meet a maximum of 0, so such a rule has to end here.
    for (int count : counts)
        if (count < 1) return;
    // The children hold their timeslots whichever candidate is looked at.
    const std::vector<SlotUse> children = SlotUsesOf(active);
    std::vector<int> at(used, 0);
    // Steps through the positions like an odometer, with the innermost level turning fastest.
    while (true) {
        // Starts with every level at -1, so the levels the rule does not use stay unset. Levels
        // are numbered from 1, the vector from 0, hence the offset.
        TmPosition candidate(-1, -1, -1, -1, -1);
        for (int level = 0; level < used; ++level) candidate.SetLevel(level + 1, at[level]);
        // Asked first, so that no timeslot is worked out for a position the caller has no interest
        // in.
        if (availability.Wants(candidate)) {
            const int ts = GetChildTimeslot(type, candidate);
            if (IsTimeslotCandidate(GetLayerInfo().GetNodeType(), type, ts, width) &&
                IsTimeslotFree(type, ts, width, children))
                availability.AddAvailablePosition(candidate);
        }
        // Carries into the next outer level when one is full. With maxima {4, 3}, position (0, 2)
        // is followed by (1, 0); after (3, 2) both levels wrap, level drops to -1 and the search
        // ends after 12 positions.
        int level = used - 1;
        while (level >= 0 && ++at[level] == counts[level]) at[level--] = 0;
        if (level < 0) return;
    }
}

// Turns each child into its type, first timeslot and width. The width is the child's count, so
// this relies on CreateChild having set it.
std::vector<SlotUse> TmRsMs::SlotUsesOf(const std::list<TmComponent*>& active) {
    std::vector<SlotUse> children;
    for (TmComponent* child : active) {
        const TmLayerInfo& info = child->GetLayerInfo();
        children.push_back({info.GetNodeType(), GetChildTimeslot(info.GetNodeType(), info.GetPosition()),
                            info.GetCount()});
    }
    return children;
}

// The count of a path under a line is its width in timeslots.
TmComponent* TmRsMs::CreateChild(TmLayerInfo& info) {
    // Must happen before the child is built from info. An AU-4 gets 3 and an AU-4-4c gets 12; a
    // type without a rule keeps the count the caller gave. The caller's info is changed too, being
    // passed by reference.
    if (const TmLayerRule* rule = TmFindLayerRule(row_.rules, info.GetNodeType())) info.SetCount(rule->width);
    return TmMakeLayerChild(*this, info, row_.children);
}

// Can be called repeatedly, since an existing group ends it at once. A new group takes position 0,
// the only one its rule allows, and the line's own direction.
void TmRsMs::EnsureVcgNode() {
    if (GetVcgNode()) return;
    TmLayerInfo group(kGroup);
    group.SetPosition(TmPosition(0, -1, -1, -1, -1));
    group.SetDirection(GetLayerInfo().GetDirection());
    AddChild(group, nullptr);
}
