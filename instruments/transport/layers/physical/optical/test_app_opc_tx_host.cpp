/*
 * Builds the transmitter's records and controllers and keeps the cut-off processor in step with
 * the placed child. The records must exist before the controllers, since the processor and the LED
 * controller work on them. Adding or removing a child goes through PlaceChild, which hands over
 * the placement and evaluates at once.
 */
#include "instruments/transport/layers/physical/optical/test_app_opc_tx_host.h"

#include "instruments/transport/application/apf_sub_app_factory.h"
#include "instruments/transport/runtime/exceptions.h"
#include "instruments/transport/runtime/trace.h"
#include "instruments/transport/link/inventory/sub_app_mod_inv_host.h"

namespace {

// A service of the main application, or null where it has none.
template <class Service>
Service* Optional(Service* (ApfApplication::*get)() const, const ApfApplication* application) {
    // A getter that throws ExceptionRuntimeError is treated like a missing application, so callers
    // need only a null check.
    try {
        return application ? (application->*get)() : nullptr;
    } catch (const ExceptionRuntimeError&) {
        return nullptr;
    }
}

}  // namespace

TestAppOpcTxHost::TestAppOpcTxHost(const ApfIdentifier& identifier)
    : LayerRemountApplication(identifier, opc_tx::kLayer) {}

TestAppOpcTxHost::~TestAppOpcTxHost() = default;

void TestAppOpcTxHost::CreateDbObjects() {
    LayerRemountApplication::CreateDbObjects();
    // Has to follow the base call, which creates the record.
    GetLaserCutoff().RegisterOwner(this);
}

void TestAppOpcTxHost::CreateControllers() {
    LayerRemountApplication::CreateControllers();
    GetController<SCtrlOpcConfigTx>(opc_tx::Configuration)
        .SetVelmWrapper(Optional(&ApfApplication::GetVelmWrapper, GetMainApp()));
    ApfSubAppFactory* factory = Optional(&ApfApplication::GetSubAppFactory, GetMainApp());
    // The cast also yields null for a sub-application of another type, which then ends in the
    // traced return below.
    auto* inventory = factory ? dynamic_cast<SubAppModInvHost*>(factory->Find(ApfIdentifier("ModInv", 255))) : nullptr;
    if (!inventory || !inventory->GetInventory()) {
        TraceError("TestAppOpcTxHost: no module inventory, so no laser cut-off processor");
        return;
    }
    DbAccessKey key(&GetDbManager());
    processor_ = std::make_unique<ProcessorLaserCutoff>(GetLaserCutoff(), *inventory);
    // Its first evaluation: no child yet, so the laser starts cut off.
    processor_->Activate();
}

void TestAppOpcTxHost::DestroyControllers() {
    LayerRemountApplication::DestroyControllers();
    // The key is held while the processor goes, because its destructor unregisters it from the
    // inventory.
    DbAccessKey key(&GetDbManager());
    processor_.reset();
}

void TestAppOpcTxHost::AddChildApplication(ApfTestApplication* child) {
    LayerRemountApplication::AddChildApplication(child);
    PlaceChild(child ? child->GetAppParam() : nullptr);
}

void TestAppOpcTxHost::RemoveChildApplication(ApfTestApplication* child) {
    // The placement is cleared before the base removes the child, so the processor never evaluates
    // with the pointer of a child already taken out.
    PlaceChild(nullptr);
    LayerRemountApplication::RemoveChildApplication(child);
}

void TestAppOpcTxHost::PlaceChild(DbAppParamBase* placement) {
    // Without an inventory no processor was made, and children then come and go without any
    // evaluation.
    if (!processor_) return;
    DbAccessKey key(&GetDbManager());
    processor_->SetChildPlacement(placement);
    processor_->Update(nullptr, nullptr);
}
