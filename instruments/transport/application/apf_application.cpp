/*
 * Brings the application's services and sub-applications up and takes them down in a fixed order.
 * Initialize lets the derived class set the services, registers the time object with the database
 * manager, then drives the factory through the build and start phases; Shutdown walks back. The
 * phases fetch what they need through checked getters, so a step run too early throws.
 */
#include "instruments/transport/application/apf_application.h"

#include "instruments/transport/database/db_manager.h"
#include "instruments/transport/application/apf_sub_app_factory.h"
#include "instruments/transport/database/db_time_sync.h"
#include "instruments/transport/runtime/exceptions.h"
#include "platform/win/clock.h"

namespace {

constexpr const char* kSource = ".\\Src\\ApfApplication";

// Callers pass fixed numbers as the line, so edits to this file do not change what the exception
// reports.
template <class Service>
Service* Required(Service* service, const char* message, int line) {
    if (!service) throw ExceptionRuntimeError(message, kSource, line);
    return service;
}

}  // namespace

// The derived part is already gone here, so a derived class that owns the manager must call
// SetDbManager(nullptr) first.
ApfApplication::~ApfApplication() { DeleteTimeSync(); }

void ApfApplication::Initialize() {
    CreateServices();
    // Stored before registration, so that the destructor still frees it if GetDbManager throws.
    time_sync_ = new DbTimeSync();
    GetDbManager()->Register(time_sync_, false);
    BuildSubApplications();
    StartSubApplications();
}

void ApfApplication::Shutdown() {
    StopSubApplications();
    ReleaseSubApplications();
    // A manager deleted here must also be cleared, because DeleteTimeSync next calls Unregister on
    // whatever is still set.
    DestroyServices();
    DeleteTimeSync();
}

void ApfApplication::DeleteTimeSync() {
    if (!time_sync_) return;
    // A manager still here must not keep the object it is about to lose.
    if (db_manager_) db_manager_->Unregister(time_sync_);
    delete time_sync_;
    time_sync_ = nullptr;
}

// Each step covers all units before the next starts, so the controller hooks run once every unit
// has been through its database and COM hooks.
void ApfApplication::BuildSubApplications() {
    ApfSubAppFactory* factory = GetSubAppFactory();
    factory->CreateSubApplications();
    factory->CreateDbObjects();
    factory->CreateComObjects();
    factory->CreateControllers();
}

void ApfApplication::StartSubApplications() { GetSubAppFactory()->Activate(); }

void ApfApplication::StopSubApplications() { GetSubAppFactory()->DestroyControllers(); }

void ApfApplication::ReleaseSubApplications() {
    ApfSubAppFactory* factory = GetSubAppFactory();
    factory->DestroyComObjects();
    factory->DestroyDbObjects();
}

DbManager* ApfApplication::GetDbManager() const {
    return Required(db_manager_, "Database manager does not exist yet", 280);
}
quor::transport::ComInterfaceManager* ApfApplication::GetInterfaceManager() const {
    return Required(interface_manager_, "Interface manager does not exist yet", 294);
}
QoPirrowConnection* ApfApplication::GetConnection() const {
    return Required(connection_, "Connection does not exist yet", 309);
}
ApfSubAppFactory* ApfApplication::GetSubAppFactory() const {
    return Required(sub_app_factory_, "SubAppFactory does not exist yet", 324);
}
VelmWrapper* ApfApplication::GetVelmWrapper() const {
    return Required(velm_wrapper_, "VelmWrapper does not exist yet", 338);
}

void ApfApplication::SetDbManager(DbManager* manager) {
    db_manager_ = manager;
    if (db_manager_) db_manager_->SetDemoMode(demo_mode_);
}

void ApfApplication::SetDemoMode(bool demo_mode) {
    demo_mode_ = demo_mode;
    if (db_manager_) db_manager_->SetDemoMode(demo_mode_);
}

std::int64_t ApfApplication::CurrentTime() {
    const ULONGLONG ticks = quor::win::machine_time_ticks();
    // Both operands become signed before the subtraction, so a clock set before 1970 gives a
    // negative result instead of wrapping. A clock 2.5 s past the epoch gives 2.
    return (static_cast<std::int64_t>(ticks) - static_cast<std::int64_t>(quor::win::kUnixEpochTicks)) /
           static_cast<std::int64_t>(quor::win::kTicksPerSecond);
}

void ApfApplication::SynchronizeTime(bool addOneSecond) {
    if (!time_sync_) throw ExceptionRuntimeError("TimeSync does not exist yet", kSource, __LINE__);
    const std::int64_t now = CurrentTime() + (addOneSecond ? 1 : 0);
    last_time_ = now;
    time_sync_->SetUtcTime(now);
}
