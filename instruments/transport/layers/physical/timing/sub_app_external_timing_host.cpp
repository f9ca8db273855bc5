/*
 * Owns the configuration and statistic records of one timing direction, with their controllers and
 * COM objects, and leaves their concrete types to the Make functions. Records come first, since
 * controllers and COM objects refer to them, and teardown runs the other way. The direction also
 * follows its partner's configuration, found by name in the shared database.
 */
#include "instruments/transport/layers/physical/timing/sub_app_external_timing_host.h"

#include "instruments/transport/database/db_access_lock.h"
#include "instruments/transport/application/apf_application.h"
#include "instruments/transport/object_model/com_interface_manager.h"
#include "instruments/transport/runtime/trace.h"

SubAppExternalTimingHost::SubAppExternalTimingHost(const ApfIdentifier& identifier, std::string partner)
    : ApfSubApplication(identifier), partner_(std::move(partner)) {}

// The database may be gone by now: what is left is only deleted.
SubAppExternalTimingHost::~SubAppExternalTimingHost() {
    configuration_control_.reset();
    statistic_control_.reset();
}

void SubAppExternalTimingHost::CreateDbObjects() {
    const std::string& name = GetIdentifier().GetName();
    configuration_ = MakeConfiguration(DbObjectIdentifier(name, "Configuration"));
    GetDbManager().Register(configuration_.get(), true);
    statistic_ = MakeStatistic(DbObjectIdentifier(name, "Statistic"));
    GetDbManager().Register(statistic_.get(), true);
    // Only the configuration is saved; the report takes both records.
    AddSaveObject(configuration_.get());
    AddReportObject(configuration_.get());
    AddReportObject(statistic_.get());
}

void SubAppExternalTimingHost::DestroyDbObjects() {
    for (std::unique_ptr<DbObject>* record : {&configuration_, &statistic_}) {
        // An empty record is skipped, so a repeated call does nothing.
        if (!*record) continue;
        GetDbManager().Unregister(record->get());
        ForgetObject(record->get());
        record->reset();
    }
}

void SubAppExternalTimingHost::CreateControllers() {
    DbAccessKey key(&GetDbManager());
    // The partner's records must already be registered, so both directions create their records
    // before either creates controllers. The cast below also rejects a null result; this direction
    // then runs without controllers.
    DbObject* partner = GetDbManager().Find(DbObjectIdentifier(partner_, "Configuration"));
    if (!dynamic_cast<DbExternalTimingConfigurationCoupled*>(partner)) {
        TraceError("%s: no configuration of %s to follow", GetIdentifier().GetName().c_str(), partner_.c_str());
        return;
    }
    configuration_control_ = MakeConfigurationControl(*partner);
    statistic_control_ = MakeStatisticControl();
    configuration_control_->ResetDbObjects();
}

void SubAppExternalTimingHost::DestroyControllers() {
    DbAccessKey key(&GetDbManager());
    // The statistics controller goes first because on receive it watches the configuration too.
    statistic_control_.reset();
    configuration_control_.reset();
}

void SubAppExternalTimingHost::Activate() {
    // Without a partner there are no controllers, and activation does nothing.
    if (!configuration_control_) return;
    DbAccessKey key(&GetDbManager());
    configuration_control_->ResetDbObjects();
    statistic_control_->ResetDbObjects();
}

std::string SubAppExternalTimingHost::KeyOf(const DbObject& record) const {
    // Entering and removing must build the same key, so both go through here.
    return GetDescription() + record.GetIdentifier().GetText();
}

void SubAppExternalTimingHost::Enter(const LayerComObject& com, const DbObject& record) {
    quor::transport::ComInterfaceManager* interfaces = GetMainApp()->GetInterfaceManager();
    if (com.object && interfaces) interfaces->AddInterface(KeyOf(record), com.object);
}

void SubAppExternalTimingHost::CreateComObjects() {
    configuration_com_ = MakeConfigurationCom();
    statistic_com_ = MakeStatisticCom();
    Enter(configuration_com_, *configuration_);
    Enter(statistic_com_, *statistic_);
}

// Unbound before the records go, so that a client still holding one is
// answered E_POINTER.
void SubAppExternalTimingHost::DestroyComObjects() {
    quor::transport::ComInterfaceManager* interfaces = GetMainApp() ? GetMainApp()->GetInterfaceManager() : nullptr;
    for (auto [com, record] : {std::pair{&configuration_com_, configuration_.get()}, std::pair{&statistic_com_, statistic_.get()}}) {
        if (!com->object) continue;
        CComPtr<IDispatch> found;
        if (interfaces && record) interfaces->GetInterface(KeyOf(*record), &found.p);
        // Removes the entry only if it is still this object; another one registered under the same
        // key stays. A match also implies that the record exists, since found is filled only with
        // a record.
        if (found.p == com->object.p) interfaces->RemoveInterface(KeyOf(*record));
        if (com->unbind) com->unbind();
        *com = {};
    }
}
