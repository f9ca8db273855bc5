/*
 * Builds and joins the host's parts of a test case: the records, the COM objects that show them to
 * clients, and the controllers and processors that act on them. CreateDbObjects has to come first,
 * because the COM objects are bound to the records and the controllers hold references to them;
 * the tear-down runs the other way, with the records last. While a test runs, the state processor
 * and the inject processor call back into this handler, which passes the calls on to the log
 * processor, the log file and the power restoration. Most of these calls do nothing when their
 * target does not exist.
 */
#include "instruments/transport/server/test_case_host/test_case_handler_host.h"

#include <cstdio>

#include "instruments/transport/database/db_access_lock.h"
#include "instruments/transport/database/db_manager.h"
#include "instruments/transport/application/apf_application.h"
#include "instruments/transport/application/apf_sub_app_factory.h"
#include "instruments/transport/object_model/com_interface_manager.h"
#include "instruments/transport/runtime/exceptions.h"
#include "instruments/transport/link/qo_pirrow_connection.h"
#include "instruments/transport/test_case/db_alarm_summary_statistic.h"
#include "instruments/transport/test_case/db_test_config.h"
#include "instruments/transport/test_case/db_test_preferences.h"
#include "instruments/transport/test_case/db_test_log_event.h"
#include "instruments/transport/test_case/db_test_log_file.h"
#include "instruments/transport/test_case/db_test_logger.h"
#include "instruments/transport/test_case/db_test_inject.h"
#include "instruments/transport/test_case/db_test_state.h"
#include "instruments/transport/test_case/db_test_statistics.h"
#include "instruments/transport/test_case/db_test_structure.h"
#include "instruments/transport/test_case/handler/db_tch_app_param.h"
#include "instruments/transport/server/test_case_host/com_alarm_summary.h"
#include "instruments/transport/server/test_case_host/com_test_configuration.h"
#include "instruments/transport/server/test_case_host/com_test_injection.h"
#include "instruments/transport/server/test_case_host/com_test_logger.h"
#include "instruments/transport/server/test_case_host/com_test_preferences.h"
#include "instruments/transport/server/test_case_host/com_test_statistic.h"
#include "instruments/transport/server/test_case_host/processor_log_event.h"
#include "instruments/transport/server/test_case_host/processor_log_event_correlator.h"
#include "instruments/transport/server/test_case_host/processor_tch_demo.h"
#include "instruments/transport/server/test_case_host/processor_tch_test_inject_host.h"
#include "instruments/transport/server/test_case_host/processor_tch_test_state.h"
#include "instruments/transport/server/test_case_host/sctrl_alarm_summary.h"
#include "instruments/transport/server/test_case_host/sctrl_test_config.h"
#include "instruments/transport/server/test_case_host/sctrl_test_preferences.h"
#include "instruments/transport/server/test_case_host/sctrl_test_inject.h"
#include "instruments/transport/server/test_case_host/sctrl_test_statistic.h"
#include "instruments/transport/test_model/tm_test_services.h"
#include "platform/win/model_clock.h"

using quor::transport::ComAlarmSummary;
using quor::transport::ComTestConfiguration;
using quor::transport::ComTestInjection;
using quor::transport::ComTestLogger;
using quor::transport::ComTestPreferences;
using quor::transport::ComTestStatistic;

TestCaseHandlerHost::TestCaseHandlerHost(const ApfIdentifier& identifier) : TestCaseHandler(identifier) {}

namespace {

// The creation's own reference.
template <class T>
void ReleaseCreated(T*& object) {
    // The pointer is cleared as well, so a second call on it does nothing.
    if (object) object->Release();
    object = nullptr;
}

}  // namespace

