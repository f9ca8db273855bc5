/*
 * Adds to the base handler a test state record, the controllers that work on the records, and
 * three COM objects that present statistics, configuration and injection to clients. The records
 * must exist before the controllers and the COM objects, as both are given pointers or references
 * to them. Mounting registers the COM interfaces by name and unmounting removes them. On the way
 * down the controllers must go before the records, and the COM objects are cut off from the
 * records before these are destroyed; the objects themselves last until the destructor.
 */
#include "instruments/transport/test_case/host/test_case_handler_host.h"

#include "instruments/transport/database/db_access_lock.h"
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
#include "instruments/transport/test_case/host/com_test_injection.h"
#include "instruments/transport/test_case/host/com_test_statistic.h"
#include "instruments/transport/test_case/host/processor_tch_test_inject_host.h"
#include "instruments/transport/test_case/host/processor_tch_test_state.h"
#include "instruments/transport/test_case/host/sctrl_test_config.h"
#include "instruments/transport/test_case/host/sctrl_test_inject.h"
#include "instruments/transport/test_case/host/sctrl_test_statistic.h"
#include "instruments/transport/test_model/tm_test_services.h"

using quor::transport::ComTestConfiguration;
using quor::transport::ComTestInjection;
using quor::transport::ComTestStatistic;

TestCaseHandlerHost::TestCaseHandlerHost(const ApfIdentifier& identifier) : TestCaseHandler(identifier) {}

namespace {

// The creation's own reference.
template <class T>
void ReleaseCreated(T*& object) {
    // Null when the creation failed. Clearing the caller's pointer makes a second call harmless.
    if (object) object->Release();
    object = nullptr;
}

}  // namespace

// Each object carries two references from CreateComObjects, one from QueryInterface and one from
// its creation, and both are given back here. A client that still holds its own reference keeps
// the object alive beyond this handler.
TestCaseHandlerHost::~TestCaseHandlerHost() {
    statistic_interface_.Release();
    configuration_interface_.Release();
    injection_interface_.Release();
    ReleaseCreated(com_statistic_);
    ReleaseCreated(com_configuration_);
    ReleaseCreated(com_injection_);
}

void TestCaseHandlerHost::CreateDbObjects() {
    state_ = std::make_unique<DbTestState>(DbObjectIdentifier(identifier_.GetName(), "State"));
    state_->SetAutoUpdate(false);
    GetDbManager().Register(state_.get(), true);
    TestCaseHandler::CreateDbObjects();
    // Only after the base call, which makes the structure record.
    GetStructure()->RegisterOwner(this);
}

// The COM objects let go of the records first, because clients may keep those objects longer than
// the records live. The state record is unregistered before it is freed, and freed last, after the
// base's records.
void TestCaseHandlerHost::DestroyDbObjects() {
    UnbindComObjects();
    if (state_) GetDbManager().Unregister(state_.get());
    // Ownership is given up only if this handler still holds it; the null check covers a call
    // without a structure record.
    if (GetStructure() && GetStructure()->GetOwner() == this) GetStructure()->UnregisterOwner(this);
    TestCaseHandler::DestroyDbObjects();
    state_.reset();
}

TmTestServices* TestCaseHandlerHost::FindTestNode() const {
    ApfApplication* application = GetMainApp();
    ApfSubAppFactory* factory = application ? application->GetSubAppFactory() : nullptr;
    // A dynamic_cast of null gives null, so a missing application, factory or manager all end in
    // the one check below and the caller gets null.
    auto* manager = dynamic_cast<TmTestManagerServices*>(factory ? factory->Find(ApfIdentifier("TestManager", 0xFF))
                                                                 : nullptr);
    return manager ? manager->GetTestNode() : nullptr;
}

