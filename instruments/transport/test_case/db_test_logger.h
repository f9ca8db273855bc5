#pragma once
// The test's log in memory: at most 5000 records, the record that ends an
// alarm or counting period folded into the one that opened it, and the
// "LogFullAlarm" that tells clients the log is full. A local host record;
// the callers hold the database lock.
#include <cstdint>
#include <memory>

#include "instruments/transport/database/alarm_container.h"
#include "instruments/transport/database/db_base_statistic.h"
#include "instruments/transport/database/db_data.h"
#include "instruments/transport/database/list_container.h"
#include "instruments/transport/test_case/log_event_container.h"

class DbTestLogger : public DbBaseStatistic {
public:
    using RecordList = ListContainer<LogEventContainer>;
    static constexpr std::uint32_t kCapacity = 5000;

    explicit DbTestLogger(const DbObjectIdentifier& identifier);

    // "LogFullAlarm" Absent with no seconds, the list empty.
    void SetDefaults() override;
    // The defaults, then a cleared notification (code 3) to every observer.
    void Clear();
    // Stores a copy numbered by its position (from 1) while there is room;
    // the record that fills the log raises "LogFullAlarm".
    void AddRecord(const LogEventContainer& record);
    // Ends the newest open record of the same event, or stores the closing
    // record as it is when none is open. Nothing once the log is full.
    void CorrelateRecord(const LogEventContainer& closing);
    static void UpdateAlarmRecord(const LogEventContainer& closing, LogEventContainer& open);
    static void UpdateCounterRecord(const LogEventContainer& closing, LogEventContainer& open);

    const AlarmContainer& GetLogFullAlarm();
    std::uint32_t GetRecordCount() const;
    // Copies of the records at positions first to last (from 0); none for a
    // range outside the list.
    std::unique_ptr<RecordList> GetRecordsInRange(std::uint32_t first, std::uint32_t last) const;
    std::unique_ptr<RecordList> GetAllRecords() const;
    // The records themselves, for readers that hold the database lock.
    const RecordList::List& Records() const { return record_list_.GetValue().GetList(); }

    DbData<AlarmContainer>& LogFullAlarm() { return log_full_alarm_; }

private:
    bool IsFull() const { return log_full_alarm_.GetValue().GetCurrentState() == AlarmStatePresent; }
    // Code 0 or 1 with a copy of the record: observers in other threads read
    // it after the list may have changed.
    void Post(std::uint8_t code, const LogEventContainer* record);

    DbData<AlarmContainer> log_full_alarm_{DbDataIdentifier("LogFullAlarm")};
    DbData<RecordList> record_list_{DbDataIdentifier("RecordList")};
};
