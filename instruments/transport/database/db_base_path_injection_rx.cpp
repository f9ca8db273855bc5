/*
 * Stores what a receiver should find on a path: trace, signal label and the switches for mismatch
 * monitoring. It derives from the injection base with both groups off, so the base's error and
 * alarm members stay out of the member map and only the members added here travel. Expected traces
 * share the lookup and write functions of the transmit side. The signal label has two setters, one
 * checked and one not.
 */
#include "instruments/transport/database/db_base_path_injection_rx.h"

#include "instruments/transport/database/db_base_path_injection.h"
#include "instruments/transport/database/db_member_access.h"

namespace {

constexpr const char* kRxSource = ".\\Src\\DbBasePathInjectionRx";

}  // namespace

DbBasePathInjectionRx::DbBasePathInjectionRx(const DbObjectIdentifier& identifier)
    : DbBaseInjection(identifier, false, false) {
    AddMembers(*this, {&expected_trace_format_, &tim_monitoring_status_,
          &path_signal_label_, &plm_monitoring_status_,
          &use_default_trace_, &expected_trace16_,
          &expected_trace64_});
    DbBasePathInjectionRx::SetDefaults();
}

// Sends nothing by itself. Expected traces become empty here, whereas the transmit side fills in
// its default texts.
void DbBasePathInjectionRx::SetDefaults() {
    expected_trace_format_.Set(TraceFormat16Byte);
    tim_monitoring_status_.Set(false);
    path_signal_label_.Set(1);
    plm_monitoring_status_.Set(false);
    use_default_trace_.Set(true);
    expected_trace16_.SetValue(StringContainer());
    expected_trace64_.SetValue(StringContainer());
}

// Leaves the base's values out because SetDefaults does not touch them; including them could give
// false right after a reset. The label's 1 must match the one set there.
bool DbBasePathInjectionRx::AtDefaults() const {
    return expected_trace_format_.GetValue() == TraceFormat16Byte && !tim_monitoring_status_.GetValue() &&
           path_signal_label_.GetValue() == 1 && !plm_monitoring_status_.GetValue() && use_default_trace_.GetValue() &&
           expected_trace16_.GetValue().GetText().empty() && expected_trace64_.GetValue().GetText().empty();
}

void DbBasePathInjectionRx::SetExpectedTraceFormat(std::uint8_t format) {
    WriteMember(*this, expected_trace_format_, format);
}
std::uint8_t DbBasePathInjectionRx::GetExpectedTraceFormat() { return ReadMember(*this, expected_trace_format_); }
void DbBasePathInjectionRx::SetTimMonitoringStatus(bool on) { WriteMember(*this, tim_monitoring_status_, on); }
bool DbBasePathInjectionRx::GetTimMonitoringStatus() { return ReadMember(*this, tim_monitoring_status_); }
void DbBasePathInjectionRx::SetPlmMonitoringStatus(bool on) { WriteMember(*this, plm_monitoring_status_, on); }
bool DbBasePathInjectionRx::GetPlmMonitoringStatus() { return ReadMember(*this, plm_monitoring_status_); }
// Refuses a label outside the valid list and keeps the old one, while SetPathSignalLabel stores
// the same label and updates.
void DbBasePathInjectionRx::ValidateAndSetPathSignalLabel(std::uint8_t label) {
    WriteMember(*this, path_signal_label_, label);
}
void DbBasePathInjectionRx::SetPathSignalLabel(std::uint8_t label) {
    path_signal_label_.Set(label);
    AutoUpdate();
}
std::uint8_t DbBasePathInjectionRx::GetPathSignalLabel() { return ReadMember(*this, path_signal_label_); }

// Skips the IsT50 check of the transmit side, so an expected trace may contain control characters.
// A successful call also clears use_default_trace_.
void DbBasePathInjectionRx::SetExpectedTrace(std::uint8_t format, const std::string& text) {
    WriteTrace(*this, traces_, format, text, use_default_trace_, kRxSource);
}

std::string DbBasePathInjectionRx::GetExpectedTrace(std::uint8_t format) {
    // The member is looked up before ReadMember runs, so an unknown format throws without a
    // request to the owner.
    return ReadMember(*this, TraceOfFormat(traces_, format, kRxSource)).GetText();
}
