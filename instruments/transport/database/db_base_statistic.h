#pragma once
// The common base of every layer's statistics object: the summary alarm,
// its history, and whether the results are valid. Layers give their alarm
// and error members by type.
#include <cstdint>
#include <map>

#include "instruments/transport/database/alarm_container.h"
#include "instruments/transport/database/db_data.h"
#include "instruments/transport/database/db_object.h"
#include "instruments/transport/database/error_container.h"

class DbBaseStatistic : public DbObject {
public:
    using Alarms = std::map<std::uint32_t, DbData<AlarmContainer>*>;
    using Errors = std::map<std::uint32_t, DbData<ErrorContainer>*>;

    // Sent only when the owner decides: automatic updates are off.
    DbBaseStatistic(const DbObjectIdentifier& identifier, bool local);

    virtual void ResetHistory();
    virtual void ResetToAbsent();
    virtual void ClearCurrent();
    // The owner sets the flag (and sends when asked); a copy only traces.
    virtual void Validate(bool send);
    // The owner sends; a copy tells its local observers (0x0F, no argument).
    virtual void Invalidate();
    virtual bool IsValid() const { return validity_flag_.GetValue(); }
    virtual const Alarms& GetAlarms() const;
    virtual const Errors& GetErrors() const;
    // Every container reset, history cleared, then Invalidate.
    void SetDefaults() override;

    // Whether SetDefaults would change nothing of this copy: not the owner,
    // not valid, no summary history, every container and member at its
    // default.
    bool IsCopyAtDefaults() const;
    // Never clears the history.
    void SetSummaryAlarm(bool summary);
    bool GetSummaryAlarm() const { return summary_alarm_.GetValue(); }
    bool GetSummaryAlarmHistory() const { return summary_alarm_history_.GetValue(); }

protected:
    // Whether the members that this record's SetDefaults sets hold those
    // values; a record that does not say answers no.
    virtual bool MembersAtDefaults() const { return false; }
    // Whether every alarm and error is as SetDefaults leaves it.
    bool ContainersReset() const;

private:
    // Runs one container operation over every alarm, then every error.
    template <class Operation>
    void ForEachContainer(Operation operation);

    DbData<bool> summary_alarm_{DbDataIdentifier("SummaryAlarm"), false};
    DbData<bool> summary_alarm_history_{DbDataIdentifier("SummaryAlarmHistory"), false};
    DbData<bool> validity_flag_{DbDataIdentifier("ValidityFlag"), false};
};
