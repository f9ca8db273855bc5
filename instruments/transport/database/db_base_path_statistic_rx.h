/*
 * Holds the results received for a path and offers the same alarm and error members in two ways.
 * Typed accessors index the arrays directly, while GetAlarms and GetErrors give the base class
 * maps of pointers, so its bulk operations need not know the path's types.
 */
#pragma once
// The received path: its trace, signal label, alarms and errors.
#include <array>
#include <string>

#include "instruments/transport/database/db_base_statistic.h"
#include "instruments/transport/database/db_data_valid_list.h"
#include "instruments/transport/database/path_types.h"
#include "instruments/transport/database/string_container.h"

class DbBasePathStatisticRx : public DbBaseStatistic {
public:
    // The constructor has to name exactly this many alarms; DbData has no default constructor, so
    // a missing name does not compile.
    static constexpr int kAlarms = 11;

    explicit DbBasePathStatisticRx(const DbObjectIdentifier& identifier);
    // The members' defaults, then the base's reset and invalidation.
    void SetDefaults() override;
    const Alarms& GetAlarms() const override { return alarms_; }
    const Errors& GetErrors() const override { return errors_; }

    std::string GetTrace();
    std::uint8_t GetTraceFormat();

    DbData<StringContainer>& Trace() { return trace_; }
    DbDataValidList<unsigned char>& TraceFormat() { return trace_format_; }
    DbData<bool>& TraceValidityStatus() { return trace_validity_status_; }
    DbData<AlarmContainer>& Alarm(EPathAlarmType type) { return alarm_members_[type]; }
    DbData<ErrorContainer>& Error(EPathErrorType type) { return error_members_[type]; }

protected:
    // Includes the containers, because the base's IsCopyAtDefaults does not check them itself.
    bool MembersAtDefaults() const override;

private:
    DbData<StringContainer> trace_{DbDataIdentifier("Trace")};
    DbDataValidList<unsigned char> trace_format_{DbDataIdentifier("TraceFormat")};
    DbData<bool> trace_validity_status_{DbDataIdentifier("TraceValidityStatus"), false};
    DbData<unsigned char> path_signal_label_{DbDataIdentifier("PathSignalLabel")};
    std::array<DbData<AlarmContainer>, kAlarms> alarm_members_;
    std::array<DbData<ErrorContainer>, 2> error_members_;
    // Point into the arrays above and own nothing; the constructor fills them.
    Alarms alarms_;
    Errors errors_;
};
