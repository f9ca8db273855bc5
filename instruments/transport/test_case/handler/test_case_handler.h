#pragma once
// The test as a whole: the records every side of the link knows (its
// parameters, configuration, start and stop requests, statistics,
// structure and the leaf/branch tables), the processors that pass the
// requests on and join the test applications, and the applications that
// joined. The server's handler completes it.
#include <memory>

#include "instruments/transport/test_case/handler/apf_test_application.h"
#include "instruments/transport/test_case/handler/tch_active_test_apps.h"

class DbTchAppParam;
class DbTestConfig;
class DbTestInject;
class DbTestState;
class DbTestLeafBranchStructure;
class DbTestStatistics;
class DbTestStructure;
class LogEventContainer;
class ProcessorTchTestInject;
class ProcessorTchTestStructure;
class Subject;

class TestCaseHandler : public ApfTestApplication {
public:
    explicit TestCaseHandler(const ApfIdentifier& identifier);
    ~TestCaseHandler() override;

    // AppParam, Configuration (1), Injection (1), Statistic (0), Structure
    // (0), LeafBranchStructure (1), then the base's lists.
    void CreateDbObjects() override;
    void DestroyDbObjects() override;
    // The structure processor, then the injection processor, each activated.
    void CreateControllers() override;
    void DestroyControllers() override;

    virtual DbTestConfig* GetConfiguration() const { return configuration_.get(); }
    virtual DbTestInject* GetInjection() const { return injection_.get(); }
    virtual DbTestStatistics* GetStatistic() const { return statistic_.get(); }
    virtual DbTestStructure* GetStructure() const { return structure_.get(); }
    virtual DbTchAppParam* GetTchAppParam() const;
    virtual DbTestLeafBranchStructure* GetLeafBranchStructure() const { return leaf_branch_structure_.get(); }
    virtual void LogEvent(LogEventContainer& event) = 0;
    virtual void AttachToPowerRestoration(Subject*) {}
    virtual void DetachFromPowerRestoration(Subject*) {}
    virtual void RestoreAfterPowerFailure() {}
    // Brings back the test saved before the module lost power; nothing to
    // bring back yet.
    virtual void RestorePowerUpState() {}
    virtual ProcessorTchTestInject* CreateTestInjectProcessor();
    virtual ProcessorTchTestStructure* CreateTestStructureProcessor();
    // What drives the module's time synchroniser; none here.
    virtual Subject* GetTimeSyncSubject() const { return nullptr; }
    // The test's state record; none here.
    virtual DbTestState* GetTestState() const { return nullptr; }

    ProcessorTchTestInject* GetTestInjectProcessor() const { return inject_processor_.get(); }
    ProcessorTchTestStructure* GetTestStructureProcessor() const { return structure_processor_.get(); }
    TchActiveTestApps& GetActiveTestApps() { return active_test_apps_; }

protected:
    void SetTestInjectProcessor(ProcessorTchTestInject* processor);

private:
    std::unique_ptr<ProcessorTchTestInject> inject_processor_;
    std::unique_ptr<ProcessorTchTestStructure> structure_processor_;
    std::unique_ptr<DbTestConfig> configuration_;
    std::unique_ptr<DbTestInject> injection_;
    std::unique_ptr<DbTestStatistics> statistic_;
    std::unique_ptr<DbTestStructure> structure_;
    std::unique_ptr<DbTestLeafBranchStructure> leaf_branch_structure_;
    TchActiveTestApps active_test_apps_;
};
