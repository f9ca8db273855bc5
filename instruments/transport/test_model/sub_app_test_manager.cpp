#include "instruments/transport/test_model/sub_app_test_manager.h"

#include "instruments/transport/database/db_access_lock.h"
#include "instruments/transport/object_model/pirrow_type_library.h"
#include "instruments/transport/test_model/com/tree_view_types.h"
#include "instruments/transport/test_model/tm_root.h"
#include "instruments/transport/test_model/tm_test.h"

namespace {
// The tree's entries join the server's library from the file of the
// sub-application that owns the tree: the module's factory names this
// class, so the linker keeps this file, and the entries, wherever the tree
// is served.
const quor::transport::PirrowTypeLibraryPart kTestTreeTypes{AddTestTreeTypes};
}  // namespace

SubAppTestManager::SubAppTestManager(const ApfIdentifier& identifier) : ApfSubApplication(identifier) {}

SubAppTestManager::~SubAppTestManager() = default;

TmTest* SubAppTestManager::Test() const { return dynamic_cast<TmTest*>(test_node_); }

TmTestServices* SubAppTestManager::GetTestNode() { return Test(); }

// The tree's nodes are made, mounted and removed under the database key:
// their records and applications are the message task's too.
void SubAppTestManager::CreateDbObjects() {
    DbAccessKey key(&GetDbManager());
    root_ = std::make_unique<TmRoot>(nullptr, TmLayerInfo(0), GetMainApp());
    TmComponent* made = nullptr;
    root_->AddChild(TmLayerInfo(1), &made);
    test_node_ = dynamic_cast<TmComposite*>(made);
}

void SubAppTestManager::CreateControllers() {
    DbAccessKey key(&GetDbManager());
    if (test_node_) test_node_->MountTest();
}

void SubAppTestManager::Activate() {
    DbAccessKey key(&GetDbManager());
    if (TmTest* test = Test()) test->Mount();
}

void SubAppTestManager::DestroyDbObjects() {
    if (!root_) return;
    DbAccessKey key(&GetDbManager());
    root_->RemoveChild(TmLayerInfo(1));
    test_node_ = nullptr;
    root_.reset();
}

// The interfaces go while the applications they mounted and the handler's
// records still exist: the other units' objects go before this unit's
// DestroyDbObjects.
void SubAppTestManager::DestroyControllers() {
    DbAccessKey key(&GetDbManager());
    if (TmTest* test = Test()) test->RemoveInterfaces();
    if (test_node_) test_node_->UnmountTest();
}
