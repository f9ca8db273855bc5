/*
 * Keeps the measurement's settings consistent as they are written. Layer and trigger share Select
 * and Selected, which treat a list member as a single choice, while the times must be multiples of
 * kStep within their ranges. Shortening the test period can also pull the no-defect time down, and
 * both changes then go out in one update.
 */
#include "instruments/transport/layers/physical/sdt/db_sdt_configuration_rx.h"

#include "instruments/transport/database/db_access_lock.h"
#include "instruments/transport/database/db_member_access.h"
#include "instruments/transport/runtime/exceptions.h"

namespace {

constexpr const char* kSource = "DbSdtConfigurationRx";

// Validates before it changes the list, so a refused value leaves the earlier selection in place
// and sends nothing.
template <class T>
void Select(DbObject& record, DbDataListValidList<T>& member, T value) {
    DbObjectKey key(&record);
    member.ValidateElement(value);
    member.AddElement(value);
    record.AutoUpdate();
}

template <class T>
T Selected(DbObject& record, const DbDataListValidList<T>& member, const char* what) {
    const auto& list = ReadMember(record, member).GetList();
    if (list.size() > 1)
        throw ExceptionUnexpectedFailure(std::string("This method should not be used with more than one ") + what,
                                         kSource, __LINE__);
    // An empty list reads as T{}, which is 0 for both layer and trigger.
    return list.empty() ? T{} : list.front();
}

// 250 leaves a remainder of 50 and is refused; 300 and 0 pass.
void RequireStep(std::uint32_t microseconds, const char* text) {
    if (microseconds % DbSdtConfigurationRx::kStep != 0) throw ExceptionInvalidArgumentError(text, kSource, __LINE__);
}

}  // namespace

DbSdtConfigurationRx::DbSdtConfigurationRx(const DbObjectIdentifier& identifier) : DbObject(identifier, false) {
    AddMembers(*this,
               {&layer_, &app_id_, &trigger_, &test_period_, &no_defect_time_, &active_tch_, &active_data_path_});
    // The range is still [0, 0] here and the default 100000 lies outside it, so the validating
    // SetTestPeriod could not be used.
    test_period_.Set(kTestPeriod);
    no_defect_time_.Set(kNoDefectTime);
}

void DbSdtConfigurationRx::SetLayer(std::uint16_t layer) { Select(*this, layer_, layer); }

void DbSdtConfigurationRx::SetTrigger(std::uint32_t trigger) { Select(*this, trigger_, trigger); }

std::uint16_t DbSdtConfigurationRx::GetLayer() { return Selected(*this, layer_, "layer"); }

std::uint32_t DbSdtConfigurationRx::GetTrigger() { return Selected(*this, trigger_, "trigger"); }

void DbSdtConfigurationRx::SetTestPeriod(std::uint32_t microseconds) {
    DbObjectKey key(this);
    RequireStep(microseconds, "Test period time increment is 100us");
    test_period_.Validate(microseconds);
    // With a no-defect time of 10000, a new period of 5000 lowers it to 4900; a time equal to the
    // period is kept. This comes after Validate, so a refused period does not touch the no-defect
    // time.
    if (no_defect_time_.GetValue() > microseconds) no_defect_time_.Set(microseconds - kStep);
    test_period_.SetValue(microseconds);
    AutoUpdate();
}

void DbSdtConfigurationRx::SetNoDefectTime(std::uint32_t microseconds) {
    RequireStep(microseconds, "No defect time increment is 100us");
    WriteMember(*this, no_defect_time_, microseconds);
}

std::uint32_t DbSdtConfigurationRx::GetTestPeriod() { return ReadMember(*this, test_period_); }

std::uint32_t DbSdtConfigurationRx::GetNoDefectTime() { return ReadMember(*this, no_defect_time_); }

std::string DbSdtConfigurationRx::GetActiveDataPath() { return ReadMember(*this, active_data_path_).GetText(); }

void DbSdtConfigurationRx::SetDefaults() {
    layer_.ClearValue();
    trigger_.ClearValue();
    test_period_.Set(kTestPeriod);
    no_defect_time_.Set(kNoDefectTime);
    active_tch_.SetValue(StringContainer());
    active_data_path_.SetValue(StringContainer());
}
