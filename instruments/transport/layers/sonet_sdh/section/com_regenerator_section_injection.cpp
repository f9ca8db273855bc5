/*
 * Handles the J0 trace a client sends in the regenerator section, where the record keeps a text
 * per trace format. Changing the format writes that format's stored text again through GetTrace
 * and SetTrace.
 */
#include "instruments/transport/layers/sonet_sdh/section/com_regenerator_section_injection.h"

#include "instruments/transport/layers/common/layer_traces.h"
#include "instruments/transport/layers/sonet_sdh/section/db_rs_injection.h"

namespace quor::transport {

// The format now set decides whether the bounds belong to Trace16 or Trace64.
bool ComRegeneratorSectionInjection::OwnBound(DbRsInjection& injection, const std::string& member, bool maximum,
                                              VARIANT* value) {
    return PresentTraceBound(injection.TraceFormat().GetValue(), member, "Trace16", "Trace64", maximum, value);
}

HRESULT ComRegeneratorSectionInjection::put_TraceFormat(ETraceFormat format) {
    return Frame(IRegeneratorSectionInjection::iid, [&] {
        DbRsInjection* injection = RequireDbObjectAs<DbRsInjection>();
        // Held across the nested GetTrace and SetTrace, which take the same key again on this
        // thread.
        DbObjectKey key(injection);
        injection->SetTraceFormat(static_cast<std::uint8_t>(format));
        // The format change decides the result; the trace goes once more.
        BSTR trace = nullptr;
        // The new format must be stored first, because SetTrace ignores its format argument and
        // writes the present trace.
        if (SUCCEEDED(GetTrace(format, &trace))) SetTrace(format, trace);
        SysFreeString(trace);
    });
}

HRESULT ComRegeneratorSectionInjection::GetTrace(ETraceFormat format, BSTR* trace) {
    return Frame(IRegeneratorSectionInjection::iid, [&] {
        DbRsInjection* injection = RequireDbObjectAs<DbRsInjection>();
        if (!trace) ComInstrumentErrorInfo::Throw(E_POINTER);
        DbObjectKey key(injection);
        // The explicit length keeps the whole text, and an empty text still yields a non-null
        // BSTR, so null below means the allocation failed.
        const std::u16string text = AnsiToWide(injection->GetTrace(static_cast<std::uint8_t>(format)));
        *trace = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
        if (!*trace) ComInstrumentErrorInfo::Throw(E_OUTOFMEMORY);
    });
}

HRESULT ComRegeneratorSectionInjection::SetTrace(ETraceFormat, BSTR trace) {
    return Frame(IRegeneratorSectionInjection::iid, [&] {
        DbRsInjection* injection = RequireDbObjectAs<DbRsInjection>();
        DbObjectKey key(injection);
        WritePresentTrace(*injection, trace);
    });
}

}  // namespace quor::transport