TestCaseHandlerHost::~TestCaseHandlerHost() {
    // Gives up this handler's own references, first those gained by QueryInterface and then those
    // of the creation. A COM object that a client still holds lives on after this, which is why
    // its records are unbound earlier.
    statistic_interface_.Release();
    configuration_interface_.Release();
    injection_interface_.Release();
    logger_interface_.Release();
    alarm_summary_interface_.Release();
    preferences_interface_.Release();
    ReleaseCreated(com_preferences_);
    ReleaseCreated(com_logger_);
    ReleaseCreated(com_alarm_summary_);
    ReleaseCreated(com_statistic_);
    ReleaseCreated(com_configuration_);
    ReleaseCreated(com_injection_);
}

void TestCaseHandlerHost::CreateDbObjects() {
    state_ = std::make_unique<DbTestState>(DbObjectIdentifier(identifier_.GetName(), "State"));
    // The state processor stores a state, runs its entry action and then calls Update itself;
    // publishing at the store would show observers a state not yet entered.
    state_->SetAutoUpdate(false);
    GetDbManager().Register(state_.get(), true);
    TestCaseHandler::CreateDbObjects();
    // Needs the base class's records, so it follows that call. DestroyDbObjects gives the
    // ownership back.
    GetStructure()->RegisterOwner(this);
    const std::string& owner = identifier_.GetName();
    log_event_ = std::make_unique<DbTestLogEvent>(DbObjectIdentifier(owner, "LogEvent"));
    log_file_ = std::make_unique<DbTestLogFile>(DbObjectIdentifier(owner, "LogFile"));
    logger_ = std::make_unique<DbTestLogger>(DbObjectIdentifier(owner, "Logger"));
    // The three log records have to exist by now, since LogRecords hands out whatever the pointers
    // hold at the time of the call.
    for (DbObject* record : LogRecords()) GetDbManager().Register(record, false);
    alarm_summary_ = std::make_unique<DbAlarmSummaryStatistic>(DbObjectIdentifier(owner, "AlarmSummary"));
    GetDbManager().Register(alarm_summary_.get(), false);
    AddStatisticObject(alarm_summary_.get());
    preferences_ = std::make_unique<DbTestPreferences>(DbObjectIdentifier(owner, "Preferences"));
    GetDbManager().Register(preferences_.get(), false);
    AddConfigurationObject(preferences_.get());
}

// The pointers are borrowed, and null before the records are created and after they are destroyed.
std::vector<DbObject*> TestCaseHandlerHost::LogRecords() const {
    return {log_event_.get(), log_file_.get(), logger_.get()};
}

void TestCaseHandlerHost::DestroyDbObjects() {
    // DestroyComObjects does this too. It is repeated here so that no COM object keeps a pointer
    // to a record about to be destroyed, even if that call did not come first.
    UnbindComObjects();
    // Each record leaves the manager before it is freed below. The null tests let this run after a
    // creation that did not get to the end.
    if (state_) GetDbManager().Unregister(state_.get());
    for (DbObject* record : LogRecords())
        if (record) GetDbManager().Unregister(record);
    if (alarm_summary_) GetDbManager().Unregister(alarm_summary_.get());
    if (preferences_) GetDbManager().Unregister(preferences_.get());
    // Only this handler's own ownership is given back, and before the base class destroys its
    // records.
    if (GetStructure() && GetStructure()->GetOwner() == this) GetStructure()->UnregisterOwner(this);
    TestCaseHandler::DestroyDbObjects();
    state_.reset();
    logger_.reset();
    log_file_.reset();
    log_event_.reset();
    alarm_summary_.reset();
    preferences_.reset();
}

// Walks from the application through its factory to the test manager. Null at any step, or a
// sub-application of another type, gives null, so callers must accept a missing node.
TmTestServices* TestCaseHandlerHost::FindTestNode() const {
    ApfApplication* application = GetMainApp();
    ApfSubAppFactory* factory = application ? application->GetSubAppFactory() : nullptr;
    auto* manager = dynamic_cast<TmTestManagerServices*>(factory ? factory->Find(ApfIdentifier("TestManager", 0xFF))
                                                                 : nullptr);
    return manager ? manager->GetTestNode() : nullptr;
}

