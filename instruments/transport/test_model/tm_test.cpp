/*
 * Drives one configured test as a node of the test tree: physical interfaces are created and
 * removed beneath it, and each phase is written as a mount number into the handler's test
 * structure. Mode changes, saves, reports and restores first read the handler's state through
 * StateIn and decline when it does not fit. Adding an interface requests configuration, removing
 * the last one requests a clear and a restore ends with a mount request, so these paths meet in
 * SetMountState. The test mode is kept in both the layer info and the handler's parameter, and
 * decides how many passes run over the tree.
 */
#include "instruments/transport/test_model/tm_test.h"

#include <algorithm>
#include <cstring>

#include "instruments/transport/database/db_access_lock.h"
#include "instruments/transport/database/db_manager.h"
#include "instruments/transport/database/db_stream.h"
#include "instruments/transport/application/apf_application.h"
#include "instruments/transport/application/apf_sub_app_factory.h"
#include "instruments/transport/runtime/exceptions.h"
#include "instruments/transport/layers/physical/pattern/sub_app_user_pattern_host.h"
#include "instruments/transport/link/inventory/sub_app_mod_inv_host.h"
#include "instruments/transport/test_case/db_test_config.h"
#include "instruments/transport/test_case/db_test_state.h"
#include "instruments/transport/test_case/db_test_structure.h"
#include "instruments/transport/test_case/handler/db_tch_app_param.h"
#include "instruments/transport/test_case/handler/test_case_handler.h"
#include "instruments/transport/test_model/com/com_test_tree_node_configuration.h"
#include "instruments/transport/test_model/com/com_test_tree_node_data_path.h"
#include "instruments/transport/test_model/com_test_tree_interface_manager.h"
#include "instruments/transport/test_model/tm_bantam.h"
#include "instruments/transport/test_model/tm_bnc.h"
#include "instruments/transport/test_model/tm_optic.h"
#include "instruments/transport/test_model/tm_root.h"
#include "instruments/transport/test_model/tm_saved_test.h"

namespace {

// Node types as the layer info reports them. The first three are the connectors CreateChild can
// build; the last two are compared only with what a connector carries, in IsDualReceiveSupported.
enum : int { kOptical = 6, kBnc = 4, kBantam = 2, kDs3 = 44, kDs1 = 45 };
enum : int { kCoupled = 0, kThrough = 1, kDualRx = 2 };
// These must keep the values of the Request constants in TmTestServices, because HandleTestRequest
// passes the handler's number on to SetMountState unchanged.
enum : int { kMountRequest = 0, kClearRequest = 1, kConfigureRequest = 2 };
constexpr int kOpticalRecoveredReference = 18;

// The functionalities the dual receiver needs: a third connector receiver
// (BNC or Bantam) and the option.
constexpr std::uint32_t kBnc3Rx = 10, kBantam3Rx = 4, kDualRxOption = 111;

}  // namespace

TmTest::TmTest(TmComponent* parent, const TmLayerInfo& info) : TmComposite(parent, info, this) {
    // Positions count from 0 and ids from 1: level value 0 becomes id "1".
    ElementName().AddAttribute("id", std::to_string(info.GetPosition().GetLevel(1) + 1));
    BuildDataPaths();
    ApfSubAppFactory* factory = GetRoot()->GetApplication()->GetSubAppFactory();
    test_case_handler_ = dynamic_cast<TestCaseHandler*>(factory->Find(ApfIdentifier(test_case_handler_name_, 0xFF, 0)));
    if (!test_case_handler_) throw ExceptionRuntimeError("Could not find application", "TmTest", __LINE__);
    state_key_ = DbObjectIdentifier(test_case_handler_->GetIdentifier().GetName(), "State");
    // Unlike the handler, this application may be absent. The pointer then stays null, which is
    // why saving, reporting and restoring test it first.
    user_pattern_ = factory->Find(ApfIdentifier("UserPtrn_1", 0xFF, 0));
    if (auto* user_pattern = dynamic_cast<SubAppUserPatternHost*>(user_pattern_))
        user_pattern->SetTestCaseHandler(test_case_handler_);
    const TmPosition one(1, -1, -1, -1, -1);
    AddChildRule(new TmChildAllowed(kOptical, one, 0, {12, 13}, 1));
    AddChildRule(new TmChildAllowed(kBnc, one, 0, {8, 9}, 1));
    AddChildRule(new TmChildAllowed(kBantam, one, 0, {2, 3}, 1));
}

