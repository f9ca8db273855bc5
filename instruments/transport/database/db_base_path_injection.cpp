/*
 * Adds the transmitted path trace to the injection base, with one text member per trace format. A
 * map from format to member lets the free functions find, check and write a trace without knowing
 * the class, so another object with its own map can use them too. Setting a trace also switches
 * off the default-trace flag, and both changes go out in one update. SetDefaults and AtDefaults
 * describe the same state and have to be kept in step.
 */
#include "instruments/transport/database/db_base_path_injection.h"

#include <algorithm>

#include "instruments/transport/database/db_member_access.h"
#include "instruments/transport/runtime/exceptions.h"

namespace {

constexpr const char* kSource = ".\\Src\\DbBasePathInjection";

}  // namespace

bool IsT50(const std::string& text) {
    // An empty text passes, since all_of is true for an empty range. A tab (0x09) or a byte such
    // as 0xE9 fails.
    return std::all_of(text.begin(), text.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte >= 0x20 && byte <= 0x7E;
    });
}

DbData<StringContainer>* FindTrace(const TraceMembers& traces, std::uint8_t format) {
    const auto found = traces.find(format);
    return found == traces.end() ? nullptr : found->second;
}

DbData<StringContainer>& TraceOfFormat(const TraceMembers& traces, std::uint8_t format, const char* source) {
    DbData<StringContainer>* trace = FindTrace(traces, format);
    if (!trace) throw ExceptionInvalidArgumentError("Invalid trace format", source, __LINE__);
    return *trace;
}

// `useDefaultTrace` should be a member of `object`, because the single AutoUpdate at the end is
// called on that object alone.
void WriteTrace(DbObject& object, const TraceMembers& traces, std::uint8_t format, const std::string& text,
                DbData<bool>& useDefaultTrace, const char* source) {
    DbData<StringContainer>& trace = TraceOfFormat(traces, format, source);
    const StringContainer value(text);
    // Comes before both writes, so a refused text leaves the old trace and the default-trace flag
    // untouched.
    trace.Validate(value);
    trace.SetValue(value);
    useDefaultTrace.Set(false);
    object.AutoUpdate();
}

// The error group is always enabled for a path; only the alarm group is the caller's choice.
DbBasePathInjection::DbBasePathInjection(const DbObjectIdentifier& identifier, bool alarmGroup)
    : DbBaseInjection(identifier, alarmGroup, true) {
    AddMembers(*this, {&trace_format_, &trace_status_,
                               &use_default_trace_, &trace16_,
                               &trace64_});
    DbBasePathInjection::SetDefaults();
}

void DbBasePathInjection::SetDefaults() {
    DbBaseInjection::SetDefaults();
    trace_format_.Set(TraceFormat16Byte);
    trace_status_.Set(false);
    use_default_trace_.Set(true);
    // Made once: a reset that finds the default traces compares only.
    static const StringContainer kDefault16(kDefaultTrace16), kDefault64(kDefaultTrace64);
    trace16_.SetValue(kDefault16);
    trace64_.SetValue(kDefault64);
    // The base keeps its types on a reset, so they are set to 0 here, whether or not the alarm
    // group is mapped.
    AlarmType().Set(0);
    ManualErrorType().Set(0);
    AutomatedErrorType().Set(0);
}

// Compares text and values only. A trace typed in by hand that equals the default still gives
// false, because WriteTrace has cleared use_default_trace_.
bool DbBasePathInjection::AtDefaults() const {
    return GroupsAtDefaults() && trace_format_.GetValue() == TraceFormat16Byte && !trace_status_.GetValue() &&
           use_default_trace_.GetValue() && trace16_.GetValue().GetText() == kDefaultTrace16 &&
           trace64_.GetValue().GetText() == kDefaultTrace64 && TypesAre(0);
}

void DbBasePathInjection::SetTrace(std::uint8_t format, const std::string& text) {
    // Called only for its exception: an unknown format is reported before the text is looked at.
    // WriteTrace looks the member up again.
    TraceOfFormat(traces_, format, kSource);
    if (!IsT50(text)) throw ExceptionInvalidArgumentError(" Trace is not T50 compliant.", kSource, 170);
    WriteTrace(*this, traces_, format, text, use_default_trace_, kSource);
}

std::string DbBasePathInjection::GetTrace(std::uint8_t format) {
    return ReadMember(*this, TraceOfFormat(traces_, format, kSource)).GetText();
}

void DbBasePathInjection::SetTraceFormat(std::uint8_t format) { WriteMember(*this, trace_format_, format); }
std::uint8_t DbBasePathInjection::GetTraceFormat() { return ReadMember(*this, trace_format_); }
void DbBasePathInjection::SetTraceStatus(bool on) { WriteMember(*this, trace_status_, on); }
bool DbBasePathInjection::GetTraceStatus() { return ReadMember(*this, trace_status_); }
void DbBasePathInjection::SetUseDefaultTrace(bool on) { WriteMember(*this, use_default_trace_, on); }
bool DbBasePathInjection::GetUseDefaultTrace() { return ReadMember(*this, use_default_trace_); }