void TestCaseHandlerHost::CreateComObjects() {
    // Each object is created on its own: if one fails, its interface pointer stays null, the
    // others are still made, and Mount passes over the gap. A success leaves two references, the
    // creation's and the one from QueryInterface, and the destructor releases both.
    if (SUCCEEDED(ComTestStatistic::CreateInstance(&com_statistic_)) && com_statistic_) {
        com_statistic_->SetDbObject(GetStatistic());
        com_statistic_->SetTestStateObject(state_.get());
        com_statistic_->QueryInterface(&statistic_interface_.p);
    }
    if (SUCCEEDED(ComTestConfiguration::CreateInstance(&com_configuration_)) && com_configuration_) {
        com_configuration_->SetDbObject(GetConfiguration());
        // Null when no test manager is found.
        com_configuration_->SetTestNode(FindTestNode());
        com_configuration_->QueryInterface(&configuration_interface_.p);
    }
    if (SUCCEEDED(ComTestInjection::CreateInstance(&com_injection_)) && com_injection_) {
        com_injection_->SetDbObject(GetInjection());
        com_injection_->SetTestStateObject(state_.get());
        com_injection_->SetStatisticsObject(GetStatistic());
        com_injection_->QueryInterface(&injection_interface_.p);
    }
    if (SUCCEEDED(ComTestLogger::CreateInstance(&com_logger_)) && com_logger_) {
        com_logger_->SetDbObject(logger_.get());
        com_logger_->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&logger_interface_.p));
    }
    if (SUCCEEDED(ComAlarmSummary::CreateInstance(&com_alarm_summary_)) && com_alarm_summary_) {
        com_alarm_summary_->SetDbObject(alarm_summary_.get());
        com_alarm_summary_->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&alarm_summary_interface_.p));
    }
    if (SUCCEEDED(ComTestPreferences::CreateInstance(&com_preferences_)) && com_preferences_) {
        com_preferences_->SetDbObject(preferences_.get());
        com_preferences_->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&preferences_interface_.p));
    }
}

// Unbound here, before the records go, so that a call in flight ends first
// and a client still holding an object is answered E_POINTER.
void TestCaseHandlerHost::DestroyComObjects() {
    // UnbindComObjects clears record pointers only, so the test node is dropped separately.
    if (com_configuration_) com_configuration_->SetTestNode(nullptr);
    UnbindComObjects();
}

// Takes the records away from the COM objects but keeps the objects themselves, which the
// destructor releases. It can run more than once, and passes over objects that were not created.
void TestCaseHandlerHost::UnbindComObjects() {
    if (com_statistic_) {
        com_statistic_->ReleaseDbObject();
        com_statistic_->SetTestStateObject(nullptr);
    }
    if (com_configuration_) com_configuration_->ReleaseDbObject();
    if (com_logger_) com_logger_->ReleaseDbObject();
    if (com_alarm_summary_) com_alarm_summary_->ReleaseDbObject();
    if (com_preferences_) com_preferences_->ReleaseDbObject();
    // This object was given three records, and each has to be taken back.
    if (com_injection_) {
        com_injection_->ReleaseDbObject();
        com_injection_->SetTestStateObject(nullptr);
        com_injection_->SetStatisticsObject(nullptr);
    }
}

