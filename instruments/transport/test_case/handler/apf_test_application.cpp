/*
 * Keeps a layer's database objects in lists by role and drives them through a test. The role lists
 * are to be filled before CreateDbObjects, which copies them into the save and report lists;
 * joining then attaches the save list to the handler for power restoration. Starting, stopping and
 * resetting act on owned statistics and send each one, whereas the alarm summary covers all
 * statistic objects. Mounting only changes the description, and the operations that alter the test
 * structure or the mounting expect the database key to be held.
 */
#include "instruments/transport/test_case/handler/apf_test_application.h"

#include <algorithm>

#include "instruments/transport/database/db_access_lock.h"
#include "instruments/transport/database/db_base_statistic.h"
#include "instruments/transport/database/db_manager.h"
#include "instruments/transport/application/apf_application.h"
#include "instruments/transport/database/db_app_param_base.h"
#include "instruments/transport/runtime/exceptions.h"
#include "instruments/transport/test_case/handler/test_case_handler.h"
#include "instruments/transport/test_case/log_event_container.h"

namespace {

constexpr const char* kSource = ".\\Src\\ApfTestApplication";

// Join, leave, mount and unmount change records the message task reaches:
// the caller holds the key (an application of no database has none).
void ExpectKey(const ApfTestApplication& application, const char* operation) {
    ApfApplication* main = application.GetMainApp();
    ExpectDbKey(main ? main->GetDbManager() : nullptr, operation);
}

}  // namespace

ApfTestApplication::~ApfTestApplication() = default;

void ApfTestApplication::CreateDbObjects() {
    for (DbObject* object : configuration_objects_) AddSaveObject(object);
    for (DbObject* object : injection_objects_) AddSaveObject(object);
    for (DbObject* object : configuration_objects_) AddReportObject(object);
    for (DbObject* object : injection_objects_) AddReportObject(object);
    for (DbBaseStatistic* object : statistic_objects_) AddReportObject(object);
}

void ApfTestApplication::DestroyDbObjects() {
    // Without parameters there is nothing to unregister, so a repeated call does nothing.
    if (!app_param_) return;
    GetDbManager().Unregister(app_param_.get());
    app_param_.reset();
}

void ApfTestApplication::SetAppParam(DbAppParamBase* parameters) {
    app_param_.reset(parameters);
    GetDbManager().Register(parameters, false);
}

void ApfTestApplication::AddStatisticObjects(const std::vector<DbBaseStatistic*>& objects) {
    for (DbBaseStatistic* object : objects)
        if (object) statistic_objects_.push_back(object);
}

DbObject* ApfTestApplication::FindCoupledObject(const DbObjectIdentifier& identifier) const {
    DbObject* found = nullptr;
    for (DbObject* object : coupled_objects_)
        if (object->GetIdentifier().GetName() == identifier.GetName()) found = object;
    return found;
}

void ApfTestApplication::RemoveChildApplication(ApfTestApplication* child) { std::erase(children_, child); }

void ApfTestApplication::JoinTestStructure(TestCaseHandler* handler) {
    ExpectKey(*this, "ApfTestApplication::JoinTestStructure");
    handler_ = handler;
    joined_ = true;
    // A null handler still sets the joined flag, but no object is attached, and a later leave
    // would throw.
    if (handler_)
        for (DbObject* object : GetSaveObjects()) handler_->AttachToPowerRestoration(object);
}

void ApfTestApplication::LeaveTestStructure() {
    ExpectKey(*this, "ApfTestApplication::LeaveTestStructure");
    if (!handler_) throw ExceptionRuntimeError("No test structure joined", kSource, __LINE__);
    // Detaching and resetting come before the handler pointer is cleared, since the loop still
    // calls through it.
    for (DbObject* object : GetSaveObjects()) handler_->DetachFromPowerRestoration(object);
    ForEachOwnedStatistic([](DbBaseStatistic& statistic) { statistic.SetDefaults(); });
    joined_ = false;
    children_.clear();
    handler_ = nullptr;
}

