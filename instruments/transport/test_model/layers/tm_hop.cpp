/*
 * Drives the high-order path classes from one table, whose row supplies the mapping, name
 * attributes, child rules and child relations. The constructor adds a receiver and two
 * transmitters, and Mount configures, enters and mounts those its direction covers. The background
 * transmitter's parameters are shared by several paths, so Mount extends their timeslot list
 * instead of replacing it. Flags record what Mount has done, so that the destructor undoes no more
 * than that.
 */
#include "instruments/transport/test_model/layers/tm_hop.h"

#include <algorithm>

#include "instruments/transport/test_case/handler/apf_test_application.h"
#include "instruments/transport/layers/sonet_sdh/background/db_bg_hp_app_param_tx.h"
#include "instruments/transport/test_case/db_test_leaf_branch_structure.h"
#include "instruments/transport/test_model/layers/tm_lop.h"
#include "instruments/transport/test_model/layers/tm_timeslots.h"
#include "instruments/transport/test_model/tm_test.h"

namespace {

using namespace tm_slots;

constexpr int kSdtLayerHop = 5;
constexpr int kPayload = 46;
constexpr int kPdhBg = 29, kLopBg = 24, kHopBg = 18;

// In these relations a child's transmitter is tied to the foreground transmitter; the background
// one takes no part.
constexpr TmLayerRelation kE4[] = {{"SdhHpRx", "E4OhRx"}, {"SdhHpFGTx", "E4OhTx"}};
constexpr TmLayerRelation kE3[] = {{"SdhHpRx", "E3OhRx"}, {"SdhHpFGTx", "E3OhTx"}};
constexpr TmLayerRelation kDs3[] = {{"SdhHpRx", "Ds3OhRx"}, {"SdhHpFGTx", "Ds3OhTx"}};
constexpr TmLayerRelation kLop[] = {{"SdhHpRx", "SdhLpRx"}, {"SdhHpFGTx", "SdhLpFGTx"}};
constexpr TmLayerRelation kTu3Child[] = {{"SdhHpRx", "SdhTu3Rx"}, {"SdhHpFGTx", "SdhTu3FGTx"}};
// One GFP child brings three applications per direction, so the chain inside it is listed as well:
// SdhHpRx to GfpRx, then GfpSignalRx, then GfpFAdapterRx.
constexpr TmLayerRelation kGfpChild[] = {{"SdhHpRx", "GfpRx"},          {"SdhHpFGTx", "GfpTx"},
                                         {"GfpRx", "GfpSignalRx"},       {"GfpTx", "GfpSignalTx"},
                                         {"GfpSignalRx", "GfpFAdapterRx"}, {"GfpSignalTx", "GfpFAdapterTx"}};
constexpr TmLayerRelation kPattern[] = {{"SdhHpRx", "@rx"}, {"SdhHpFGTx", "@tx"}};

constexpr TmLayerRule kGfpRule{kGfp, {1, -1, -1}, 0, {90, 91, 92, 93}};
constexpr TmLayerRule Payload(int second) { return {kPayload, {1, -1, -1}, second, {106, 107}}; }
// The last pair is a number and its successor: Pdh(25, 48) yields {48, 49}, with kPdhBg as the
// third field unless the caller passes another. Tributary below forms its pair the same way, so 82
// yields {82, 83}, but always takes kLopBg.
constexpr TmLayerRule Pdh(int type, std::uint32_t rx, int second = kPdhBg) {
    return {type, {1, -1, -1}, second, {rx, rx + 1}};
}
constexpr TmLayerRule Tributary(int type, std::array<int, 3> maximum, std::uint32_t rx) {
    return {type, maximum, kLopBg, {rx, rx + 1}};
}

constexpr TmLayerChild kGfpPayload{kGfp, kGfpChild};
constexpr TmLayerChild kPatternPayload{kPayload, kPattern};

// TmStsNc
constexpr TmLayerAttribute kBA[] = {{"b", 1}, {"a", 2}};
constexpr TmLayerAttributes kStsAttributes[] = {{-1, kBA}};
constexpr TmLayerRule kSts3cRules[] = {Pdh(25, 48), kGfpRule, Payload(kHopBg)};
constexpr TmLayerRule kStsNcRules[] = {kGfpRule, Payload(kHopBg)};
constexpr TmLayerChild kSts3cChildren[] = {{25, kE4}, kGfpPayload, kPatternPayload};
constexpr TmLayerChild kStsNcChildren[] = {kGfpPayload, kPatternPayload};
constexpr TmLayerKind kSts3cKinds[] = {{kSts3c, 28}};
constexpr TmLayerKind kStsNcKinds[] = {{kSts48c, 33}, {kSts24c, 32}, {kSts12c, 31}, {kSts9c, 30}, {kSts6c, 29}};

// TmSts1
constexpr TmLayerAttribute kA0[] = {{"a", 0}};
constexpr TmLayerAttributes kSts1Attributes[] = {{kSts1e, kA0}, {-1, kBA}};
constexpr TmLayerRule kSts1Rules[] = {Tributary(kVt15, {7, 4, -1}, 82), Tributary(kVt2, {7, 4, -1}, 80),
                                      Tributary(kVt6, {7, 4, -1}, 78),  Pdh(26, 50),
                                      Pdh(44, 84),                      kGfpRule,
                                      Payload(0)};
constexpr TmLayerChild kSts1Children[] = {{kVt15, kLop}, {kVt2, kLop}, {kVt6, kLop}, {26, kE3},
                                          {44, kDs3},    kGfpPayload,  kPatternPayload};
constexpr TmLayerKind kSts1Kinds[] = {{kSts1, 27}};

// TmAu4nc, by the own type within the parent line's attributes
constexpr TmLayerAttribute kCBA0[] = {{"c", 1}, {"b", 2}, {"a", 0}};
constexpr TmLayerAttribute kC0B0A0[] = {{"c", 1}, {"b", 0}, {"a", 0}};
constexpr TmLayerAttribute kAll0[] = {{"c", 0}, {"b", 0}, {"a", 0}};
constexpr TmLayerAttribute kB0A0[] = {{"b", 0}, {"a", 0}};
constexpr TmLayerAttribute kBA0[] = {{"b", 1}, {"a", 0}};
constexpr TmLayerAttributes kAu4ncAttributes[] = {{kStm16, kCBA0}, {kStm4, kBA0}};
constexpr TmLayerAttributes kAu44cAttributes[] = {{kStm16, kC0B0A0}, {kStm4, kB0A0}};
constexpr TmLayerAttributes kAu416cAttributes[] = {{kStm16, kAll0}, {kStm4, kBA0}};
constexpr TmLayerRule kAu4ncRules[] = {kGfpRule, Payload(kHopBg)};
constexpr TmLayerChild kAu4ncChildren[] = {kGfpPayload, kPatternPayload};
// Attributes belong to a row and not to a kind, so types that differ on the same line need
// separate rows. Below kStm16 the "b" entry holds 2 for kAu43c but 0 for kAu44c.
constexpr TmLayerKind kAu4ncKinds[] = {{kAu48c, 9}, {kAu43c, 7}, {kAu42c, 6}};
constexpr TmLayerKind kAu44cKinds[] = {{kAu44c, 8}};
constexpr TmLayerKind kAu416cKinds[] = {{kAu416c, 10}};

// TmAu4, TmAu3
constexpr TmLayerAttribute kCBA[] = {{"c", 1}, {"b", 2}, {"a", 3}};
constexpr TmLayerAttribute kBAu3[] = {{"b", 1}, {"a", 2}};
constexpr TmLayerAttribute kA1[] = {{"a", 1}};
constexpr TmLayerAttributes kAu4Attributes[] = {{kStm16, kCBA0}, {kStm4, kBA0}, {kStm1, kB0A0}, {kStm1e, kB0A0}};
constexpr TmLayerAttributes kAu3Attributes[] = {
    {kStm16, kCBA}, {kStm4, kBAu3}, {kStm1, kA1}, {kStm1e, kA1}, {kStm0e, kA0}};
constexpr TmLayerRule kAu4Rules[] = {Pdh(25, 48, 0),
                                     Tributary(kTu11, {3, 7, 4}, 46),
                                     Tributary(kTu12, {3, 7, 3}, 44),
                                     Tributary(kTu2, {3, 7, -1}, 42),
                                     Tributary(kTu3, {3, -1, -1}, 40),
                                     kGfpRule,
                                     Payload(kHopBg)};
constexpr TmLayerRule kAu3Rules[] = {Tributary(kTu11, {7, 4, -1}, 46), Tributary(kTu12, {7, 3, -1}, 44),
                                     Tributary(kTu2, {7, -1, -1}, 42),  Pdh(26, 50),
                                     Pdh(44, 84),                       kGfpRule,
                                     Payload(kHopBg)};
constexpr TmLayerChild kAu4Children[] = {{25, kE4},    {kTu11, kLop}, {kTu12, kLop},   {kTu2, kLop},
                                         {kTu3, kTu3Child}, kGfpPayload,   kPatternPayload};
constexpr TmLayerChild kAu3Children[] = {{kTu11, kLop}, {kTu12, kLop}, {kTu2, kLop},   {26, kE3},
                                         {44, kDs3},    kGfpPayload,   kPatternPayload};
constexpr TmLayerKind kAu4Kinds[] = {{kAu4, 12}};
constexpr TmLayerKind kAu3Kinds[] = {{kAu3, 14}};

// A class name may appear more than once: the TmAu4nc rows share rules and children and differ in
// kinds and attributes. The rows are kept by reference in the nodes, which works because this
// table has static storage.
constexpr TmHopRow kRows[] = {
    {"TmAu4", kAu4Kinds, kAu4Attributes, kAu4Rules, kAu4Children},
    {"TmAu3", kAu3Kinds, kAu3Attributes, kAu3Rules, kAu3Children},
    {"TmAu4nc", kAu4ncKinds, kAu4ncAttributes, kAu4ncRules, kAu4ncChildren},
    {"TmAu4nc", kAu44cKinds, kAu44cAttributes, kAu4ncRules, kAu4ncChildren},
    {"TmAu4nc", kAu416cKinds, kAu416cAttributes, kAu4ncRules, kAu4ncChildren},
    {"TmStsNc", kSts3cKinds, kStsAttributes, kSts3cRules, kSts3cChildren},
    {"TmStsNc", kStsNcKinds, kStsAttributes, kStsNcRules, kStsNcChildren},
    {"TmSts1", kSts1Kinds, kSts1Attributes, kSts1Rules, kSts1Children},
};

}  // namespace

