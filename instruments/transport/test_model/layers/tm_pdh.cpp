/*
 * Models the E1 to E4, DS1 and DS3 signals as one class driven by constant rows, which name the
 * applications, the permitted children and the links to them. Whether a node runs a second
 * receiver is settled in the constructor from its parent and grandparent; from then on a null rx2_
 * is what the other methods test. Mount places the applications, and a signal sitting directly on
 * a connector also makes the whole test mountable. The transmitter's framing feeds back into the
 * tree, because it decides whether tributaries may be added.
 */
#include "instruments/transport/test_model/layers/tm_pdh.h"

#include <utility>

#include "instruments/transport/database/db_data.h"
#include "instruments/transport/database/db_object.h"
#include "instruments/transport/test_case/handler/apf_test_application.h"
#include "instruments/transport/runtime/trace.h"
#include "instruments/transport/test_case/db_test_leaf_branch_structure.h"
#include "instruments/transport/test_model/layers/tm_hop.h"
#include "instruments/transport/test_model/layers/tm_lop.h"
#include "instruments/transport/test_model/tm_bulk_filled.h"
#include "instruments/transport/test_model/tm_test.h"

namespace {

constexpr int kBantam = 2, kBnc = 4;
constexpr int kE4 = 25, kE3 = 26, kE2 = 27, kE1 = 28, kDs3 = 44, kDs1 = 45, kPayload = 46;
constexpr int kPdhBg = 29, kHopBg = 18;

constexpr TmLayerRule kPayloadRule{kPayload, {1, -1, -1}, kHopBg, {100, 101}};
// The maximum gives the number of positions per level, with -1 for an unused level. DS1 in DS3
// uses {7, 4, -1}, or 7 x 4 = 28 positions, and E1 in DS3 uses {7, 3, -1}, or 21.
constexpr TmLayerRule Tributary(int type, std::array<int, 3> maximum, std::array<std::uint32_t, 4> needed) {
    return {type, maximum, kPdhBg, needed};
}

constexpr TmLayerRelation kE1Pattern[] = {{"E1OhRx", "@rx"}, {"E1OhTx", "@tx"}, {"E1OhRx2", "@rx2"}};
constexpr TmLayerRelation kDs1Pattern[] = {{"Ds1OhRx", "@rx"}, {"Ds1OhTx", "@tx"}, {"Ds1OhRx2", "@rx2"}};
constexpr TmLayerRelation kDs3Pattern[] = {{"Ds3OhRx", "@rx"}, {"Ds3OhTx", "@tx"}, {"Ds3OhRx2", "@rx2"}};
// E3, E4 and E2 have no third pair, because their rows name no second receiver.
constexpr TmLayerRelation kE3Pattern[] = {{"E3OhRx", "@rx"}, {"E3OhTx", "@tx"}};
constexpr TmLayerRelation kE4Pattern[] = {{"E4OhRx", "@rx"}, {"E4OhTx", "@tx"}};
constexpr TmLayerRelation kE2Pattern[] = {{"E2OhRx", "@rx"}, {"E2OhTx", "@tx"}};
constexpr TmLayerRelation kDs3E1[] = {{"Ds3OhRx", "E1OhRx"}, {"Ds3OhTx", "E1OhTx"}, {"Ds3OhRx2", "@rx2"}};
constexpr TmLayerRelation kDs3Ds1[] = {{"Ds3OhRx", "Ds1OhRx"}, {"Ds3OhTx", "Ds1OhTx"}, {"Ds3OhRx2", "@rx2"}};
constexpr TmLayerRelation kE3E2[] = {{"E3OhRx", "E2OhRx"}, {"E3OhTx", "E2OhTx"}};
constexpr TmLayerRelation kE4E3[] = {{"E4OhRx", "E3OhRx"}, {"E4OhTx", "E3OhTx"}};
constexpr TmLayerRelation kE2E1[] = {{"E2OhRx", "E1OhRx"}, {"E2OhTx", "E1OhTx"}};

constexpr TmLayerAttribute kG747E1[] = {{"g747", 1}, {"e1", 2}};
constexpr TmLayerAttribute kDs2Ds1[] = {{"ds2", 1}, {"ds1", 2}};
constexpr TmLayerAttribute kTimeslot[] = {{"timeslot", 1}};
// The parent's type picks the attribute names: an E1 is addressed by g747 and e1 under a DS3, but
// by a single timeslot under an E2.
constexpr TmLayerAttributes kE1Attributes[] = {{kDs3, kG747E1}, {kE2, kTimeslot}};
constexpr TmLayerAttributes kDs1Attributes[] = {{kDs3, kDs2Ds1}};
constexpr TmLayerAttributes kE3Attributes[] = {{kE4, kTimeslot}};
constexpr TmLayerAttributes kE2Attributes[] = {{kE3, kTimeslot}};

constexpr TmPdhSecondReceiver kBelowBncDs3[] = {{kDs3, kBnc}};
// A DS1 has two ways to qualify: directly on a Bantam connector, whatever is above that, or inside
// a DS3 that itself sits on a BNC.
constexpr TmPdhSecondReceiver kDs1Second[] = {{kBantam, -1}, {kDs3, kBnc}};
constexpr TmPdhSecondReceiver kOnBnc[] = {{kBnc, -1}};

// Allows a payload and nothing else, which is why the DS1 row uses it too.
constexpr TmLayerRule kE1Rules[] = {kPayloadRule};
constexpr TmLayerRule kDs3Rules[] = {Tributary(kDs1, {7, 4, -1}, {88, 89}),
                                     Tributary(kE1, {7, 3, -1}, {54, 55, 110}), kPayloadRule};
constexpr TmLayerRule kE3Rules[] = {Tributary(kE2, {4, -1, -1}, {52, 53}), kPayloadRule};
constexpr TmLayerRule kE4Rules[] = {Tributary(kE3, {4, -1, -1}, {50, 51}), kPayloadRule};
constexpr TmLayerRule kE2Rules[] = {Tributary(kE1, {4, -1, -1}, {54, 55}), kPayloadRule};

constexpr TmLayerChild kE1Children[] = {{kPayload, kE1Pattern}};
constexpr TmLayerChild kDs1Children[] = {{kPayload, kDs1Pattern}};
constexpr TmLayerChild kDs3Children[] = {{kE1, kDs3E1}, {kDs1, kDs3Ds1}, {kPayload, kDs3Pattern}};
constexpr TmLayerChild kE3Children[] = {{kE2, kE3E2}, {kPayload, kE3Pattern}};
constexpr TmLayerChild kE4Children[] = {{kE3, kE4E3}, {kPayload, kE4Pattern}};
constexpr TmLayerChild kE2Children[] = {{kE1, kE2E1}, {kPayload, kE2Pattern}};

constexpr TmLayerKind kE1Kind[] = {{kE1, 41}};
constexpr TmLayerKind kDs1Kind[] = {{kDs1, 39}};
constexpr TmLayerKind kDs3Kind[] = {{kDs3, 40}};
constexpr TmLayerKind kE3Kind[] = {{kE3, 43}};
constexpr TmLayerKind kE4Kind[] = {{kE4, 44}};
constexpr TmLayerKind kE2Kind[] = {{kE2, 42}};

// The framing gate is true for exactly the rows whose rules include tributaries. E1 and DS1 carry
// only a payload, so a gate would have nothing to close.
constexpr TmPdhRow kRows[] = {
    {"TmE1", kE1Kind, 6, "E1OhRx", "E1OhTx", "E1OhRx2", kBelowBncDs3, 13, false, kE1Attributes, kE1Rules, kE1Children},
    {"TmDs1", kDs1Kind, 5, "Ds1OhRx", "Ds1OhTx", "Ds1OhRx2", kDs1Second, 9, false, kDs1Attributes, kE1Rules,
     kDs1Children},
    {"TmDs3", kDs3Kind, 5, "Ds3OhRx", "Ds3OhTx", "Ds3OhRx2", kOnBnc, 11, true, {}, kDs3Rules, kDs3Children},
    {"TmE3", kE3Kind, 6, "E3OhRx", "E3OhTx", nullptr, {}, 15, true, kE3Attributes, kE3Rules, kE3Children},
    {"TmE4", kE4Kind, 6, "E4OhRx", "E4OhTx", nullptr, {}, 16, true, {}, kE4Rules, kE4Children},
    {"TmE2", kE2Kind, 6, "E2OhRx", "E2OhTx", nullptr, {}, 14, true, kE2Attributes, kE2Rules, kE2Children},
};

// One matching condition is enough, and an empty list gives false. Without a grandparent only
// conditions with -1 can match. An E1 in a DS3 on a BNC matches {kDs3, kBnc}; an E1 in an E2 does
// not.
bool RunsSecondReceiver(const TmPdhRow& row, TmComponent* parent) {
    TmComponent* grand = parent->GetParent();
    for (const TmPdhSecondReceiver& when : row.second_receiver_when)
        if (parent->GetLayerInfo().GetNodeType() == when.parent_type &&
            (when.grand_parent_type == -1 || (grand && grand->GetLayerInfo().GetNodeType() == when.grand_parent_type)))
            return true;
    return false;
}

}  // namespace