// What is left under the node goes first, so that its reservations,
// parameter ownerships and structure entries are released.
TmTest::~TmTest() {
    // Done in the destructor's body, while this class's overrides and members still exist; in a
    // base destructor virtual calls would no longer reach them.
    DeleteChildren();
    // PostEvent gives the manager this node's address, so it is withdrawn last, after the children
    // can no longer cause another event.
    GetDbManager()->ForgetNotifications(this);
}

// A missing record, or one of another type, reads as 0, so a check that lists 0 accepts it. The
// base class is named in the call because this class's own GetDbManager is not const.
int TmTest::GetTestState() const {
    auto* state = dynamic_cast<DbTestState*>(TmComponent::GetDbManager()->Find(state_key_));
    return state ? state->GetTestState() : 0;
}

// The state is read once, so the whole list is compared with the same value even if the record
// changes meanwhile.
bool TmTest::StateIn(std::initializer_list<int> states) const {
    const int state = GetTestState();
    return std::find(states.begin(), states.end(), state) != states.end();
}

void TmTest::SetMount(unsigned char mount) { test_case_handler_->GetStructure()->SetMount(mount); }

bool TmTest::CanModifyChildren() { return StateIn({0, 1, 8}); }

// Dual receive and an optical interface exclude each other from both sides: here the optical slot
// counts as taken in that mode, and IsDualReceiveSupported refuses the mode while an optical
// interface is active.
bool TmTest::IsChildSlotTaken(const std::list<TmComponent*>& active, int nodeType) {
    if (nodeType == kOptical && GetTestMode() == kDualRx) return true;
    return TmComposite::IsChildSlotTaken(active, nodeType);
}

TmComponent* TmTest::CreateChild(TmLayerInfo& info) {
    TmConnector* child = nullptr;
    switch (info.GetNodeType()) {
        case kOptical: child = new TmOptic(this, this, info); break;
        case kBnc: child = new TmBnc(this, this, info); break;
        case kBantam: child = new TmBantam(this, this, info); break;
        default: return nullptr;
    }
    // A connector names up to three applications; a null entry means it has none in that role. The
    // relations are added before Mount, so they are already there when the connector mounts.
    const TmConnectorRow& row = child->GetRow();
    for (const char* app : {row.rx_app, row.tx_app, row.rx2_app})
        if (app) child->AddTestAppRelation(new TmTestAppRelation(test_case_handler_name_, app));
    child->Mount();
    if (info.GetNodeType() == kOptical) SetRecoveredReference(kOpticalRecoveredReference);
    // The answer is not used: outside states 0 and 3 the request is refused, the mount number
    // stays as it was and the new child is still returned.
    SetMountState(kConfigureRequest);
    return child;
}

// Only a successful removal that leaves no interface in either direction requests a clear.
// ClearTree then finds nothing left to remove, so the request does not start another round of
// removals.
int TmTest::RemoveChild(TmLayerInfo info) {
    const int result = TmComposite::RemoveChild(info);
    std::list<TmComponent*> active;
    GetActiveChildren(active, TmBoth);
    if (result == TmDone && active.empty()) SetMountState(kClearRequest);
    return result;
}

// Also while stopped, where the tree takes no other change.
void TmTest::RemoveInterfaces() {
    std::list<TmComponent*> active;
    // The list is filled before the first removal, so the loop does not walk the node's own
    // children while Remove changes them.
    GetActiveChildren(active, TmBoth);
    for (TmComponent* child : active) Remove(child);
}

void TmTest::ClearTree() {
    RemoveInterfaces();
    // Before Mount 1: in the state that follows the mode cannot change.
    SetTestMode(kCoupled);
    SetMount(1);
}

// Each request tests its condition before it changes anything. Mounting depends on the parameter's
// mountable flag, the other two on the state: in state 8, for example, a clear is accepted but a
// configure is refused.
int TmTest::SetMountState(int request) {
    ExpectDbKey(GetDbManager(), "TmTest::SetMountState");
    switch (request) {
        case kMountRequest:
            if (!test_case_handler_->GetTchAppParam()->GetMountable()) return TmNotSupported;
            CompleteTree();
            GetRoot()->SubscribeTestCaseHandler();
            SetTestModeModifiable(false);
            return TmDone;
        case kClearRequest:
            if (!StateIn({0, 1, 3, 8})) return TmNotSupported;
            ClearTree();
            GetRoot()->UnsubscribeTestCaseHandler();
            SetTestModeModifiable(true);
            return TmDone;
        case kConfigureRequest:
            if (!StateIn({0, 3})) return TmNotSupported;
            SetMount(2);
            SetTestModeModifiable(true);
            return TmDone;
        default: return TmNotSupported;
    }
}