int TmMappingOf(std::span<const TmLayerKind> kinds, int nodeType) {
    for (const TmLayerKind& kind : kinds)
        if (kind.node_type == nodeType) return kind.mapping;
    // The table must not be empty, since front() of an empty span is undefined. In kAu4ncKinds,
    // kAu43c gives 7 and an unlisted type gives 9, the mapping of the first entry.
    return kinds.front().mapping;
}

bool TmLayerMayChange(TmComponent& node) {
    const int state = node.GetTest()->GetTestState();
    return state == 1 || state == 8;
}

std::span<const TmHopRow> TmHop::Rows() { return kRows; }

TmHop::TmHop(TmComponent* parent, TmTest* test, const TmLayerInfo& info, const TmHopRow& row)
    : TmLayerNode(parent, info, test), row_(row), mapping_(TmMappingOf(row.kinds, info.GetNodeType())) {
    rx_ = &apps_.Add("SdhHpRx", TmRx);
    fg_ = &apps_.Add("SdhHpFGTx", TmTx);
    bg_ = &apps_.Add("SdhHpBGTx", TmTx);
    // The element name is completed before the paths are built and the rules added. The attributes
    // depend on the parent line's type and on the position, not on this node's own type.
    TmAddLayerAttributes(ElementName(), row.attributes, parent->GetLayerInfo().GetNodeType(), info.GetPosition());
    BuildDataPaths();
    TmAddLayerRules(*this, row.rules);
}

