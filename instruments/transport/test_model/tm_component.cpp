/*
 * Carries what the nodes of the test tree share: their place under a parent, their layer
 * information, their data paths and the module functionalities they hold. A node reserves
 * functionalities when constructed and gives back in its destructor exactly those it got, along
 * with its registered paths. Operations on children refuse by default, and saving, restoring and
 * describing wrap a node's own content in its element. Derived nodes use the helpers at the end to
 * set up application parameters and to enter and couple applications in the test structure.
 */
#include "instruments/transport/test_model/tm_component.h"

#include "instruments/transport/database/db_stream.h"
#include "instruments/transport/database/db_test_structure_container.h"
#include "instruments/transport/application/apf_application.h"
#include "instruments/transport/database/db_app_param_base.h"
#include "instruments/transport/runtime/argument.h"
#include "instruments/transport/runtime/exceptions.h"
#include "instruments/transport/runtime/trace.h"
#include "instruments/transport/link/inventory/sub_app_mod_inv_host.h"
#include "instruments/transport/test_model/com_test_tree_interface_manager.h"
#include "instruments/transport/test_model/tm_layer_info_converter.h"
#include "instruments/transport/test_model/tm_root.h"

TmComponent::TmComponent(TmComponent* parent, const TmLayerInfo& info, TmTest* test)
    : root_(parent ? parent->GetRoot() : nullptr),
      parent_(parent),
      layer_info_(info),
      element_name_(TmLayerInfoConverter::Instance().GetLayerName(info)),
      test_(test) {
    // Comes after the initialisers because it goes through the root and the test. A node that
    // needs functionalities but has no test makes the constructor throw.
    ReserveFunctionalities();
}

TmComponent::~TmComponent() {
    // A node made without a parent starts with a null root and may have nowhere to unregister its
    // paths.
    if (root_)
        for (const TmDataPathType& path : layer_info_.GetDataPaths())
            root_->GetInterfaceManager()->Remove(path.GetDataPath());
    FreeFunctionalities();
}

// A refused reservation does not stop the node; only what was got is freed
// again, so that no other node's reservation is undone.
void TmComponent::ReserveFunctionalities() {
    if (layer_info_.GetFunctionalities().empty()) return;
    SubAppModInvHost* inventory = GetModInvApp();
    for (std::uint32_t functionality : layer_info_.GetFunctionalities()) {
        if (inventory->ReserveFunctionality(functionality, 0))
            reserved_.push_back(functionality);
        else
            TraceWarning("TmComponent::ReserveFunctionality(): functionality %u refused", functionality);
    }
}

void TmComponent::FreeFunctionalities() {
    // Returning here also keeps GetModInvApp, which throws without a test, from being called in
    // the destructor of a node that reserved nothing.
    if (reserved_.empty()) return;
    SubAppModInvHost* inventory = GetModInvApp();
    for (std::uint32_t functionality : reserved_) inventory->FreeFunctionality(functionality, 0);
    reserved_.clear();
}

// By default a node has no children to offer; the list is cleared so that the caller does not read
// entries from an earlier call.
void TmComponent::GetAvailableChildren(std::list<TmChildLayerAvailability>& out, int) { out.clear(); }

void TmComponent::GetActiveChildren(std::list<TmComponent*>& out, int) { out.clear(); }

int TmComponent::AddChild(TmLayerInfo, TmComponent**) { return TmNotSupported; }

int TmComponent::PostEvent(Argument* event) {
    // The event is taken over even when it is refused, so the caller must not use or delete it
    // afterwards.
    delete event;
    return TmNotSupported;
}

int TmComponent::RemoveChild(TmLayerInfo) { return TmNotSupported; }

// The content is a pointer to a member function, and calling a virtual one through it reaches the
// derived class's override. The element is fetched once so that begin and end name the same one.
int TmComponent::Framed(DbStream& stream, int dir, bool second, Content content) {
    DbIdentifier& element = GetElementName(dir, second);
    stream.BeginObject(element);
    (this->*content)(stream, dir, second);
    stream.EndObject(element);
    return 0;
}

int TmComponent::Save(DbStream& stream, int dir, bool second) {
    return Framed(stream, dir, second, &TmComponent::SaveContent);
}

int TmComponent::Restore(DbStream& stream, int dir, bool second) {
    DbIdentifier& element = GetElementName(dir, second);
    stream.ReadBeginObject(element);
    // The content must read exactly what was saved for it, because the end tag is expected next.
    RestoreContent(stream, dir, second);
    stream.ReadEndTag(element.GetName());
    return 0;
}

