/*
 * Resets, reads and writes the low-order path's injection record. The defaults come in two steps,
 * the table's members and then the injection types, and a trace is checked before it is written.
 */
#include "instruments/transport/layers/sonet_sdh/low_order_path/db_lp_injection.h"

#include "instruments/transport/database/db_base_path_injection.h"
#include "instruments/transport/database/db_member_access.h"
#include "instruments/transport/layers/sonet_sdh/section/section_injection_types.h"

DbLpInjection::DbLpInjection(const DbObjectIdentifier& identifier)
    : LayerRecord(kLpInjectionMembers, identifier, true, true) {
    DbLpInjection::SetDefaults();
}

void DbLpInjection::SetDefaults() {
    LayerRecord::SetDefaults();
    ResetInjectionTypes(*this);
}

std::uint8_t DbLpInjection::GetTraceFormat() {
    return ReadMember(*this, Get(LayerMemberOf<DbDataValidList<std::uint8_t>>(kMembers, "TraceFormat")));
}
std::string DbLpInjection::GetTrace(int format) { return ReadMember(*this, TraceOf(format)).GetText(); }

void DbLpInjection::SetTrace(int format, const std::string& text) {
    Trace& trace = TraceOf(format);
    // Thrown before the write, so a refused text leaves the stored trace as it was.
    if (!IsT50(text)) throw ExceptionInvalidArgumentError(" Trace is not T50 compliant.", kSource, __LINE__);
    WriteMember(*this, trace, StringContainer(text));
}
