/*
 * Creates and owns the test's database records and the two processors that watch them, together
 * with the list of active applications both processors share. Records must be created before the
 * controllers, which take references to them, and the controllers must be destroyed before the
 * records, because their destructors unregister from them. Requests then travel from the injection
 * record through its processor to the listed applications, while the structure record decides who
 * is listed.
 */
#include "instruments/transport/test_case/handler/test_case_handler.h"

#include "instruments/transport/database/db_manager.h"
#include "instruments/transport/application/apf_application.h"
#include "instruments/transport/test_case/db_test_config.h"
#include "instruments/transport/test_case/db_test_inject.h"
#include "instruments/transport/test_case/db_test_leaf_branch_structure.h"
#include "instruments/transport/test_case/db_test_statistics.h"
#include "instruments/transport/test_case/db_test_structure.h"
#include "instruments/transport/test_case/handler/db_tch_app_param.h"
#include "instruments/transport/test_case/handler/processor_tch_test_inject.h"
#include "instruments/transport/test_case/handler/processor_tch_test_structure.h"

TestCaseHandler::TestCaseHandler(const ApfIdentifier& identifier) : ApfTestApplication(identifier) {}

// Defined here, where the record and processor types are complete; the header only declares them,
// and the owning pointers need the full types to delete them.
TestCaseHandler::~TestCaseHandler() = default;

void TestCaseHandler::CreateDbObjects() {
    const std::string& owner = identifier_.GetName();
    SetAppParam(new DbTchAppParam(DbObjectIdentifier(owner, "AppParam")));
    configuration_ = std::make_unique<DbTestConfig>(DbObjectIdentifier(owner, "Configuration"));
    injection_ = std::make_unique<DbTestInject>(DbObjectIdentifier(owner, "Injection"));
    statistic_ = std::make_unique<DbTestStatistics>(DbObjectIdentifier(owner, "Statistic"));
    structure_ = std::make_unique<DbTestStructure>(DbObjectIdentifier(owner, "Structure"));
    leaf_branch_structure_ = std::make_unique<DbTestLeafBranchStructure>(DbObjectIdentifier(owner, "LeafBranchStructure"));
    DbManager& manager = GetDbManager();
    manager.Register(configuration_.get(), true);
    manager.Register(injection_.get(), true);
    manager.Register(statistic_.get(), false);
    manager.Register(structure_.get(), false);
    manager.Register(leaf_branch_structure_.get(), true);
    // These three also enter the base's lists, before the base's own creation step runs. The two
    // structure records are registered but not listed.
    AddConfigurationObject(configuration_.get());
    AddInjectionObject(injection_.get());
    AddStatisticObject(statistic_.get());
    ApfTestApplication::CreateDbObjects();
}

void TestCaseHandler::DestroyDbObjects() {
    // One pointer stands for all five, since they are created together. Without them there is
    // nothing to withdraw from the manager.
    if (configuration_) {
        DbManager& manager = GetDbManager();
        for (DbObject* record : std::initializer_list<DbObject*>{configuration_.get(), injection_.get(),
                                                                 statistic_.get(), structure_.get(),
                                                                 leaf_branch_structure_.get()})
            manager.Unregister(record);
    }
    // The base was handed raw pointers to some of these records, so its part is taken down while
    // they still exist. They are freed only afterwards.
    ApfTestApplication::DestroyDbObjects();
    configuration_.reset();
    injection_.reset();
    statistic_.reset();
    structure_.reset();
    leaf_branch_structure_.reset();
}

void TestCaseHandler::CreateControllers() {
    CreateTestStructureProcessor();
    CreateTestInjectProcessor();
    // Both processors exist before either is activated. Until then they ignore notifications, even
    // though they register when constructed.
    structure_processor_->Activate();
    inject_processor_->Activate();
}

void TestCaseHandler::DestroyControllers() {
    // Both stop reacting before either is freed. The null tests allow this call when the
    // controllers were never created.
    if (structure_processor_) structure_processor_->Deactivate();
    if (inject_processor_) inject_processor_->Deactivate();
    structure_processor_.reset();
    inject_processor_.reset();
}

// The cast is unchecked and relies on CreateDbObjects having installed this type. A derived
// handler that installs another record must derive it from DbTchAppParam.
DbTchAppParam* TestCaseHandler::GetTchAppParam() const { return static_cast<DbTchAppParam*>(GetAppParam()); }

// CreateControllers uses the stored pointer and not the returned one, so an override must store
// its processor through SetTestInjectProcessor. That call frees the processor held before.
ProcessorTchTestInject* TestCaseHandler::CreateTestInjectProcessor() {
    SetTestInjectProcessor(new ProcessorTchTestInject(*injection_, active_test_apps_));
    return inject_processor_.get();
}

// The pointer is private and has no setter, so an override has to call this method for
// CreateControllers to find a processor.
ProcessorTchTestStructure* TestCaseHandler::CreateTestStructureProcessor() {
    structure_processor_ = std::make_unique<ProcessorTchTestStructure>(*structure_, active_test_apps_, *this);
    return structure_processor_.get();
}

void TestCaseHandler::SetTestInjectProcessor(ProcessorTchTestInject* processor) { inject_processor_.reset(processor); }
