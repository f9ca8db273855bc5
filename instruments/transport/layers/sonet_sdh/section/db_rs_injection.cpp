/*
 * Gives access to the section trace, its format and its switch, and puts the record into its
 * default state. Reads and writes pass through the member helpers; a trace text is checked here
 * first.
 */
#include "instruments/transport/layers/sonet_sdh/section/db_rs_injection.h"

#include "instruments/transport/database/db_base_path_injection.h"
#include "instruments/transport/database/db_member_access.h"
#include "instruments/transport/layers/sonet_sdh/section/section_injection_types.h"

DbRsInjection::DbRsInjection(const DbObjectIdentifier& identifier)
    : LayerRecord(kRsInjectionMembers, identifier, true, true) {
    // Runs once the base has built the members it resets. The qualified name makes plain that no
    // override in a derived class is called during construction.
    DbRsInjection::SetDefaults();
}

void DbRsInjection::SetDefaults() {
    LayerRecord::SetDefaults();
    ResetInjectionTypes(*this);
}

std::uint8_t DbRsInjection::GetTraceFormat() { return ReadMember(*this, TraceFormat()); }
void DbRsInjection::SetTraceFormat(std::uint8_t format) { WriteMember(*this, TraceFormat(), format); }
bool DbRsInjection::GetTraceStatus() { return ReadMember(*this, TraceStatus()); }
void DbRsInjection::SetTraceStatus(bool on) { WriteMember(*this, TraceStatus(), on); }
std::string DbRsInjection::GetTrace(int format) { return ReadMember(*this, TraceOf(format)).GetText(); }

void DbRsInjection::SetTrace(int format, const std::string& text) {
    Trace& trace = TraceOf(format);
    // Checked before the write, so a refused text leaves the stored trace as it was.
    if (!IsT50(text)) throw ExceptionInvalidArgumentError(" Trace is not T50 compliant.", kSource, __LINE__);
    WriteMember(*this, trace, StringContainer(text));
}