// The nodes below are completed before the structure is given Mount 0.
void TmTest::CompleteTree() {
    TmComposite::CompleteTree();
    SetMount(0);
}

// Needs either third receiver and the option as well, then looks at what is configured. A BNC
// carrying type 44 passes and one carrying 45 does not; for a Bantam it is the reverse. An
// interface that carries nothing, or a tree without interfaces, does not stand in the way.
bool TmTest::IsDualReceiveSupported() {
    SubAppModInvHost* inventory = GetModInvApp();
    if (!inventory->IsFunctionalityAvailable(kBnc3Rx, 0) && !inventory->IsFunctionalityAvailable(kBantam3Rx, 0))
        return false;
    if (!inventory->IsFunctionalityAvailable(kDualRxOption, 0)) return false;
    std::list<TmComponent*> interfaces;
    GetActiveChildren(interfaces, GetLayerInfo().GetDirection());
    for (TmComponent* node : interfaces) {
        const int type = node->GetLayerInfo().GetNodeType();
        if (type == kOptical) return false;
        const int only = type == kBnc ? kDs3 : type == kBantam ? kDs1 : -1;
        std::list<TmComponent*> carried;
        node->GetActiveChildren(carried, node->GetLayerInfo().GetDirection());
        for (TmComponent* child : carried)
            if (child->GetLayerInfo().GetNodeType() != only) return false;
    }
    return true;
}

// A refused mode leaves everything as it was: mode 1 in state 3 writes nothing. An accepted one is
// in both the layer info and the parameter before Notify, so an observer that reads it back gets
// the new value.
int TmTest::SetTestMode(int mode) {
    const bool known = mode == kCoupled || mode == kThrough || (mode == kDualRx && IsDualReceiveSupported());
    if (!known || !StateIn({0, 1, 8})) return TmNotSupported;
    GetLayerInfo().SetTestMode(mode);
    DbTchAppParam* param = test_case_handler_->GetTchAppParam();
    param->SetTestMode(static_cast<unsigned char>(mode));
    param->Update();
    Notify(nullptr, 0xFF);
    return TmDone;
}

int TmTest::GetAvailableTestModes(std::list<int>& out) {
    // Replaces what the list held. The state is not considered here, so SetTestMode may still
    // refuse a listed mode outside states 0, 1 and 8.
    out = {kCoupled, kThrough};
    if (IsDualReceiveSupported()) out.push_back(kDualRx);
    return TmDone;
}

// Internal observers hear of it at once, the clients' from the
// notification thread.
int TmTest::PostEvent(Argument* event) {
    GetDbManager()->PostNotification(this, event, 0xFF);
    return TmDone;
}

void TmTest::Mount() {
    DbTchAppParam* param = test_case_handler_->GetTchAppParam();
    ConfigureTestApplication(0, 3, "Test", GetLayerInfo().GetDataPaths().front().GetDataPath(), 0, param, true);
    // Until the flag is set again, SetMountState refuses a mount request.
    SetMountable(false);
    test_case_handler_->JoinTestStructure(test_case_handler_);
    param->SetTestMode(static_cast<unsigned char>(GetTestMode()));
    param->Update();
    SetTestModeModifiable(true);
}

void TmTest::MountTest() { test_case_handler_->Mount(GetLayerInfo().GetDataPaths().front().GetDataPath(), 0); }

void TmTest::UnmountTest() { test_case_handler_->Unmount(); }

void TmTest::NotifyParameter() { GetDbManager()->PostNotification(test_case_handler_->GetTchAppParam(), 0xFF, 0); }

// Every member of a group sets it again; its observers, the state
// controllers, evaluate from the values they read when told, so a value
// that stays as it was is not told again.
void TmTest::SetMountable(bool mountable) {
    DbTchAppParam* param = test_case_handler_->GetTchAppParam();
    // Compared before the write, which would hide the difference: when two members both set true
    // after false, only the first causes a notification.
    const bool changed = param->GetMountable() != mountable;
    param->SetMountable(mountable);
    if (changed) NotifyParameter();
}

void TmTest::SetTestModeModifiable(bool modifiable) {
    test_case_handler_->GetTchAppParam()->SetTestModeModifiable(modifiable);
    NotifyParameter();
}

void TmTest::SetRecoveredReference(int reference) {
    DbTchAppParam* param = test_case_handler_->GetTchAppParam();
    param->SetRecoveredReference(static_cast<unsigned char>(reference));
    param->Update();
}

void TmTest::SetStandard(int standard) {
    DbTchAppParam* param = test_case_handler_->GetTchAppParam();
    param->SetStandard(static_cast<std::uint8_t>(standard));
    param->Update();
}