std::span<const TmPdhRow> TmPdh::Rows() { return kRows; }

// Looking at the first kind suffices while each row holds exactly one; a row with two kinds would
// need an inner loop as in TmRsMs::RowOf. Gives null for a type without a row.
const TmPdhRow* TmPdh::RowOf(int nodeType) {
    for (const TmPdhRow& row : kRows)
        if (row.kinds.front().node_type == nodeType) return &row;
    return nullptr;
}

// Needs a parent, whose type selects both the second receiver and the attributes. Nothing is
// mounted yet, but the leaf entries exist from here on and take their names from the slots, so the
// slots must be added first.
TmPdh::TmPdh(TmComponent* parent, TmTest* test, const TmLayerInfo& info, const TmPdhRow& row)
    : TmLayerNode(parent, info, test), row_(row), mapping_(TmMappingOf(row.kinds, info.GetNodeType())) {
    rx_ = &apps_.Add(row.rx_app, TmRx);
    tx_ = &apps_.Add(row.tx_app, TmTx);
    if (row.rx2_app && RunsSecondReceiver(row, parent)) SetSecondReceiver(row.rx2_app);
    TmAddLayerAttributes(ElementName(), row.attributes, parent->GetLayerInfo().GetNodeType(), info.GetPosition());
    BuildDataPaths();
    TmAddLayerRules(*this, row.rules);
    apps_.Leaves().AddFirstMapEntry(row.leaf_branch, rx_->name);
    if (rx2_) apps_.Leaves().AddSecondMapEntry(row.leaf_branch, rx2_->name);
}

