#pragma once
// The base of every signal layer's test application: its database objects
// by role, its placement parameters, its place in the test structure and
// the running state of the test over the statistics it owns.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "instruments/transport/application/apf_sub_application.h"
#include "instruments/transport/database/db_app_param_base.h"

class DbBaseStatistic;
class DbObject;
class DbObjectIdentifier;
class TestCaseHandler;

class ApfTestApplication : public ApfSubApplication {
public:
    using ApfSubApplication::ApfSubApplication;
    ~ApfTestApplication() override;

    ApfTestApplication* AsTestApplication() final { return this; }

    // Save list: configurations then injections; report list: the same
    // followed by the statistics.
    void CreateDbObjects() override;
    // Unregisters and deletes the parameters.
    void DestroyDbObjects() override;

    virtual bool HasAlarmSummaryHistory() const { return alarm_summary_history_; }
    virtual void ResetStatistics();
    virtual void ResetHistory();
    // Summaries of every statistic object, and one log event per alarm or
    // error that changed while a test structure is joined.
    virtual void UpdateAlarmSummary();
    virtual void JoinTestStructure(TestCaseHandler* handler);
    virtual void LeaveTestStructure();
    virtual void StartTest();
    virtual void StopTest();
    virtual void AddChildApplication(ApfTestApplication* child) { children_.push_back(child); }
    virtual void SetParentApplication(ApfTestApplication* parent) { parent_ = parent; }
    virtual void SetCoupledApplication(ApfTestApplication* coupled) { coupled_ = coupled; }
    // Every occurrence.
    virtual void RemoveChildApplication(ApfTestApplication* child);
    virtual void ClearParentApplication() { parent_ = nullptr; }
    virtual void ClearCoupledApplication() { coupled_ = nullptr; }
    virtual void Mount(const std::string& path, std::uint32_t value);
    // The base part of Mount alone, and only while Reserved.
    virtual void MountIfReserved(const std::string& path, std::uint32_t value);
    virtual void Unmount();
    virtual void SetLayerValue(std::uint32_t value) { layer_value_ = value; }
    virtual std::uint32_t GetLayerValue() const { return layer_value_; }

    // Takes the parameters and registers them without the initial state.
    void SetAppParam(DbAppParamBase* parameters);
    DbAppParamBase* GetAppParam() const { return app_param_.get(); }
    void AddConfigurationObject(DbObject* object) { configuration_objects_.push_back(object); }
    void AddStatisticObject(DbBaseStatistic* object) { statistic_objects_.push_back(object); }
    void AddInjectionObject(DbObject* object) { injection_objects_.push_back(object); }
    void AddCoupledObject(DbObject* object) { coupled_objects_.push_back(object); }
    // The non-null ones, in order.
    void AddStatisticObjects(const std::vector<DbBaseStatistic*>& objects);
    // By element name alone; the last match, or null.
    DbObject* FindCoupledObject(const DbObjectIdentifier& identifier) const;

    TestCaseHandler* GetTestStructure() const { return handler_; }
    bool IsJoined() const { return joined_; }
    bool IsRunning() const { return running_; }
    bool GetAlarmSummary() const { return alarm_summary_; }
    ApfTestApplication* GetParentApplication() const { return parent_; }
    ApfTestApplication* GetCoupledApplication() const { return coupled_; }
    const std::vector<ApfTestApplication*>& GetChildApplications() const { return children_; }
    const std::vector<DbObject*>& GetConfigurationObjects() const { return configuration_objects_; }
    const std::vector<DbBaseStatistic*>& GetStatisticObjects() const { return statistic_objects_; }
    const std::vector<DbObject*>& GetInjectionObjects() const { return injection_objects_; }
    const std::vector<DbObject*>& GetCoupledObjects() const { return coupled_objects_; }

private:
    // Runs the operation on each statistic object owned on this side, then
    // sends it; copies the module owns are left alone.
    template <class Operation>
    void ForEachOwnedStatistic(Operation operation);
    DbAppParamBase& RequiredAppParam(int line) const;
    // Summary of one object, writing the log events of its changes.
    bool SummarizeStatistic(DbBaseStatistic& statistic, const std::string& source);

    TestCaseHandler* handler_ = nullptr;
    bool alarm_summary_ = false;
    bool alarm_summary_history_ = false;
    bool running_ = false;
    bool joined_ = false;
    std::vector<ApfTestApplication*> children_;
    ApfTestApplication* parent_ = nullptr;
    ApfTestApplication* coupled_ = nullptr;
    std::unique_ptr<DbAppParamBase> app_param_;
    std::vector<DbObject*> configuration_objects_;
    std::vector<DbBaseStatistic*> statistic_objects_;
    std::vector<DbObject*> injection_objects_;
    std::vector<DbObject*> coupled_objects_;
    std::uint32_t layer_value_ = 0;
};