// Receivers, transmitters, and in dual receive the second receivers.
template <class Pass>
void TmTest::ForEachPass(Pass pass) {
    // Saving and restoring share this order, so the passes read the stream in the sequence they
    // wrote it. Dual receive makes three passes, the other modes two.
    pass(TmRx, false);
    pass(TmTx, false);
    if (GetTestMode() == kDualRx) pass(TmRx, true);
}

// The direction and second-receiver arguments are ignored because this node runs the passes
// itself, calling the base version for each. Outside states 3 and 4 nothing is written, the case
// RestoreContent recognises by an empty first name.
void TmTest::SaveContent(DbStream& stream, int, bool) {
    if (!StateIn({3, 4})) return;
    SetMount(4);
    test_case_handler_->SaveDbObjects(stream);
    if (user_pattern_) user_pattern_->SaveDbObjects(stream);
    ForEachPass([&](int dir, bool second) { TmComposite::SaveContent(stream, dir, second); });
    SetMount(6);
}

void TmTest::WriteDescriptionContent(DbStream& stream, int, bool) {
    if (!StateIn({3})) return;
    SetMount(5);
    test_case_handler_->GenerateReport(stream);
    if (user_pattern_) user_pattern_->GenerateReport(stream);
    ForEachPass([&](int dir, bool second) { TmComposite::WriteDescriptionContent(stream, dir, second); });
    SetMount(6);
}

void TmTest::RestoreContent(DbStream& stream, int, bool) {
    if (!StateIn({0})) return;
    // A test saved while it was not mounted has no content: it stays as it is.
    DbIdentifier first;
    stream.ReadObjectIdentifier(first);
    if (first.GetName().empty()) return;
    SetMount(3);
    test_case_handler_->RestoreDbObjects(stream);
    // Must come after the handler's records are restored and before ForEachPass, which reads the
    // mode to decide on the third pass.
    SetTestMode(test_case_handler_->GetConfiguration()->GetTestMode().GetValue());
    if (user_pattern_) user_pattern_->RestoreDbObjects(stream);
    ForEachPass([&](int dir, bool second) { TmComposite::RestoreContent(stream, dir, second); });
    SetMountState(kMountRequest);
}

int TmTest::Save(DbStream& stream, int level, int flag) { return GetRoot()->Save(stream, level, flag != 0); }

int TmTest::WriteDescription(DbStream& stream, int level, int flag) {
    return GetRoot()->WriteDescription(stream, level, flag != 0);
}

// The caller's bytes, up to their first NUL, restored all or nothing.
int TmTest::Restore(DbStream& stream, int, int) {
    const char* bytes = reinterpret_cast<const char*>(stream.GetBuffer());
    // The search stops at the capacity, so a buffer without a NUL is taken whole; with a capacity
    // of 4096 and a NUL at offset 100, 100 bytes are restored. A refused text leaves by exception,
    // so the 0 below means success.
    const void* nul = std::memchr(bytes, 0, stream.GetCapacity());
    const std::size_t length = nul ? static_cast<const char*>(nul) - bytes : stream.GetCapacity();
    TmSavedTest(*this).Restore(std::string_view(bytes, length));
    return 0;
}

// Without a key the root's view.
HRESULT TmTest::CreateNodeConfiguration(const std::string* key, ITestTreeNodeConfiguration** view) {
    if (!view) return E_POINTER;
    *view = nullptr;
    TmComponent* node = GetRoot();
    if (key) {
        const HRESULT found = GetRoot()->GetInterfaceManager()->GetInterface(*key, &node);
        if (FAILED(found)) return found;
    }
    // A COM error thrown while the view is made becomes the returned HRESULT, and the caller's
    // pointer stays null.
    try {
        *view = quor::transport::ComTestTreeNodeConfiguration::ViewOf(node);
    } catch (const _com_error& error) {
        return error.Error();
    }
    return S_OK;
}

HRESULT TmTest::CreateDataPathList(const std::vector<TmDataPathType>& paths, ITestTreeNodeDataPathList** list) {
    if (!list) return E_POINTER;
    *list = nullptr;
    // The smart pointer holds the list while it is filled. If a step fails it lets go of the
    // partly filled list and the caller keeps null; on success Detach hands over the reference
    // without releasing it.
    CComPtr<quor::transport::ComTestTreeNodeDataPathList> made;
    HRESULT result = quor::transport::ComTestTreeNodeDataPathList::CreateInstance(&made.p);
    if (SUCCEEDED(result)) result = quor::transport::AddDataPaths(*made, paths);
    if (SUCCEEDED(result)) *list = made.Detach();
    return result;
}
