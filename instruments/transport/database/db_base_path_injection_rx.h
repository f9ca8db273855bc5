#pragma once
// What the receiver of a SONET/SDH path expects: its trace, its signal
// label, and whether trace and label mismatches are monitored.
#include <map>
#include <string>

#include "instruments/transport/database/db_base_injection.h"
#include "instruments/transport/database/db_base_path_injection.h"
#include "instruments/transport/database/path_types.h"
#include "instruments/transport/database/string_container.h"

class DbBasePathInjectionRx : public DbBaseInjection {
public:
    explicit DbBasePathInjectionRx(const DbObjectIdentifier& identifier);
    // These members only; the base's are not reset.
    void SetDefaults() override;
    bool AtDefaults() const override;

    void SetExpectedTraceFormat(std::uint8_t format);
    std::uint8_t GetExpectedTraceFormat();
    void SetTimMonitoringStatus(bool on);
    bool GetTimMonitoringStatus();
    void SetPlmMonitoringStatus(bool on);
    bool GetPlmMonitoringStatus();
    void ValidateAndSetPathSignalLabel(std::uint8_t label);
    // Stored whatever the state and the valid set.
    void SetPathSignalLabel(std::uint8_t label);
    std::uint8_t GetPathSignalLabel();
    // No character rule; a format other than 0 or 1 is refused.
    void SetExpectedTrace(std::uint8_t format, const std::string& text);
    std::string GetExpectedTrace(std::uint8_t format);

    DbDataValidList<unsigned char>& ExpectedTraceFormat() { return expected_trace_format_; }
    DbData<bool>& TimMonitoringStatus() { return tim_monitoring_status_; }
    DbDataValidList<unsigned char>& PathSignalLabel() { return path_signal_label_; }
    DbData<bool>& PlmMonitoringStatus() { return plm_monitoring_status_; }
    DbData<bool>& UseDefaultTrace() { return use_default_trace_; }
    DbData<StringContainer>* ExpectedTrace(std::uint8_t format) { return FindTrace(traces_, format); }

private:
    DbDataValidList<unsigned char> expected_trace_format_{DbDataIdentifier("ExpectedTraceFormat")};
    DbData<bool> tim_monitoring_status_{DbDataIdentifier("TimMonitoringStatus"), false};
    DbDataValidList<unsigned char> path_signal_label_{DbDataIdentifier("PathSignalLabel")};
    DbData<bool> plm_monitoring_status_{DbDataIdentifier("PlmMonitoringStatus"), false};
    DbData<bool> use_default_trace_{DbDataIdentifier("UseDefaultTrace"), true};
    DbData<StringContainer> expected_trace16_{DbDataIdentifier("ExpectedTrace16")};
    DbData<StringContainer> expected_trace64_{DbDataIdentifier("ExpectedTrace64")};
    TraceMembers traces_{{TraceFormat16Byte, &expected_trace16_},
                                                             {TraceFormat64Byte, &expected_trace64_}};
};