void TestCaseHandlerHost::CreateControllers() {
    TestCaseHandler::CreateControllers();
    // The constructor already registers with the records, but Update returns at once while the
    // processor is inactive. Nothing is evaluated until Activate below, when the log processor and
    // the power restoration exist.
    state_processor_ = std::make_unique<ProcessorTchTestState>(*state_, *GetStatistic(), *GetStructure(),
                                                               *GetInjection(), *this);
    config_controller_ = std::make_unique<SCtrlTestConfig>(*GetConfiguration(), *GetTchAppParam(), *state_);
    inject_controller_ = std::make_unique<SCtrlTestInject>(*GetInjection(), *state_);
    statistic_controller_ = std::make_unique<SCtrlTestStatistic>(*GetStatistic());
    log_processor_ = std::make_unique<ProcessorLogEvent>(*log_event_, *log_file_, *logger_);
    // Worked out once, here; a connection that comes up later does not change the suffix of this
    // processor.
    log_processor_->SetFileSuffix(GetLocationSuffix());
    correlator_ = std::make_unique<ProcessorLogEventCorrelator>(*logger_, *log_file_);
    correlator_->Activate();
    alarm_summary_controller_ =
        std::make_unique<SCtrlAlarmSummary>(*alarm_summary_, *GetTchAppParam(), *state_, *logger_);
    alarm_summary_controller_->AttachApplication(this);
    preferences_controller_ = std::make_unique<SCtrlTestPreferences>(*preferences_, *GetTchAppParam(), *state_);
    // A first evaluation by hand, so that the member states do not have to wait for a
    // notification. It has no effect while the parameters have no owner.
    preferences_controller_->Update(nullptr, nullptr);
    // An injected clock takes precedence; without one the system clock is used.
    power_restoration_ =
        std::make_unique<ProcessorPowerRestoration>(*this, GetLocationSuffix(),
                                                    power_clock_ ? *power_clock_ : CModelClock::System(), power_timing_);
    // Comes after the parts its entry actions call: a state entered earlier would find no log
    // processor to open and no power restoration to tell, and both calls would be dropped without
    // a sign.
    state_processor_->Activate();
    // After the state processor, which takes each request first.
    if (GetDbManager().IsDemoMode()) {
        demo_ = std::make_unique<ProcessorTchDemo>(*GetStatistic(), *GetStructure(), *GetInjection(), *log_event_);
        demo_->Activate();
    }
}

void TestCaseHandlerHost::DestroyControllers() {
    // Stops the state machine before anything is taken down, so that a late notification starts no
    // entry action on half-destroyed parts.
    if (state_processor_) state_processor_->Deactivate();
    // The worker reads the test state and saves the tree: it goes first.
    if (power_restoration_) power_restoration_->Deactivate();
    // From here on, the power restoration calls of this handler find a null pointer and return.
    power_restoration_.reset();
    demo_.reset();
    TestCaseHandler::DestroyControllers();
    // The controllers unregister from the records in their destructors, so the records must still
    // be there: DestroyDbObjects has to come later.
    state_processor_.reset();
    config_controller_.reset();
    inject_controller_.reset();
    statistic_controller_.reset();
    log_processor_.reset();
    correlator_.reset();
    alarm_summary_controller_.reset();
    preferences_controller_.reset();
}

// Puts the host's own processor in place, through which starts, stops and resets reach the log and
// the power restoration.
ProcessorTchTestInject* TestCaseHandlerHost::CreateTestInjectProcessor() {
    SetTestInjectProcessor(new ProcessorTchTestInjectHost(*GetInjection(), *this, GetActiveTestApps()));
    return GetTestInjectProcessor();
}

// Under the database lock: the message task reads the visibility count as
// it applies the module's answers.
void TestCaseHandlerHost::Activate() {
    // Runs before the key is taken; the lock covers the visibility changes only.
    TestCaseHandler::Activate();
    DbAccessKey key(&GetDbManager());
    // In demo mode this side owns them.
    if (!GetStatistic()->IsOwner()) GetStatistic()->SetVisibility(true);
    if (!log_event_->IsOwner()) log_event_->SetVisibility(true);
}

// The object pointers are borrowed from the interface members without a reference of their own, so
// a list must not be kept beyond them. An object that was not created appears with a null pointer.
std::vector<TestCaseHandlerHost::Registration> TestCaseHandlerHost::Registrations() const {
    return {{"Statistic", statistic_interface_.p},
            {"Configuration", configuration_interface_.p},
            {"Injection", injection_interface_.p},
            {"Logger", logger_interface_.p},
            {"AlarmSummary", alarm_summary_interface_.p},
            {"Preferences", preferences_interface_.p}};
}

