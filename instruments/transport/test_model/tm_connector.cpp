/*
 * Runs a physical interface as a tree node with two or three applications, each with its own
 * element and data path, as a table row prescribes. The constructor finds the applications and
 * sets up paths and child rules; Mount configures and mounts them and enters them in the test
 * structure and the leaf-branch maps; the destructor takes this back once the children are
 * deleted. These steps share slots_, whose order of receiver, transmitter, second receiver must
 * not change. Save, description and restore go to the application of the requested direction
 * first, then to the children.
 */
#include "instruments/transport/test_model/tm_connector.h"

#include "instruments/transport/database/db_stream.h"
#include "instruments/transport/database/db_test_structure_container.h"
#include "instruments/transport/application/apf_application.h"
#include "instruments/transport/application/apf_sub_app_factory.h"
#include "instruments/transport/test_case/handler/apf_test_application.h"
#include "instruments/transport/test_case/db_test_leaf_branch_structure.h"
#include "instruments/transport/test_case/db_test_structure.h"
#include "instruments/transport/test_case/handler/test_case_handler.h"
#include "instruments/transport/test_model/tm_child_makers.h"
#include "instruments/transport/test_model/tm_root.h"
#include "instruments/transport/test_model/tm_test.h"

namespace {

constexpr int kConnectorMapping = 47;
// One position on level 1 and no other levels: ComputeAvailablePositions makes of it the single
// position (0, -1, -1, -1, -1).
constexpr int kMaximumOne[] = {1, -1, -1, -1, -1};

DbIdentifier Element(const std::string& layer, const char* id, const char* dir) {
    DbIdentifier element(layer);
    element.AddAttribute("id", id);
    element.AddAttribute("dir", dir);
    return element;
}

}  // namespace

TmConnector::TmConnector(TmComponent* parent, TmTest* test, const TmLayerInfo& info, const TmConnectorRow& row)
    : TmComposite(parent, info, test), row_(row) {
    const std::string& layer = ElementName().GetName();
    slots_.reserve(3);  // receiver, transmitter, second receiver
    slots_.push_back({row.rx_app, TmRx, false, Element(layer, "1", "Rx")});
    slots_.push_back({row.tx_app, TmTx, false, Element(layer, "1", "Tx")});
    if (row.rx2_app) slots_.push_back({row.rx2_app, TmRx, true, Element(layer, "2", "Rx")});
    // Needs the filled slots, since it adds one path per slot.
    BuildDataPaths();
    // A name that is not found leaves a null application, which the later steps skip.
    for (Slot& slot : slots_) slot.app = GetRoot()->FindTestApplication(slot.name);
    const TmPosition maximum(kMaximumOne[0], kMaximumOne[1], kMaximumOne[2], kMaximumOne[3], kMaximumOne[4]);
    for (const TmConnectorRule& rule : row.rules)
        AddChildRule(new TmChildAllowed(rule.node_type, maximum, rule.second_node_type,
                                        {rule.rx_functionality, rule.tx_functionality}, 1));
}

TmConnector::~TmConnector() {
    // Children go first, while the applications they hang below are still mounted and the slots
    // still exist.
    DeleteChildren();
    TestCaseHandler* handler = GetTest()->GetTestCaseHandler();
    DbTestLeafBranchStructure* leaves = handler->GetLeafBranchStructure();
    leaves->RemoveFirstMapEntry(row_.sdt_layer);
    if (row_.rx2_app) leaves->RemoveSecondMapEntry(row_.sdt_layer);
    DbTestStructure& structure = *handler->GetStructure();
    for (const Slot& slot : slots_) structure.GetTestStructureValue().Remove(GetRoot()->GetAppNumber(slot.name));
    structure.Update();
    for (Slot& slot : slots_) Release(slot);
}

void TmConnector::Release(Slot& slot) {
    if (!slot.app) return;
    DbAppParamBase* param = slot.app->GetAppParam();
    // Another node may have taken the parameters since; only the current owner may reset them and
    // give them up.
    if (param && param->GetOwner() == this) {
        param->SetDefaults();
        param->UnregisterOwner(this);
    }
    if (slot.mounted) slot.app->Unmount();
    slot.mounted = false;
}

// Receiver, transmitter, second receiver: GetDataPath(0, 2) is the second
// receiver's.
void TmConnector::BuildDataPaths() {
    // The parent must already have a data path, as its first one is the prefix of all paths here.
    const std::string& base = GetParent()->GetLayerInfo().GetDataPaths().front().GetDataPath();
    for (const Slot& slot : slots_)
        GetLayerInfo().AddDataPath(TmDataPathType(base + slot.element.GetText() + "/", slot.direction));
    RegisterDataPaths();
}

// Null for a direction that is neither TmRx nor TmTx. The transmitter ignores `second`, and
// without a second receiver the first one answers for both.
TmConnector::Slot* TmConnector::SlotFor(int dir, bool second) {
    if (dir != TmRx) return dir == TmTx ? &slots_[1] : nullptr;
    return second && slots_.size() > 2 ? &slots_[2] : &slots_[0];
}

DbIdentifier& TmConnector::GetElementName(int dir, bool second) {
    // Every direction but TmRx is taken as TmTx, so SlotFor cannot answer null here.
    return SlotFor(dir == TmRx ? TmRx : TmTx, second)->element;
}

