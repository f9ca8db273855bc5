/*
 * Keeps the log in memory as a bounded list. New records are appended and numbered, while a
 * closing record is folded into the newest open record of its event, or appended when none
 * matches. Additions, updates and clears are posted to the observers. Filling the list raises an
 * alarm, and that alarm's state, not the list size, makes correlation stop until the defaults are
 * restored.
 */
#include "instruments/transport/test_case/db_test_logger.h"

#include "instruments/transport/database/db_manager.h"
#include "instruments/transport/database/db_object_info.h"
#include "instruments/transport/runtime/exceptions.h"
#include "instruments/transport/test_case/log_notif.h"

namespace {
constexpr char kSource[] = "DbTestLogger";
}  // namespace

DbTestLogger::DbTestLogger(const DbObjectIdentifier& identifier) : DbBaseStatistic(identifier, true) {
    AddMember(log_full_alarm_);
    AddMember(record_list_);
}

void DbTestLogger::SetDefaults() {
    log_full_alarm_.GetModifiableValue().ResetToAbsent();
    record_list_.GetModifiableValue().GetList().clear();
}

void DbTestLogger::Clear() {
    SetDefaults();
    Post(LogNotif::LogCleared, nullptr);
}

void DbTestLogger::Post(std::uint8_t code, const LogEventContainer* record) {
    LogNotif* argument = record ? new LogNotif(code, *record) : new LogNotif(code);
    if (DbManager* manager = GetDbManager()) {
        // The argument is not freed here after posting; only the direct path below owns and frees
        // it.
        manager->PostNotification(this, argument, 0xFF);
        return;
    }
    // Unregistered (a replay outside the server): only the observers in
    // this thread can be told.
    std::unique_ptr<LogNotif> owned(argument);
    Notify(owned.get(), 0x07);
}

void DbTestLogger::AddRecord(const LogEventContainer& record) {
    RecordList::List& list = record_list_.GetModifiableValue().GetList();
    if (list.size() < kCapacity) {
        list.push_back(record);
        // Numbered after the push, so the first record gets 1; GetRecordsInRange relies on
        // identifier being position plus 1.
        list.back().SetIdentifier(static_cast<std::uint32_t>(list.size()));
        Post(LogNotif::RecordAdded, &list.back());
    }
    // Checked after the push, so record 5000 itself raises the alarm; IsFull keeps later calls
    // from raising it again.
    if (list.size() >= kCapacity && !IsFull()) {
        log_full_alarm_.GetModifiableValue().Set(AlarmStatePresent, AlarmStatePresent, 0);
        Notify(nullptr, 0x0F);
    }
}

void DbTestLogger::CorrelateRecord(const LogEventContainer& closing) {
    if (IsFull()) return;
    RecordList::List& list = record_list_.GetModifiableValue().GetList();
    // Searched from the newest end; a record with state 0 is closed and passed over.
    auto open = list.rbegin();
    while (open != list.rend() && !(open->GetState() && open->IsSameEvent(closing))) ++open;
    if (open == list.rend()) {
        AddRecord(closing);
        return;
    }
    switch (closing.GetType()) {
    case LogEventContainer::ELogRecordTypeCounter:
        UpdateCounterRecord(closing, *open);
        break;
    case LogEventContainer::ELogRecordTypeAlarm:
        UpdateAlarmRecord(closing, *open);
        break;
    default:
        // Thrown before the open record is changed or an update is posted.
        throw ExceptionUnexpectedFailure("Cannot update and instant log record", kSource, __LINE__);
    }
    Post(LogNotif::RecordUpdated, &*open);
}

void DbTestLogger::UpdateAlarmRecord(const LogEventContainer& closing, LogEventContainer& open) {
    open.SetState(closing.GetState());
    // Read as signed so that a closing time before the opening one shows as negative: 100 to 160
    // lasts 60, 100 to 90 gives -10 and is stored as 0.
    const auto lasted = static_cast<std::int32_t>(closing.GetTime() - open.GetTime());
    open.SetDuration(lasted < 0 ? 0 : static_cast<std::uint32_t>(lasted));
}

// A counter that went backwards (the module restarted it) counted the
// closing value since: a plain subtraction would wrap to about 1.8e19.
void DbTestLogger::UpdateCounterRecord(const LogEventContainer& closing, LogEventContainer& open) {
    UpdateAlarmRecord(closing, open);
    open.SetRate(closing.GetRate());
    const std::uint64_t opened = open.GetCount();
    // Opened at 40 and closed at 100 gives 60; closed at 7 gives 7.
    open.SetCount(closing.GetCount() >= opened ? closing.GetCount() - opened : closing.GetCount());
}

const AlarmContainer& DbTestLogger::GetLogFullAlarm() {
    RequestUpdateFromOwner();
    return log_full_alarm_.GetValue();
}

std::uint32_t DbTestLogger::GetRecordCount() const { return static_cast<std::uint32_t>(Records().size()); }

std::unique_ptr<DbTestLogger::RecordList> DbTestLogger::GetRecordsInRange(std::uint32_t first,
                                                                          std::uint32_t last) const {
    const RecordList::List& list = Records();
    if (first >= list.size() || last >= list.size() || first > last) return nullptr;
    if (list[first].GetIdentifier() != first + 1)
        throw ExceptionUnexpectedFailure("Mismatch between log ID and expected begin ID", kSource, __LINE__);
    auto range = std::make_unique<RecordList>();
    // The last position is included: 2 to 4 copies three records, identifiers 3 to 5.
    range->GetList().assign(list.begin() + first, list.begin() + last + 1);
    return range;
}

std::unique_ptr<DbTestLogger::RecordList> DbTestLogger::GetAllRecords() const {
    // With an empty list, the count minus 1 below would wrap to 4294967295.
    if (Records().empty()) return nullptr;
    return GetRecordsInRange(0, GetRecordCount() - 1);
}
