#pragma once
// What a transmitted SONET/SDH path carries beyond errors and alarms: its
// path trace in the 16- or 64-byte form.
#include <map>
#include <string>

#include "instruments/transport/database/db_base_injection.h"
#include "instruments/transport/database/path_types.h"
#include "instruments/transport/database/string_container.h"

using TraceMembers = std::map<std::uint8_t, DbData<StringContainer>*>;

// Printable T.50 characters only (0x20 to 0x7E).
bool IsT50(const std::string& text);
// The member of `format`, or null.
DbData<StringContainer>* FindTrace(const TraceMembers& traces, std::uint8_t format);
// The member of `format`; ExceptionInvalidArgumentError for another format.
DbData<StringContainer>& TraceOfFormat(const TraceMembers& traces, std::uint8_t format, const char* source);
// Validates and sets the trace of `format`, leaves the default trace, sends.
void WriteTrace(DbObject& object, const TraceMembers& traces, std::uint8_t format, const std::string& text,
                DbData<bool>& useDefaultTrace, const char* source);

class DbBasePathInjection : public DbBaseInjection {
public:
    static constexpr const char* kDefaultTrace16 = "QUOR SONET/SDH";
    static constexpr const char* kDefaultTrace64 = "QUOR SONET/SDH Analyzer high order path trace test message";
    static constexpr const char* kDefaultLowOrderTrace64 = "QUOR SONET/SDH Analyzer low order path trace test message";

    DbBasePathInjection(const DbObjectIdentifier& identifier, bool alarmGroup);
    void SetDefaults() override;
    bool AtDefaults() const override;

    // Printable T.50 characters only (0x20 to 0x7E); a format other than
    // 0 or 1 is refused too, and nothing changes.
    void SetTrace(std::uint8_t format, const std::string& text);
    std::string GetTrace(std::uint8_t format);
    void SetTraceFormat(std::uint8_t format);
    std::uint8_t GetTraceFormat();
    void SetTraceStatus(bool on);
    bool GetTraceStatus();
    void SetUseDefaultTrace(bool on);
    bool GetUseDefaultTrace();

    DbDataValidList<unsigned char>& TraceFormat() { return trace_format_; }
    DbData<bool>& TraceStatus() { return trace_status_; }
    DbData<bool>& UseDefaultTrace() { return use_default_trace_; }
    // The trace member of a format; null for another format.
    DbData<StringContainer>* Trace(std::uint8_t format) { return FindTrace(traces_, format); }

private:
    DbDataValidList<unsigned char> trace_format_{DbDataIdentifier("TraceFormat")};
    DbData<bool> trace_status_{DbDataIdentifier("TraceStatus"), false};
    DbData<bool> use_default_trace_{DbDataIdentifier("UseDefaultTrace"), true};
    DbData<StringContainer> trace16_{DbDataIdentifier("Trace16")};
    DbData<StringContainer> trace64_{DbDataIdentifier("Trace64")};
    TraceMembers traces_{{TraceFormat16Byte, &trace16_},
                                                             {TraceFormat64Byte, &trace64_}};
};