// Children are deleted while this node's applications still exist, and the leaf entries are
// withdrawn before the slots that supplied their names are released.
TmPdh::~TmPdh() {
    DeleteChildren();
    if (rx2_) apps_.Leaves().RemoveSecondMapEntry(row_.leaf_branch);
    apps_.Leaves().RemoveFirstMapEntry(row_.leaf_branch);
    apps_.ReleaseAll();
    // Only the node that set the flag clears it. Deleting an E1 inside a DS3 therefore leaves the
    // test mountable as long as the DS3 stays.
    if (mountable_set_) GetTest()->SetMountable(false);
}

void TmPdh::SetSecondReceiver(const std::string& name) { rx2_ = &apps_.Add(name, TmRx); }

// Tells a signal that enters through a connector from one carried inside another signal.
bool TmPdh::OnInterface() {
    const int parent = GetParent()->GetLayerInfo().GetNodeType();
    return parent == kBantam || parent == kBnc;
}

bool TmPdh::CanModifyChildren() { return TmLayerMayChange(*this); }

// Applications are placed for the node's direction only, then coupled, then sent. The second
// receiver gets its own path, asked for with receiver number 2.
void TmPdh::Mount() {
    const int dir = GetLayerInfo().GetDirection();
    const std::string& layer = ElementName().GetName();
    if (dir == TmBoth || dir == TmRx) {
        apps_.Place(*rx_, mapping_, layer, TmPathOf(*this, TmRx), row_.standard);
        if (rx2_) apps_.Place(*rx2_, mapping_, layer, TmPathOf(*this, TmRx, 2), row_.standard);
    }
    if (dir == TmBoth || dir == TmTx) apps_.Place(*tx_, mapping_, layer, TmPathOf(*this, TmTx), row_.standard);
    // All applications of a two-way node go into a single coupling. With a second receiver the
    // transmitter leads the list; without one the receiver does.
    if (dir == TmBoth) rx2_ ? apps_.Couple({tx_, rx_, rx2_}) : apps_.Couple({rx_, tx_});
    apps_.Send();
    if (OnInterface()) {
        GetTest()->SetMountable(true);
        mountable_set_ = true;
    }
}