TmHop::~TmHop() {
    // Children first, then the map entry, then the applications. The map entry and the mountable
    // state are taken back only if Mount got as far as setting them, so a node that was never
    // mounted leaves both alone.
    DeleteChildren();
    if (mapped_) apps_.Leaves().RemoveFirstMapEntry(kSdtLayerHop);
    apps_.ReleaseAll();
    if (mountable_set_) GetTest()->SetMountable(false);
}

bool TmHop::CanModifyChildren() { return TmLayerMayChange(*this); }

// The namespace must be spelled out: inside the class, the member of the same name hides the free
// function.
int TmHop::GetMaximumTimeslot() { return tm_slots::GetMaximumTimeslot(GetParent()->GetLayerInfo().GetNodeType()); }

int TmHop::GetStandard() const {
    const int type = GetLayerInfo().GetNodeType();
    // This relies on the numeric order of the type constants: kAu416c to kAu3 give 3, kSts48c to
    // kSts1 give 4, and a type outside both ranges gives 0. A new type must fall inside the right
    // range.
    return type >= kAu416c && type <= kAu3 ? 3 : type >= kSts48c && type <= kSts1 ? 4 : 0;
}

void TmHop::GetPositionLevels(std::vector<int>& out) {
    const TmLayerInfo& info = GetLayerInfo();
    // Only the first level is filled, with the timeslot the parent works out for this type and
    // position. The other four stay -1.
    out = {GetParent()->GetChildTimeslot(info.GetNodeType(), info.GetPosition()), -1, -1, -1, -1};
}

