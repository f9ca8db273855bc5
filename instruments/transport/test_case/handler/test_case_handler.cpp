#include "instruments/transport/test_case/handler/test_case_handler.h"

#include "instruments/transport/database/db_manager.h"
#include "instruments/transport/framework/application/apf_application.h"
#include "instruments/transport/test_case/db_test_inject.h"
#include "instruments/transport/test_case/handler/db_tch_app_param.h"

TestCaseHandler::TestCaseHandler(const ApfIdentifier& identifier) : ApfTestApplication(identifier) {}

TestCaseHandler::~TestCaseHandler() = default;

void TestCaseHandler::CreateDbObjects() {
    SetAppParam(new DbTchAppParam(DbObjectIdentifier(identifier_.GetName(), "AppParam")));
    injection_ = std::make_unique<DbTestInject>(DbObjectIdentifier(identifier_.GetName(), "Injection"));
    GetDbManager().Register(injection_.get(), true);
    AddInjectionObject(injection_.get());
    ApfTestApplication::CreateDbObjects();
}

void TestCaseHandler::DestroyDbObjects() {
    if (injection_) {
        GetDbManager().Unregister(injection_.get());
        injection_.reset();
    }
    ApfTestApplication::DestroyDbObjects();
}

DbTchAppParam* TestCaseHandler::GetTchAppParam() const { return static_cast<DbTchAppParam*>(GetAppParam()); }
