#pragma once
// The server's test case handler: the test state record and its
// processor, the state controllers of the test records, and the
// test-level COM objects it registers under the test's mount path while
// the test is mounted. It owns the structure record.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "instruments/transport/database/db_owner.h"
#include "instruments/transport/test_case/handler/test_case_handler.h"
#include "instruments/transport/server/test_case_host/processor_power_restoration.h"
#include "instruments/transport/server/test_case_host/test_case_interfaces.h"
#include "platform/com/com_ptr.h"

class DbAlarmSummaryStatistic;
class DbObject;
class DbTestPreferences;
class DbTestLogEvent;
class DbTestLogFile;
class DbTestLogger;
class DbTestState;
class CModelClock;
class ProcessorLogEvent;
class ProcessorTchDemo;
class SCtrlAlarmSummary;
class SCtrlTestPreferences;
class ProcessorLogEventCorrelator;
class ProcessorTchTestState;
class SCtrlTestConfig;
class SCtrlTestInject;
class SCtrlTestStatistic;
class TmTestServices;

namespace quor::transport {
class ComTestConfiguration;
class ComTestInjection;
class ComTestStatistic;
class ComTestLogger;
class ComAlarmSummary;
class ComTestPreferences;
}

class TestCaseHandlerHost : public TestCaseHandler, public DbOwner {
public:
    explicit TestCaseHandlerHost(const ApfIdentifier& identifier);
    ~TestCaseHandlerHost() override;

    // "State" (1) first, then the base's records; owns Structure.
    void CreateDbObjects() override;
    void DestroyDbObjects() override;
    void CreateControllers() override;
    void DestroyControllers() override;
    // Makes the statistics visible: the module sends their updates.
    void Activate() override;
    // The configuration object is attached to the test node of the
    // sub-application "TestManager", when there is one.
    void CreateComObjects() override;
    void DestroyComObjects() override;
    // Registers the objects under the path followed by each record's name,
    // in order, up to the first refused; the path becomes the description.
    void Mount(const std::string& path, std::uint32_t value) override;
    // Removes the keys of the current description, ignoring failures.
    void Unmount() override;

    void LogEvent(LogEventContainer& event) override;

    DbTestState* GetTestState() const override { return state_.get(); }
    DbTestLogEvent* GetLogEventObject() const { return log_event_.get(); }
    DbTestLogFile* GetLogFile() const { return log_file_.get(); }
    DbTestLogger* GetLogger() const { return logger_.get(); }
    DbAlarmSummaryStatistic* GetAlarmSummary() const { return alarm_summary_.get(); }
    DbTestPreferences* GetPreferences() const { return preferences_.get(); }
    SCtrlAlarmSummary* GetAlarmSummaryController() const { return alarm_summary_controller_.get(); }
    ProcessorLogEvent* GetLogEventProcessor() const { return log_processor_.get(); }
    // "_C%d_L%d_U%d_S%d" of the module's place (card, link, unit, slot),
    // zeros without a connection: what the test's own files carry.
    std::string GetLocationSuffix() const;
    ProcessorTchTestState* GetTestStateProcessor() const { return state_processor_.get(); }
    quor::transport::ComTestConfiguration* GetComConfiguration() const { return com_configuration_; }
    quor::transport::ComTestInjection* GetComInjection() const { return com_injection_; }
    quor::transport::ComTestStatistic* GetComStatistic() const { return com_statistic_; }
    quor::transport::ComTestLogger* GetComLogger() const { return com_logger_; }
    quor::transport::ComAlarmSummary* GetComAlarmSummary() const { return com_alarm_summary_; }
    quor::transport::ComTestPreferences* GetComPreferences() const { return com_preferences_; }

    // The injection processor of the server.
    ProcessorTchTestInject* CreateTestInjectProcessor() override;

    // What the state machine's entry actions and the injection processor
    // reach of the test log and the power restoration.
    virtual void CloseLog();
    virtual void OpenLog(const std::string& test_name);
    virtual void ClearLog();
    virtual void OnMonitoringStopped();
    virtual void ActivatePowerRestoration();
    virtual void DeactivatePowerRestoration();
    void AttachToPowerRestoration(Subject* subject) override;
    void DetachFromPowerRestoration(Subject* subject) override;
    // Restores the test saved before the power went; the progress hears 2
    // when a saved test is found.
    void RestoreAfterPowerFailure() override;
    void SetPowerUpProgress(std::function<void(int)> progress) { power_up_progress_ = std::move(progress); }
    // The clock and rhythm of the power restoration's worker, before the
    // controllers are made (tests run it on a manual clock).
    void SetPowerRestorationClock(CModelClock* clock, ProcessorPowerRestoration::Timing timing) {
        power_clock_ = clock;
        power_timing_ = timing;
    }
    ProcessorPowerRestoration* GetPowerRestoration() const { return power_restoration_.get(); }
    ProcessorTchDemo* GetDemoProcessor() const { return demo_.get(); }
    TmTestServices* GetTestNode() const { return FindTestNode(); }

private:
    struct Registration {
        const char* name;
        IDispatch* object;
    };
    // The objects by the record whose name makes their key, in order.
    std::vector<Registration> Registrations() const;
    TmTestServices* FindTestNode() const;
    std::vector<DbObject*> LogRecords() const;
    // Each object lets go of its record before the records go.
    void UnbindComObjects();

    std::unique_ptr<DbTestState> state_;
    std::unique_ptr<DbTestLogEvent> log_event_;
    std::unique_ptr<DbTestLogFile> log_file_;
    std::unique_ptr<DbTestLogger> logger_;
    std::unique_ptr<DbAlarmSummaryStatistic> alarm_summary_;
    std::unique_ptr<SCtrlAlarmSummary> alarm_summary_controller_;
    std::unique_ptr<DbTestPreferences> preferences_;
    std::unique_ptr<SCtrlTestPreferences> preferences_controller_;
    std::unique_ptr<ProcessorLogEvent> log_processor_;
    std::unique_ptr<ProcessorLogEventCorrelator> correlator_;
    std::unique_ptr<ProcessorPowerRestoration> power_restoration_;
    std::unique_ptr<ProcessorTchDemo> demo_;
    CModelClock* power_clock_ = nullptr;
    ProcessorPowerRestoration::Timing power_timing_;
    std::function<void(int)> power_up_progress_;
    std::unique_ptr<ProcessorTchTestState> state_processor_;
    std::unique_ptr<SCtrlTestConfig> config_controller_;
    std::unique_ptr<SCtrlTestInject> inject_controller_;
    std::unique_ptr<SCtrlTestStatistic> statistic_controller_;
    quor::transport::ComTestStatistic* com_statistic_ = nullptr;
    CComPtr<ITestStatistic> statistic_interface_;
    quor::transport::ComTestConfiguration* com_configuration_ = nullptr;
    CComPtr<ITestConfiguration> configuration_interface_;
    quor::transport::ComTestInjection* com_injection_ = nullptr;
    CComPtr<ITestInjection> injection_interface_;
    quor::transport::ComTestLogger* com_logger_ = nullptr;
    CComPtr<IDispatch> logger_interface_;
    quor::transport::ComAlarmSummary* com_alarm_summary_ = nullptr;
    CComPtr<IDispatch> alarm_summary_interface_;
    quor::transport::ComTestPreferences* com_preferences_ = nullptr;
    CComPtr<IDispatch> preferences_interface_;
};
