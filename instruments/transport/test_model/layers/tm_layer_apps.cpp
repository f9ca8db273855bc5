/*
 * Carries out the application handling that layer nodes share, and applies their rule, attribute
 * and child tables. A node adds its slots once, then each slot is configured, entered into the
 * test structure and mounted; flags in the slot record what was done, so release undoes just that.
 * Children are built from a table row with their relations attached before they mount. Save,
 * report and restore pass through one routine that runs the node's own applications ahead of its
 * children's.
 */
#include "instruments/transport/test_model/layers/tm_layer_apps.h"

#include <cstring>
#include <type_traits>

#include "instruments/transport/database/db_identifier.h"
#include "instruments/transport/database/db_object.h"
#include "instruments/transport/database/db_test_structure_container.h"
#include "instruments/transport/application/apf_application.h"
#include "instruments/transport/application/apf_sub_app_factory.h"
#include "instruments/transport/test_case/handler/apf_test_application.h"
#include "instruments/transport/runtime/exceptions.h"
#include "instruments/transport/test_case/db_test_leaf_branch_structure.h"
#include "instruments/transport/test_case/db_test_structure.h"
#include "instruments/transport/test_case/handler/test_case_handler.h"
#include "instruments/transport/test_model/layers/tm_hop_v.h"
#include "instruments/transport/test_model/layers/tm_pdh.h"
#include "instruments/transport/test_model/tm_bulk_filled.h"
#include "instruments/transport/test_model/tm_child_makers.h"
#include "instruments/transport/test_model/tm_composite.h"
#include "instruments/transport/test_model/tm_root.h"
#include "instruments/transport/test_model/tm_test.h"

ApfTestApplication* TmLayerApps::Find(TmComponent& node, const std::string& name, bool required) {
    ApfTestApplication* app = node.GetRoot()->FindTestApplication(name);
    if (!app && required) throw ExceptionRuntimeError("Could not find application", "TmLayerApps", __LINE__);
    return app;
}

TmLayerApps::Slot& TmLayerApps::Add(const std::string& name, int dir) {
    ApfTestApplication* app = Find(node_, name);
    // Slots live in a deque, whose emplace_back leaves references to existing elements valid;
    // nodes keep pointers to them for their lifetime.
    return slots_.emplace_back(Slot{name, dir, app, false, false, {}});
}

DbTestStructure& TmLayerApps::Structure() const { return *node_.GetTest()->GetTestCaseHandler()->GetStructure(); }

DbTestStructureContainer& TmLayerApps::Entries() const { return Structure().GetTestStructureValue(); }

DbTestLeafBranchStructure& TmLayerApps::Leaves() const {
    return *node_.GetTest()->GetTestCaseHandler()->GetLeafBranchStructure();
}

void TmLayerApps::Configure(Slot& slot, int mapping, const std::string& layerName, const std::string& path,
                            int standard, bool update) {
    node_.ConfigureTestApplication(mapping, slot.dir == TmRx ? 2 : 1, layerName, path, standard,
                                   slot.app->GetAppParam(), update);
}

void TmLayerApps::Enter(Slot& slot) {
    // The flag alone isn't enough: if the entry has since vanished from the structure, it is added
    // again.
    if (slot.entered && Entries().Find(node_.GetRoot()->GetAppNumber(slot.name))) return;
    node_.AddTestStructureEntry(&Entries(), slot.name);
    slot.entered = true;
}

// The layer's controllers send its injection records when it is mounted:
// those no one owns become this node's while it is mounted.
void TmLayerApps::MountAt(Slot& slot, const std::string& path) {
    // Records that already have an owner are passed over. The claimed list remembers the others,
    // so Release hands back only what was taken here.
    for (DbObject* record : slot.app->GetInjectionObjects())
        if (!record->GetOwner()) {
            record->RegisterOwner(&node_);
            slot.claimed.push_back(record);
        }
    slot.app->Mount(path, 0);
    // Set only after Mount returns. If Mount throws, Release skips Unmount but still gives the
    // claimed records back.
    slot.mounted = true;
}

void TmLayerApps::Place(Slot& slot, int mapping, const std::string& layerName, const std::string& path,
                        int standard) {
    Configure(slot, mapping, layerName, path, standard);
    Enter(slot);
    MountAt(slot, path);
}

void TmLayerApps::Couple(std::initializer_list<const Slot*> ring) {
    std::vector<std::string> names;
    // Slots not entered are left out and a ring needs two names: for {rx, tx} with only rx
    // entered, nothing is coupled.
    for (const Slot* slot : ring)
        if (slot->entered) names.push_back(slot->name);
    if (names.size() > 1) node_.CoupleEntries(Entries(), names);
}

void TmLayerApps::Send() { Structure().Update(); }

void TmLayerApps::Release(Slot& slot) {
    DbAppParamBase* param = slot.app->GetAppParam();
    // A parameter object owned by another node is left untouched. Defaults are set before
    // ownership is given up.
    if (param && param->GetOwner() == &node_) {
        param->SetDefaults();
        param->UnregisterOwner(&node_);
    }
    if (slot.mounted) slot.app->Unmount();
    slot.mounted = false;
    for (DbObject* record : slot.claimed)
        if (record->GetOwner() == &node_) record->UnregisterOwner(&node_);
    slot.claimed.clear();
}

void TmLayerApps::RemoveEntries() {
    bool removed = false;
    for (Slot& slot : slots_) {
        // Entries this node didn't make stay in place. The structure is sent once after the loop,
        // and not at all when nothing was removed.
        if (!slot.entered) continue;
        Entries().Remove(node_.GetRoot()->GetAppNumber(slot.name));
        slot.entered = false;
        removed = true;
    }
    if (removed) Send();
}

