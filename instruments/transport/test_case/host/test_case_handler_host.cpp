#include "instruments/transport/test_case/host/test_case_handler_host.h"

#include "instruments/transport/database/db_manager.h"
#include "instruments/transport/test_case/db_test_inject.h"
#include "instruments/transport/test_case/db_test_state.h"
#include "instruments/transport/test_case/db_test_statistics.h"
#include "instruments/transport/test_case/db_test_structure.h"
#include "instruments/transport/test_case/host/processor_tch_test_state.h"

TestCaseHandlerHost::TestCaseHandlerHost(const ApfIdentifier& identifier) : TestCaseHandler(identifier) {}

TestCaseHandlerHost::~TestCaseHandlerHost() = default;

void TestCaseHandlerHost::CreateDbObjects() {
    state_ = std::make_unique<DbTestState>(DbObjectIdentifier(identifier_.GetName(), "State"));
    state_->SetAutoUpdate(false);
    GetDbManager().Register(state_.get(), true);
    TestCaseHandler::CreateDbObjects();
    GetStructure()->RegisterOwner(this);
}

void TestCaseHandlerHost::DestroyDbObjects() {
    if (state_) GetDbManager().Unregister(state_.get());
    if (GetStructure() && GetStructure()->GetOwner() == this) GetStructure()->UnregisterOwner(this);
    TestCaseHandler::DestroyDbObjects();
    state_.reset();
}

void TestCaseHandlerHost::CreateControllers() {
    TestCaseHandler::CreateControllers();
    state_processor_ = std::make_unique<ProcessorTchTestState>(*state_, *GetStatistic(), *GetStructure(),
                                                               *GetInjection(), *this);
    state_processor_->Activate();
}

void TestCaseHandlerHost::DestroyControllers() {
    if (state_processor_) state_processor_->Deactivate();
    TestCaseHandler::DestroyControllers();
    state_processor_.reset();
}

void TestCaseHandlerHost::Activate() {
    TestCaseHandler::Activate();
    GetStatistic()->SetVisibility(true);
}

// The test log is not part of this handler yet.
void TestCaseHandlerHost::LogEvent(LogEventContainer&) {}