// Finds the Configuration record coupled to the transmitter and has its owner asked for an update
// before the member is read. The cast yields null for a member of another type, so that case is
// handled like a missing one.
int TmPdh::GetFraming() {
    DbObject* configuration = tx_->app->FindCoupledObject(DbObjectIdentifier(tx_->name, "Configuration"));
    if (configuration) configuration->RequestUpdateFromOwner();
    const auto* framing =
        configuration ? dynamic_cast<const DbData<unsigned char>*>(configuration->FindMember(DbDataIdentifier("Framing")))
                      : nullptr;
    if (!framing) {
        // The exchange lets the warning through once per node; this method runs for each gated
        // slot query and would otherwise repeat it. The 0 returned keeps the tributaries of a
        // gated node closed.
        if (!std::exchange(framing_traced_, true))
            TraceWarning("TmPdh::GetFraming(): %s has no Framing; 0 is taken", tx_->name.c_str());
        return 0;
    }
    return framing->GetValue();
}

bool TmPdh::IsChildSlotTaken(const std::list<TmComponent*>& active, int nodeType) {
    // Calling the slot taken is how a tributary is withheld. The cheap tests come first, so the
    // framing is asked for only when it matters. In a DS3 with framing 0 a DS1 is refused here,
    // while a payload goes on to the ordinary check.
    if (row_.framing_gate && nodeType != kPayload && GetFraming() == 0) return true;
    return TmComposite::IsChildSlotTaken(active, nodeType);
}

void TmPdh::CompleteTree() { TmCompleteWithPayload(*this); }

TmComponent* TmPdh::CreateChild(TmLayerInfo& info) {
    // Only payload children are told of the second receiver here. A tributary that is itself a
    // TmPdh decides in its own constructor from its parent and grandparent.
    return TmMakeLayerChild(*this, info, row_.children, [this](TmComponent& child) {
        if (auto* payload = dynamic_cast<TmBulkFilled*>(&child); payload && rx2_) payload->AttachSecondReceiver();
    });
}

// A second-receiver pass over a node without one asks no application.
void TmPdh::ForApps(DbStream& stream, int dir, bool second, TmAppHook hook) {
    if (dir == TmTx) TmLayerApps::Run(*tx_, hook, stream);
    // A transmit pass ends here, so the second flag only chooses between the two receivers.
    if (dir != TmRx) return;
    if (!second)
        TmLayerApps::Run(*rx_, hook, stream);
    else if (rx2_)
        TmLayerApps::Run(*rx2_, hook, stream);
}