void TmHop::Mount() {
    const int dir = GetLayerInfo().GetDirection();
    const std::string& layer = ElementName().GetName();
    // The receiver needs no special handling, so one Place call does for it what the transmitters
    // below do in separate steps.
    if (dir == TmBoth || dir == TmRx) apps_.Place(*rx_, mapping_, layer, TmPathOf(*this, TmRx), GetStandard());
    if (dir == TmBoth || dir == TmTx) {
        const std::string& path = TmPathOf(*this, TmTx);
        apps_.Configure(*fg_, mapping_, layer, path, GetStandard());
        apps_.Enter(*fg_);
        // The list as it was: placing the parameters resets them. Only the
        // paths write it, so while none owns it, it holds its defaults: the
        // module is not asked for it (a wait for its answer, for nothing).
        auto* bg = dynamic_cast<DbBgHpAppParamTx*>(bg_->app->GetAppParam());
        DbBgHpAppParamTx::Timeslots list;
        // This must be read before the Configure call below, which resets the parameters. Read
        // afterwards, the timeslots of the other paths would be lost.
        if (bg && bg->IsOwner()) list = bg->GetForegroundTimeslotsNumber().GetValue();
        apps_.Configure(*bg_, mapping_, layer, path, GetStandard(), false);
        if (bg) {
            // One entry per path, however often it is mounted.
            std::vector<int> levels;
            GetPositionLevels(levels);
            // If the list holds 1 and 4 and this path starts at timeslot 7, the first mount writes
            // 1, 4, 7. A later mount finds the flag set and writes the list back as it was read,
            // without a second 7.
            if (!timeslot_listed_) list.GetList().push_back(static_cast<unsigned int>(levels[0]));
            timeslot_listed_ = true;
            bg->SetForegroundTimeslotsNumber(list);
            bg->SetMaximumTimeslot(static_cast<unsigned int>(GetMaximumTimeslot()));
        }
        // The update follows the list and the maximum timeslot, so that both are in place when it
        // runs, and it precedes entering the application.
        bg_->app->GetAppParam()->Update();
        apps_.Enter(*bg_);
        // Both transmitters are mounted on the same transmit path, after both have been configured
        // and entered.
        apps_.MountAt(*fg_, path);
        apps_.MountAt(*bg_, path);
    }
    // The receiver is coupled with the foreground transmitter alone; the background one stays
    // outside the pair.
    if (dir == TmBoth) apps_.Couple({rx_, fg_});
    apps_.Send();
    GetTest()->SetMountable(true);
    mountable_set_ = true;
    // The entry carries the receiver's name whatever the direction, even when Mount has placed
    // only the transmitters.
    apps_.Leaves().AddFirstMapEntry(kSdtLayerHop, rx_->name);
    mapped_ = true;
}

void TmHop::SetNextGenStatus(bool flag) {
    // Parameters of another type, or none, are passed over silently.
    if (auto* bg = dynamic_cast<DbBgHpAppParamTx*>(bg_->app->GetAppParam())) bg->SetNextGenStatus(flag);
}

void TmHop::CompleteTree() { TmCompleteWithPayload(*this); }

TmComponent* TmHop::CreateChild(TmLayerInfo& info) {
    TmComponent* child = TmMakeLayerChild(*this, info, row_.children);
    // The flag follows the latest attempt: true after a GFP child was made, false after another
    // kind or when no child came back.
    SetNextGenStatus(child && info.GetNodeType() == kGfp);
    return child;
}

void TmHop::ForApps(DbStream& stream, int dir, bool, TmAppHook hook) {
    TmForPathDirection(stream, dir, hook, *rx_, *fg_, *bg_);
}