// The three creations are independent: if one fails, its pointers stay null, the others are still
// made, and the later steps skip it. The calls write straight into the raw pointers without
// releasing what was there, so this must not run again while the earlier objects are held.
void TestCaseHandlerHost::CreateComObjects() {
    if (SUCCEEDED(ComTestStatistic::CreateInstance(&com_statistic_)) && com_statistic_) {
        com_statistic_->SetDbObject(GetStatistic());
        com_statistic_->SetTestStateObject(state_.get());
        com_statistic_->QueryInterface(&statistic_interface_.p);
    }
    if (SUCCEEDED(ComTestConfiguration::CreateInstance(&com_configuration_)) && com_configuration_) {
        com_configuration_->SetDbObject(GetConfiguration());
        com_configuration_->SetTestNode(FindTestNode());
        com_configuration_->QueryInterface(&configuration_interface_.p);
    }
    if (SUCCEEDED(ComTestInjection::CreateInstance(&com_injection_)) && com_injection_) {
        com_injection_->SetDbObject(GetInjection());
        com_injection_->SetTestStateObject(state_.get());
        com_injection_->QueryInterface(&injection_interface_.p);
    }
}

// Takes away only the test node. The objects stay, and their links to the records are cut later by
// UnbindComObjects, called from DestroyDbObjects.
void TestCaseHandlerHost::DestroyComObjects() {
    if (com_configuration_) com_configuration_->SetTestNode(nullptr);
}

void TestCaseHandlerHost::UnbindComObjects() {
    if (com_statistic_) {
        com_statistic_->ReleaseDbObject();
        com_statistic_->SetTestStateObject(nullptr);
    }
    if (com_configuration_) com_configuration_->ReleaseDbObject();
    if (com_injection_) {
        com_injection_->ReleaseDbObject();
        com_injection_->SetTestStateObject(nullptr);
    }
}

// Dereferences the records, so CreateDbObjects must have run. The state processor is activated
// last, when the base's controllers and the three state controllers are in place.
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
    // Deactivated before the base's controllers go, so that it is no longer active while they are
    // taken down.
    if (state_processor_) state_processor_->Deactivate();
    TestCaseHandler::DestroyControllers();
    state_processor_.reset();
    config_controller_.reset();
    inject_controller_.reset();
    statistic_controller_.reset();
}

// The processor is bound to this handler, so a start, stop or reset of the injection arrives at
// this class.
ProcessorTchTestInject* TestCaseHandlerHost::CreateTestInjectProcessor() {
    SetTestInjectProcessor(new ProcessorTchTestInjectHost(*GetInjection(), *this, GetActiveTestApps()));
    return GetTestInjectProcessor();
}

// Under the database lock: the message task reads the visibility count as
// it applies the module's answers.
void TestCaseHandlerHost::Activate() {
    TestCaseHandler::Activate();
    DbAccessKey key(&GetDbManager());
    GetStatistic()->SetVisibility(true);
}

// Mount and Unmount both walk this list, which keeps their names the same. The pointers are
// borrowed, without a reference of their own, and are null for an object that could not be
// created.
std::vector<TestCaseHandlerHost::Registration> TestCaseHandlerHost::Registrations() const {
    return {{"Statistic", statistic_interface_.p},
            {"Configuration", configuration_interface_.p},
            {"Injection", injection_interface_.p}};
}

void TestCaseHandlerHost::Mount(const std::string& path, std::uint32_t value) {
    quor::transport::ComInterfaceManager* manager = GetMainApp()->GetInterfaceManager();
    for (const Registration& registration : Registrations()) {
        if (!registration.object) continue;
        // No separator is added, so the path must end with one: "/Pirrow/Test[@id='1']/" gives
        // "/Pirrow/Test[@id='1']/Statistic". The first failure leaves the remaining interfaces
        // unregistered, but the base is still mounted.
        if (FAILED(manager->AddInterface(path + registration.name, registration.object))) break;
    }
    TestCaseHandler::Mount(path, value);
}

void TestCaseHandlerHost::Unmount() {
    quor::transport::ComInterfaceManager* manager = GetMainApp()->GetInterfaceManager();
    // The names are built before the base unmounts, and GetDescription() has to yield the path
    // given to Mount for them to match.
    for (const Registration& registration : Registrations()) manager->RemoveInterface(GetDescription() + registration.name);
    TestCaseHandler::Unmount();
}

// The test log is not part of this handler yet.
void TestCaseHandlerHost::LogEvent(LogEventContainer&) {}
