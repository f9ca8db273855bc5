/*
 * Gives an injection record its trace operations: the format row is looked up once, when the
 * record is built, and kept by reference, and reads and writes then go through ReadMember and
 * WriteMember.
 */
#include "instruments/transport/layers/common/layer_traced_injection.h"

#include "instruments/transport/database/db_base_path_injection.h"
#include "instruments/transport/database/db_member_access.h"
#include "instruments/transport/runtime/exceptions.h"

namespace {

DbDataValidList<std::uint8_t>& FormatOf(const DbObject& record, const char* source) {
    auto* format = dynamic_cast<DbDataValidList<std::uint8_t>*>(record.FindMember(DbDataIdentifier("TraceFormat")));
    if (!format) throw ExceptionLogicError("No trace format row", source, __LINE__);
    return *format;
}

}  // namespace

// The lookup runs after the base has taken `rows`, since a base is initialised before the members;
// a failed lookup ends the construction.
LayerTracedInjection::LayerTracedInjection(std::span<const LayerMember> rows, const DbObjectIdentifier& identifier,
                                           const char* source)
    : LayerInjection(rows, identifier), source_(source), format_(FormatOf(*this, source)) {}

std::uint8_t LayerTracedInjection::GetTraceFormat() { return ReadMember(*this, format_); }
void LayerTracedInjection::SetTraceFormat(std::uint8_t format) { WriteMember(*this, format_, format); }
std::string LayerTracedInjection::GetTrace(int format) { return ReadMember(*this, TraceOf(format)).GetText(); }

// The format is resolved before the text is checked, so an unknown format is refused first, and
// neither refusal writes the member.
void LayerTracedInjection::SetTrace(int format, const std::string& text) {
    Trace& trace = TraceOf(format);
    if (!IsT50(text)) throw ExceptionInvalidArgumentError(" Trace is not T50 compliant.", source_, __LINE__);
    WriteMember(*this, trace, StringContainer(text));
}