const std::string& TmConnector::PathOf(const Slot& slot) const {
    return *GetLayerInfo().GetDataPath(slot.direction, slot.second ? 2 : 1);
}

template <class Hook>
void TmConnector::ForDirection(DbStream& stream, int dir, bool second, Hook hook) {
    if (Slot* slot = SlotFor(dir, second); slot && slot->app) ((*slot->app).*hook)(stream);
}

void TmConnector::SaveContent(DbStream& stream, int dir, bool second) {
    ForDirection(stream, dir, second, &ApfSubApplication::SaveDbObjects);
    // Without a second receiver, `second` is cleared before it reaches the children.
    TmComposite::SaveContent(stream, dir, row_.rx2_app ? second : false);
}

void TmConnector::WriteDescriptionContent(DbStream& stream, int dir, bool second) {
    ForDirection(stream, dir, second, &ApfSubApplication::GenerateReport);
    TmComposite::WriteDescriptionContent(stream, dir, row_.rx2_app ? second : false);
}

// Must keep the order of SaveContent: the application's objects come before the child count in the
// stream.
void TmConnector::RestoreContent(DbStream& stream, int dir, bool second) {
    ForDirection(stream, dir, second, &ApfSubApplication::RestoreDbObjects);
    TmComposite::RestoreContent(stream, dir, row_.rx2_app ? second : false);
}

void TmConnector::MountSlot(Slot& slot) {
    if (!slot.app) return;
    const std::string& path = PathOf(slot);
    // Parameters are configured and sent before the application is mounted at its path.
    ConfigureTestApplication(kConnectorMapping, slot.direction == TmRx ? 2 : 1, ElementName().GetName(), path,
                             row_.standard, slot.app->GetAppParam(), true);
    AddTestStructureEntry(&GetTest()->GetTestCaseHandler()->GetStructure()->GetTestStructureValue(), slot.name);
    slot.app->Mount(path, 0);
    // Tells Release that there is a mount to undo.
    slot.mounted = true;
}

void TmConnector::Mount() {
    const int dir = GetLayerInfo().GetDirection();
    for (Slot& slot : slots_)
        if (dir == TmBoth || dir == slot.direction) MountSlot(slot);
    // A one-way connector mounts only the slots of its direction, so there is no ring to close.
    if (dir == TmBoth) Couple();
    TestCaseHandler* handler = GetTest()->GetTestCaseHandler();
    // One update after all entries are added and coupled, instead of one per slot.
    handler->GetStructure()->Update();
    handler->GetLeafBranchStructure()->AddFirstMapEntry(row_.sdt_layer, row_.rx_app);
    if (row_.rx2_app) handler->GetLeafBranchStructure()->AddSecondMapEntry(row_.sdt_layer, row_.rx2_app);
}

// A ring transmitter -> receiver -> second receiver -> transmitter.
void TmConnector::Couple() {
    // With two slots the ring is just transmitter -> receiver -> transmitter.
    std::vector<std::string> ring{slots_[1].name, slots_[0].name};
    if (slots_.size() > 2) ring.emplace_back(slots_[2].name);
    CoupleEntries(GetTest()->GetTestCaseHandler()->GetStructure()->GetTestStructureValue(), ring);
}

// In test mode 2 a row with a dual_rx_child refuses other types even while the node is empty; that
// one type is still subject to the limit of one child.
bool TmConnector::IsChildSlotTaken(const std::list<TmComponent*>& active, int nodeType) {
    if (row_.dual_rx_child >= 0 && GetTestMode() == 2 && nodeType != row_.dual_rx_child) return true;
    return TmComposite::IsChildSlotTaken(active, nodeType);
}

// In other test states AddChild answers TmTypeNotAvailable and RemoveChild TmNoSuchChild.
bool TmConnector::CanModifyChildren() {
    const int state = GetTest()->GetTestState();
    return state == 1 || state == 8;
}

void TmConnector::GiveRelations(TmComponent& child, const TmConnectorChild& how) const {
    // Same order as slots_, so one index pairs a connector application with the child's
    // application below it; null gives no relation.
    const char* below[] = {how.rx_child, how.tx_child, how.rx2_child};
    for (std::size_t i = 0; i < slots_.size(); ++i)
        if (below[i]) child.AddTestAppRelation(new TmTestAppRelation(slots_[i].name, below[i]));
    if (!how.sections) return;
    child.AddTestAppRelation(new TmTestAppRelation("SdhRsRx", "SdhMsRx"));
    child.AddTestAppRelation(new TmTestAppRelation("SdhRsTx", "SdhMsTx"));
}

// Null, for a type missing from the row or one TmMakeChild cannot make, becomes TmNotSupported in
// AddChild.
TmComponent* TmConnector::CreateChild(TmLayerInfo& info) {
    for (const TmConnectorChild& how : row_.children) {
        if (how.node_type != info.GetNodeType()) continue;
        TmComponent* child = TmMakeChild(how.node_type, this, GetTest(), info);
        if (!child) return nullptr;
        // Relations, recovered reference and standard must be in place before the child mounts:
        // AddTestStructureEntry looks for the parent entry through the relations.
        GiveRelations(*child, how);
        if (how.recovered_reference >= 0) GetTest()->SetRecoveredReference(how.recovered_reference);
        GetTest()->SetStandard(how.standard);
        child->Mount();
        return child;
    }
    return nullptr;
}