int TmComponent::WriteDescription(DbStream& stream, int dir, bool second) {
    return Framed(stream, dir, second, &TmComponent::WriteDescriptionContent);
}

void TmComponent::ConfigureTestApplication(int mapping, int direction, const std::string& layerName,
                                           const std::string& dataPath, int standard, DbAppParamBase* param,
                                           bool update) {
    std::vector<int> levels;
    GetPositionLevels(levels);
    // Turned off before the setters so that the values go out together, by the Update at the end
    // or, if update is false, by the caller's own.
    param->SetAutoUpdate(false);
    // The owner registered here is what a node compares with itself on release, to see whether the
    // parameters are still its own.
    if (param->GetOwner() != this) param->RegisterOwner(this);
    // Must come before the setters below, or it would overwrite their values.
    param->SetDefaults();
    param->SetCoupled(true);
    param->SetReserved(true);
    // Only the first four levels are passed on, so the position must have at least four.
    param->SetPosition({levels[0], levels[1], levels[2], levels[3]});
    // Narrowed to eight bits, as are direction and standard: 48 passes unchanged, while 256 would
    // become 0.
    param->SetMapping(static_cast<std::uint8_t>(mapping));
    param->SetLayerName(layerName);
    param->SetDirection(static_cast<std::uint8_t>(direction));
    param->SetDataPath(dataPath);
    param->SetStandard(static_cast<std::uint8_t>(standard));
    if (update) param->Update();
}

// A parent path "/A/" and the element text "B" give "/A/B/" with the parent's direction. The
// parent must exist and have its own paths already, or this node gets none.
void TmComponent::BuildDataPaths() {
    for (const TmDataPathType& path : parent_->GetLayerInfo().GetDataPaths())
        layer_info_.AddDataPath(TmDataPathType(path.GetDataPath() + element_name_.GetText() + "/", path.GetDirection()));
    RegisterDataPaths();
}

void TmComponent::GetPositionLevels(std::vector<int>& out) {
    const auto& levels = layer_info_.GetPosition().GetLevels();
    out.assign(levels.begin(), levels.end());
}

DbIdentifier& TmComponent::GetElementName(int, bool) { return element_name_; }

DbManager* TmComponent::GetDbManager() const { return root_->GetApplication()->GetDbManager(); }

SubAppModInvHost* TmComponent::GetModInvApp() {
    if (!GetTest())
        throw ExceptionRuntimeError("Cannot get ModInv app: test component does not exist", "TmComponent", __LINE__);
    return root_->GetModInv();
}

void TmComponent::RegisterDataPaths() {
    for (const TmDataPathType& path : layer_info_.GetDataPaths())
        root_->GetInterfaceManager()->Add(path.GetDataPath(), this);
}

std::uint16_t TmComponent::AddTestStructureEntry(DbTestStructureContainer* structure, const std::string& appName) {
    using Element = DbTestStructureContainer::TestStructElement;
    const std::uint8_t app = root_->GetAppNumber(appName);
    std::uint16_t parent = DbTestStructureContainer::kNoNode;
    // Only the first relation that names this application as child counts. The parent
    // application's entry must already be in the structure; otherwise the new entry is made
    // without a parent.
    for (const auto& relation : relations_) {
        if (relation->GetChildApplication() != appName) continue;
        const std::uint8_t parent_app = root_->GetAppNumber(relation->GetParentApplication());
        if (const Element* entry = structure->Find(parent_app)) parent = entry->NumId;
        break;
    }
    const std::uint16_t number = structure->GetNextNumId();
    structure->Add(Element(number, parent, DbTestStructureContainer::kNoNode, app));
    // Looked up again rather than trusting the number, so that the answer is kNoNode if the entry
    // did not get in.
    const Element* added = structure->Find(app);
    return added ? added->NumId : DbTestStructureContainer::kNoNode;
}

// Each application's entry is found once, though it is both coupled and
// the partner of the one before: coupling changes no entry's number.
void TmComponent::CoupleEntries(DbTestStructureContainer& structure, const std::vector<std::string>& appNames) const {
    std::vector<DbTestStructureContainer::TestStructElement*> entries;
    entries.reserve(appNames.size());
    for (const std::string& name : appNames) entries.push_back(structure.Find(root_->GetAppNumber(name)));
    // Entries numbered 4, 5 and 6 get the partners 5, 6 and 4, and a single entry becomes its own
    // partner. If an application has no entry, the one before it in the list keeps its old
    // partner.
    for (std::size_t i = 0; i < entries.size(); ++i) {
        auto* entry = entries[i];
        const auto* next = entries[(i + 1) % entries.size()];
        if (entry && next) entry->CoupleId = next->NumId;
    }
}
