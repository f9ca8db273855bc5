/*
 * Owns the user pattern record and what is built on it: the clearing processor and the COM object.
 * Each kind has its own create and destroy step. The record must be created first and destroyed
 * last, since the processor keeps a reference to it and the COM object is made over it. Each
 * destroy step returns at once when its object was never made, so a partly built host can be taken
 * down by the same calls.
 */
#include "instruments/transport/layers/physical/pattern/sub_app_user_pattern_host.h"

#include "instruments/transport/database/db_access_lock.h"
#include "instruments/transport/database/db_manager.h"
#include "instruments/transport/application/apf_application.h"
#include "instruments/transport/object_model/com_interface_manager.h"
#include "instruments/transport/layers/physical/pattern/com_pattern_classes.h"
#include "instruments/transport/layers/physical/pattern/processor_user_pattern_configuration.h"
#include "instruments/transport/test_case/handler/test_case_handler.h"

SubAppUserPatternHost::SubAppUserPatternHost(const ApfIdentifier& identifier) : ApfSubApplication(identifier) {}

// The database may be gone by now: what is left is only deleted.
SubAppUserPatternHost::~SubAppUserPatternHost() { processor_.reset(); }

void SubAppUserPatternHost::CreateDbObjects() {
    configuration_ =
        std::make_unique<DbUserPatternConfiguration>(DbObjectIdentifier(GetIdentifier().GetName(), "UserPatternConfiguration"));
    GetDbManager().Register(configuration_.get(), false);
    AddReportObject(configuration_.get());
    AddSaveObject(configuration_.get());
}

void SubAppUserPatternHost::DestroyDbObjects() {
    if (!configuration_) return;
    GetDbManager().Unregister(configuration_.get());
    // The report and save lists are told before the record is deleted, so that they keep no
    // pointer to it.
    ForgetObject(configuration_.get());
    configuration_.reset();
}

void SubAppUserPatternHost::CreateControllers() {
    // The handler has to be set, and its structure to exist, before this call; otherwise it
    // returns quietly and the patterns are not cleared with the test tree.
    if (!test_case_handler_ || !test_case_handler_->GetStructure() || !configuration_) return;
    // Activation registers the processor with the test structure, so it is done under the database
    // key, as is the deactivation.
    DbAccessKey key(&GetDbManager());
    processor_ = std::make_unique<ProcessorUserPatternConfiguration>(*test_case_handler_->GetStructure(), *configuration_);
    processor_->Activate();
}

void SubAppUserPatternHost::DestroyControllers() {
    if (!processor_) return;
    DbAccessKey key(&GetDbManager());
    processor_->Deactivate();
    processor_.reset();
}

void SubAppUserPatternHost::CreateComObjects() {
    if (!configuration_) return;
    com_ = MakeLayerComOf<quor::transport::ComUserPatternConfiguration>(*configuration_);
    quor::transport::ComInterfaceManager* interfaces = GetMainApp()->GetInterfaceManager();
    // Without an interface manager the object is still made and kept, but clients cannot find it
    // by its key.
    if (com_.object && interfaces) interfaces->AddInterface(kKey, com_.object);
}

void SubAppUserPatternHost::DestroyComObjects() {
    if (!com_.object) return;
    quor::transport::ComInterfaceManager* interfaces = GetMainApp() ? GetMainApp()->GetInterfaceManager() : nullptr;
    CComPtr<IDispatch> found;
    if (interfaces) interfaces->GetInterface(kKey, &found.p);
    // Another object may have taken the key meanwhile, and that one is left in place. With no
    // manager found stays null and cannot equal our object, so interfaces is not dereferenced.
    if (found.p == com_.object.p) interfaces->RemoveInterface(kKey);
    // Unbinding comes before the reference is given up, because a client's own reference can keep
    // the object alive after the record is gone.
    if (com_.unbind) com_.unbind();
    com_ = {};
}