void TestCaseHandlerHost::Mount(const std::string& path, std::uint32_t value) {
    quor::transport::ComInterfaceManager* manager = GetMainApp()->GetInterfaceManager();
    for (const Registration& registration : Registrations()) {
        // A missing object is passed over, but a failed AddInterface ends the loop: if Logger
        // fails, AlarmSummary and Preferences are not added either. The base class mounts in both
        // cases.
        if (!registration.object) continue;
        if (FAILED(manager->AddInterface(path + registration.name, registration.object))) break;
    }
    TestCaseHandler::Mount(path, value);
}

void TestCaseHandlerHost::Unmount() {
    quor::transport::ComInterfaceManager* manager = GetMainApp()->GetInterfaceManager();
    // Goes through all the names, including those that Mount passed over. The prefix is the
    // handler's description here, not a path handed in.
    for (const Registration& registration : Registrations()) manager->RemoveInterface(GetDescription() + registration.name);
    TestCaseHandler::Unmount();
}

// Records the host made skip the module's sequence check.
void TestCaseHandlerHost::LogEvent(LogEventContainer& event) {
    // Without a log processor, before CreateControllers or after DestroyControllers, the event is
    // dropped.
    if (!log_processor_) return;
    // Held until the record is written, so that it does not mix with other work on the database.
    DbAccessKey key(&GetDbManager());
    log_processor_->WriteLogEvent(event);
}

// The state processor calls this on entering Mounting, with the handler's description as the name.
void TestCaseHandlerHost::OpenLog(const std::string& test_name) {
    if (log_processor_) log_processor_->OpenLog(test_name);
}

// Called on entering TestTree or Clearing, which a test can reach without a log having been opened
// for it.
void TestCaseHandlerHost::CloseLog() {
    if (log_processor_) log_processor_->CloseLog();
}

void TestCaseHandlerHost::ClearLog() {
    // Goes straight to the file record, not through the log processor, so it works as long as the
    // records exist.
    if (log_file_) log_file_->Clear();
}

// Called on each entry into MonitoringStopped, so also when a report or a save made while stopped
// has ended, not just after a stop.
void TestCaseHandlerHost::OnMonitoringStopped() {
    if (power_restoration_) power_restoration_->OnMonitoringStopped();
}

// The last step of a start request, after the outage, if there was one, has been logged.
void TestCaseHandlerHost::ActivatePowerRestoration() {
    if (power_restoration_) power_restoration_->Activate();
}

void TestCaseHandlerHost::DeactivatePowerRestoration() {
    if (power_restoration_) power_restoration_->Deactivate();
}

void TestCaseHandlerHost::AttachToPowerRestoration(Subject* subject) {
    // The subject now refers to the power restoration, so DetachFromPowerRestoration has to be
    // called while that still exists; once DestroyControllers has run, it does nothing.
    if (power_restoration_ && subject) subject->Register(power_restoration_.get(), 4);
}

void TestCaseHandlerHost::DetachFromPowerRestoration(Subject* subject) {
    if (power_restoration_ && subject) subject->Unregister(power_restoration_.get());
}

void TestCaseHandlerHost::RestoreAfterPowerFailure() {
    if (!power_restoration_) return;
    // The callback looks up power_up_progress_ when it is called, not when it is handed over, and
    // reports step 2 if one is set then.
    power_restoration_->Restore([this] {
        if (power_up_progress_) power_up_progress_(2);
    });
}

std::string TestCaseHandlerHost::GetLocationSuffix() const {
    // Starts as zeros, so without an application the result is _C0_L0_U0_S0.
    int location[4] = {};
    try {
        if (ApfApplication* application = GetMainApp()) {
            const QoPirrowConnection* connection = application->GetConnection();
            for (int index = 0; index < 4; ++index) location[index] = connection->GetLocation(index);
        }
    } catch (const ExceptionBase&) {
        // No connection yet: the place stays zeros.
    }
    // Large enough for any four ints: eight fixed characters, four numbers of up to 11 characters
    // and the terminator make 53. The places 1, 0, 2, 3 give _C1_L0_U2_S3.
    char suffix[64];
    std::snprintf(suffix, sizeof suffix, "_C%d_L%d_U%d_S%d", location[0], location[1], location[2], location[3]);
    return suffix;
}
