/*
 * Adds the service-disruption trigger record to a test application's database objects. The base
 * part is created first and destroyed last, so the record exists only between the two calls and
 * its getter returns null outside them.
 */
#include "instruments/transport/test_case/handler/apf_test_application_rx.h"

#include "instruments/transport/database/db_manager.h"
#include "instruments/transport/application/apf_application.h"
#include "instruments/transport/database/db_sdt_triggers.h"

ApfTestApplicationRx::ApfTestApplicationRx(const ApfIdentifier& identifier) : ApfTestApplication(identifier) {}

ApfTestApplicationRx::~ApfTestApplicationRx() = default;

void ApfTestApplicationRx::CreateDbObjects() {
    ApfTestApplication::CreateDbObjects();
    sdt_triggers_ = std::make_unique<DbSdtTriggers>(DbObjectIdentifier(identifier_.GetName(), "SdtTriggers"));
    GetDbManager().Register(sdt_triggers_.get(), true);
    sdt_triggers_->SetState(ObjectStateEditable);
    sdt_triggers_->SetMembersState(ObjectStateEditable);
}

void ApfTestApplicationRx::DestroyDbObjects() {
    if (sdt_triggers_) {
        // The manager was given a raw pointer, so the record is withdrawn before it is freed. The
        // null test skips this step when nothing was created.
        GetDbManager().Unregister(sdt_triggers_.get());
        sdt_triggers_.reset();
    }
    ApfTestApplication::DestroyDbObjects();
}