template <class Operation>
void ApfTestApplication::ForEachOwnedStatistic(Operation operation) {
    for (DbBaseStatistic* statistic : statistic_objects_) {
        // Skipped statistics are neither changed nor sent.
        if (!statistic->IsOwner()) continue;
        operation(*statistic);
        // Sent after the operation, so that the other side receives the changed values.
        statistic->Update();
    }
}

void ApfTestApplication::StartTest() {
    // Set before the reset, which looks at this flag: a running test keeps the current states that
    // ResetToAbsent gives, a stopped one has them cleared.
    running_ = true;
    ResetStatistics();
}

void ApfTestApplication::StopTest() {
    // Clears the current states only; ResetToAbsent is not called, as it would be in a reset.
    ForEachOwnedStatistic([](DbBaseStatistic& statistic) { statistic.ClearCurrent(); });
    running_ = false;
}

void ApfTestApplication::ResetStatistics() {
    ForEachOwnedStatistic([this](DbBaseStatistic& statistic) {
        statistic.ResetToAbsent();
        if (!running_) statistic.ClearCurrent();
    });
    alarm_summary_ = false;
    alarm_summary_history_ = false;
}

void ApfTestApplication::ResetHistory() {
    ForEachOwnedStatistic([](DbBaseStatistic& statistic) { statistic.ResetHistory(); });
}

// Takes the caller's line so that the exception points to the place that needed the parameters.
DbAppParamBase& ApfTestApplication::RequiredAppParam(int line) const {
    if (!app_param_) throw ExceptionRuntimeError("Application parameters do not exist", kSource, line);
    return *app_param_;
}

void ApfTestApplication::UpdateAlarmSummary() {
    // Fetched before the loop, so missing parameters throw before any statistic is summarized or
    // any change flag cleared.
    const std::string source = RequiredAppParam(__LINE__).GetDataPath();
    bool any = false;
    // The call stands left of the || so that it runs for each statistic. With the operands
    // swapped, a first statistic with an alarm would stop the later ones from being summarized and
    // logged.
    for (DbBaseStatistic* statistic : statistic_objects_) any = SummarizeStatistic(*statistic, source) || any;
    alarm_summary_ = any;
}

bool ApfTestApplication::SummarizeStatistic(DbBaseStatistic& statistic, const std::string& source) {
    bool summary = false;
    const auto log = [&](auto& member, std::uint32_t kind, std::uint64_t count, double rate) {
        auto& container = member.GetModifiableValue();
        const bool present = container.GetCurrentState() == AlarmStatePresent;
        // A container that is not tracking does not count towards the summary, but its change can
        // still be logged below.
        if (container.IsTracking()) summary = summary || present;
        // The flag is tested and cleared before the handler is looked at, so a change found while
        // no handler is joined is used up and not logged after a later join.
        if (!container.TestAndClearChanged() || !handler_) return;
        LogEventContainer event(0, 0, kind, source, member.GetIdentifier().GetName(), present, count, rate, 0);
        handler_->LogEvent(event);
    };
    // Alarms have no count or rate and log zeros; errors below log their second count and second
    // rate.
    for (const auto& [type, alarm] : statistic.GetAlarms())
        log(*alarm, LogEventContainer::ELogRecordTypeAlarm, 0, 0.0);
    for (const auto& [type, error] : statistic.GetErrors())
        log(*error, LogEventContainer::ELogRecordTypeCounter, error->GetValue().GetSecondCount(),
            error->GetValue().GetSecondRate());
    // Each statistic gets its own summary, while the returned value feeds the one for the whole
    // application.
    statistic.SetSummaryAlarm(summary);
    return summary;
}

void ApfTestApplication::Mount(const std::string& path, std::uint32_t) {
    ExpectKey(*this, "ApfTestApplication::Mount");
    SetDescription(path);
}

void ApfTestApplication::MountIfReserved(const std::string& path, std::uint32_t) {
    ExpectKey(*this, "ApfTestApplication::Mount");
    // The parameters must exist even when the path is not taken over, because Reserved is read
    // from them.
    if (RequiredAppParam(__LINE__).GetReserved()) SetDescription(path);
}

void ApfTestApplication::Unmount() {
    ExpectKey(*this, "ApfTestApplication::Unmount");
    // Overwrites the mount path, so the description no longer names the former place.
    SetDescription("INVALID");
}