void TmLayerApps::ReleaseParameters() {
    for (Slot& slot : slots_) Release(slot);
}

void TmLayerApps::ReleaseAll() {
    RemoveEntries();
    ReleaseParameters();
}

void TmLayerApps::Run(const Slot& slot, void (ApfSubApplication::*hook)(DbStream&), DbStream& stream) {
    (slot.app->*hook)(stream);
}

void TmAddLayerRules(TmComposite& node, std::span<const TmLayerRule> rules) {
    for (const TmLayerRule& rule : rules) {
        std::vector<std::uint32_t> needed;
        // Unused array places are 0 and are skipped: {106, 107} is stored as {106, 107, 0, 0} and
        // yields two functionalities.
        for (std::uint32_t functionality : rule.functionalities)
            if (functionality) needed.push_back(functionality);
        const TmPosition maximum(rule.maximum[0], rule.maximum[1], rule.maximum[2], -1, -1);
        node.AddChildRule(new TmChildAllowed(rule.node_type, maximum, rule.second_node_type, needed, rule.width));
    }
}

const TmLayerRule* TmFindLayerRule(std::span<const TmLayerRule> rules, int nodeType) {
    for (const TmLayerRule& rule : rules)
        if (rule.node_type == nodeType) return &rule;
    return nullptr;
}

void TmAddLayerAttributes(DbIdentifier& element, std::span<const TmLayerAttributes> table, int parentType,
                          const TmPosition& position) {
    for (const TmLayerAttributes& row : table) {
        // The first matching row is used and ends the search, so a -1 row must stand last or it
        // hides the specific rows behind it.
        if (row.parent_type != parentType && row.parent_type != -1) continue;
        for (const TmLayerAttribute& attribute : row.attributes) {
            const int level = attribute.level ? position.GetLevel(attribute.level) : 0;
            // Level 0 gives "0". Otherwise the position is raised by one, so 0 becomes "1" and 2
            // becomes "3", while an unset -1 stays "-1".
            element.AddAttribute(attribute.name,
                                 attribute.level == 0 ? "0" : std::to_string(level == -1 ? -1 : level + 1));
        }
        return;
    }
}

namespace {

// A name the child chose itself, or the one given.
std::string ChildName(TmComponent& child, const char* name) {
    // Plain names pass through. After '@', a payload tells "rx" and "tx" apart and answers any
    // other word with its second receiver; a PDH node gives its second receiver whatever the word.
    if (name[0] != '@') return name;
    const std::string_view what(name + 1);
    if (auto* payload = dynamic_cast<TmBulkFilled*>(&child))
        return what == "rx" ? payload->GetRxName() : what == "tx" ? payload->GetTxName() : payload->GetSecondRxName();
    if (auto* pdh = dynamic_cast<TmPdh*>(&child)) return pdh->GetSecondReceiverName();
    if (auto* member = dynamic_cast<TmHopV*>(&child)) return member->GetChosenName(what);
    return "";
}

}  // namespace

TmComponent* TmMakeLayerChild(TmComposite& parent, TmLayerInfo& info, std::span<const TmLayerChild> children,
                              const std::function<void(TmComponent&)>& prepare) {
    for (const TmLayerChild& how : children) {
        if (how.node_type != info.GetNodeType()) continue;
        TmComponent* child = TmMakeChild(how.node_type, &parent, parent.GetTest(), info);
        if (!child) return nullptr;
        // Relations must be in place before Mount, because entering an application looks up its
        // related parent. Chosen names can be asked for only now, once the child has been
        // constructed.
        for (const TmLayerRelation& relation : how.relations)
            child->AddTestAppRelation(new TmTestAppRelation(relation.parent, ChildName(*child, relation.child)));
        // A child whose mount fails undoes what it did and is not kept.
        try {
            if (prepare) prepare(*child);
            child->Mount();
        } catch (...) {
            // The child's destructor undoes its partial mount, then the exception goes on to the
            // caller.
            delete child;
            throw;
        }
        return child;
    }
    return nullptr;
}

// Returns a reference to the stored path, not a copy, so it must not outlive what the node's layer
// info holds.
const std::string& TmPathOf(const TmComponent& node, int dir, int n) {
    const std::string* path = node.GetLayerInfo().GetDataPath(dir, n);
    if (!path) throw ExceptionUnexpectedFailure("The node has no such data path", "TmLayerApps", __LINE__);
    return *path;
}

template <class Base>
void TmLayerNode<Base>::Pass(DbStream& stream, int dir, bool second, Kind kind) {
    // Indexed by Kind, so the order must match the enum: Save 0, Report 1, Restore 2.
    const TmAppHook hooks[] = {&ApfSubApplication::SaveDbObjects, &ApfSubApplication::GenerateReport,
                               &ApfSubApplication::RestoreDbObjects};
    ForApps(stream, dir, second, hooks[static_cast<int>(kind)]);
    // Leaves have no children, so this part is compiled only for composites. Saving and restoring
    // both take the node's own applications first, which keeps the stream order the same.
    if constexpr (std::is_base_of_v<TmComposite, Base>) {
        if (kind == Kind::Save) Base::SaveContent(stream, dir, second);
        if (kind == Kind::Report) Base::WriteDescriptionContent(stream, dir, second);
        if (kind == Kind::Restore) Base::RestoreContent(stream, dir, second);
    }
}

// Pass is defined only in this source file and the header declares these instances extern, so a
// further base class needs its own line here.
template class TmLayerNode<TmComposite>;
template class TmLayerNode<TmLeaf>;
