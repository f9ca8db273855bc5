#include "instruments/transport/layers/sonet_sdh/section/com_regenerator_section_injection.h"

#include "instruments/transport/layers/sonet_sdh/section/db_rs_injection.h"

namespace quor::transport {

namespace {

// The trace's length in characters for a format.
std::size_t TraceLength(std::uint8_t format) { return format == 1 ? 62 : 15; }

}  // namespace

bool ComRegeneratorSectionInjection::OwnBound(DbRsInjection& injection, const std::string& member, bool maximum,
                                              VARIANT* value) {
    const std::uint8_t format = injection.TraceFormat().GetValue();
    if (member != (format == 1 ? "Trace64" : "Trace16")) return false;
    value->vt = VT_I4;
    value->lVal = maximum ? static_cast<LONG>(TraceLength(format)) : 0;
    return true;
}

HRESULT ComRegeneratorSectionInjection::put_TraceFormat(ETraceFormat format) {
    return Frame(IRegeneratorSectionInjection::iid, [&] {
        DbRsInjection* injection = RequireDbObjectAs<DbRsInjection>();
        DbObjectKey key(injection);
        injection->SetTraceFormat(static_cast<std::uint8_t>(format));
        // The format change decides the result; the trace goes once more.
        BSTR trace = nullptr;
        if (SUCCEEDED(GetTrace(format, &trace))) SetTrace(format, trace);
        SysFreeString(trace);
    });
}

HRESULT ComRegeneratorSectionInjection::GetTrace(ETraceFormat format, BSTR* trace) {
    return Frame(IRegeneratorSectionInjection::iid, [&] {
        DbRsInjection* injection = RequireDbObjectAs<DbRsInjection>();
        if (!trace) ComInstrumentErrorInfo::Throw(E_POINTER);
        DbObjectKey key(injection);
        const std::u16string text = AnsiToWide(injection->GetTrace(static_cast<std::uint8_t>(format)));
        *trace = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
        if (!*trace) ComInstrumentErrorInfo::Throw(E_OUTOFMEMORY);
    });
}

HRESULT ComRegeneratorSectionInjection::SetTrace(ETraceFormat, BSTR trace) {
    return Frame(IRegeneratorSectionInjection::iid, [&] {
        DbRsInjection* injection = RequireDbObjectAs<DbRsInjection>();
        const std::string text = WideToAnsi(quor::com::bstr_view(trace));
        DbObjectKey key(injection);
        const std::uint8_t present = injection->GetTraceFormat();
        injection->SetTrace(present, text.substr(0, TraceLength(present)));
    });
}

}  // namespace quor::transport
