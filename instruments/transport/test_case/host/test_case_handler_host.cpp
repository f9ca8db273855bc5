#include "instruments/transport/test_case/host/test_case_handler_host.h"

#include "instruments/transport/database/db_manager.h"
#include "instruments/transport/framework/application/apf_application.h"
#include "instruments/transport/framework/application/apf_sub_app_factory.h"
#include "instruments/transport/framework/com/com_interface_manager.h"
#include "instruments/transport/test_case/db_test_config.h"
#include "instruments/transport/test_case/db_test_inject.h"
#include "instruments/transport/test_case/db_test_state.h"
#include "instruments/transport/test_case/db_test_statistics.h"
#include "instruments/transport/test_case/db_test_structure.h"
#include "instruments/transport/test_case/handler/db_tch_app_param.h"
#include "instruments/transport/test_case/host/com_test_configuration.h"
#include "instruments/transport/test_case/host/processor_tch_test_state.h"
#include "instruments/transport/test_case/host/sctrl_test_config.h"
#include "instruments/transport/test_case/host/sctrl_test_inject.h"
#include "instruments/transport/test_case/host/sctrl_test_statistic.h"
#include "instruments/transport/test_model/tm_test_services.h"

using quor::transport::ComTestConfiguration;

TestCaseHandlerHost::TestCaseHandlerHost(const ApfIdentifier& identifier) : TestCaseHandler(identifier) {}

TestCaseHandlerHost::~TestCaseHandlerHost() {
    configuration_interface_.Release();
    if (com_configuration_) com_configuration_->Release();
}

void TestCaseHandlerHost::CreateDbObjects() {
    state_ = std::make_unique<DbTestState>(DbObjectIdentifier(identifier_.GetName(), "State"));
    state_->SetAutoUpdate(false);
    GetDbManager().Register(state_.get(), true);
    TestCaseHandler::CreateDbObjects();
    GetStructure()->RegisterOwner(this);
}

void TestCaseHandlerHost::DestroyDbObjects() {
    UnbindComObjects();
    if (state_) GetDbManager().Unregister(state_.get());
    if (GetStructure() && GetStructure()->GetOwner() == this) GetStructure()->UnregisterOwner(this);
    TestCaseHandler::DestroyDbObjects();
    state_.reset();
}

TmTestServices* TestCaseHandlerHost::FindTestNode() const {
    ApfApplication* application = GetMainApp();
    ApfSubAppFactory* factory = application ? application->GetSubAppFactory() : nullptr;
    auto* manager = dynamic_cast<TmTestManagerServices*>(factory ? factory->Find(ApfIdentifier("TestManager", 0xFF))
                                                                 : nullptr);
    return manager ? manager->GetTestNode() : nullptr;
}

void TestCaseHandlerHost::CreateComObjects() {
    if (SUCCEEDED(ComTestConfiguration::CreateInstance(&com_configuration_)) && com_configuration_) {
        com_configuration_->SetDbObject(GetConfiguration());
        com_configuration_->SetTestNode(FindTestNode());
        com_configuration_->QueryInterface(&configuration_interface_.p);
    }
}

void TestCaseHandlerHost::DestroyComObjects() {
    if (com_configuration_) com_configuration_->SetTestNode(nullptr);
}

void TestCaseHandlerHost::UnbindComObjects() {
    if (com_configuration_) com_configuration_->ReleaseDbObject();
}

void TestCaseHandlerHost::CreateControllers() {
    TestCaseHandler::CreateControllers();
    state_processor_ = std::make_unique<ProcessorTchTestState>(*state_, *GetStatistic(), *GetStructure(),
                                                               *GetInjection(), *this);
    config_controller_ = std::make_unique<SCtrlTestConfig>(*GetConfiguration(), *GetTchAppParam(), *state_);
    inject_controller_ = std::make_unique<SCtrlTestInject>(*GetInjection(), *state_);
    statistic_controller_ = std::make_unique<SCtrlTestStatistic>(*GetStatistic());
    state_processor_->Activate();
}

void TestCaseHandlerHost::DestroyControllers() {
    if (state_processor_) state_processor_->Deactivate();
    TestCaseHandler::DestroyControllers();
    state_processor_.reset();
    config_controller_.reset();
    inject_controller_.reset();
    statistic_controller_.reset();
}

void TestCaseHandlerHost::Activate() {
    TestCaseHandler::Activate();
    GetStatistic()->SetVisibility(true);
}

std::vector<TestCaseHandlerHost::Registration> TestCaseHandlerHost::Registrations() const {
    return {{"Configuration", configuration_interface_.p}};
}

void TestCaseHandlerHost::Mount(const std::string& path, std::uint32_t value) {
    quor::transport::ComInterfaceManager* manager = GetMainApp()->GetInterfaceManager();
    for (const Registration& registration : Registrations()) {
        if (!registration.object) continue;
        if (FAILED(manager->AddInterface(path + registration.name, registration.object))) break;
    }
    TestCaseHandler::Mount(path, value);
}

void TestCaseHandlerHost::Unmount() {
    quor::transport::ComInterfaceManager* manager = GetMainApp()->GetInterfaceManager();
    for (const Registration& registration : Registrations()) manager->RemoveInterface(GetDescription() + registration.name);
    TestCaseHandler::Unmount();
}

// The test log is not part of this handler yet.
void TestCaseHandlerHost::LogEvent(LogEventContainer&) {}
