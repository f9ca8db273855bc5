/*
 * Handles the trace text the regenerator section receiver expects, one per format. Setting the
 * format stores it, then reads that format's text and writes it back through the same checks a
 * client's text passes.
 */
#include "instruments/transport/layers/sonet_sdh/section/com_regenerator_section_injection_rx.h"

#include "instruments/transport/database/db_base_path_injection.h"
#include "instruments/transport/layers/common/layer_traces.h"

namespace quor::transport {

namespace {

// The row is found by name at compile time and serves both the write and the typed read in
// OwnBound.
constexpr std::size_t kFormatRow = LayerRowOf(kRsInjectionRxMembers, "ExpectedTraceFormat");
constexpr const char* kSource = "ComRegeneratorSectionInjectionRx";

// Picks the trace by the format's low byte; a format that names no trace is refused by the lookup.
DbData<StringContainer>& TraceOf(const DbRsInjectionRx& injection, LONG format) {
    return injection.Members().Keyed<DbData<StringContainer>>(LayerMap::Trace, format & 0xFF, kSource);
}

}  // namespace

HRESULT ComRegeneratorSectionInjectionRx::put_ExpectedTraceFormat(ETraceFormat format) {
    const HRESULT stored = WriteRow<kFormatRow>(format);
    if (FAILED(stored)) return stored;
    BSTR trace = nullptr;
    // The result of applying the text is returned, so a failure here can be reported with the new
    // format already stored.
    HRESULT result = GetExpectedTrace(format, &trace);
    if (SUCCEEDED(result)) result = SetExpectedTrace(format, trace);
    // Frees the copy GetExpectedTrace gave; a null BSTR is allowed.
    SysFreeString(trace);
    return result;
}

HRESULT ComRegeneratorSectionInjectionRx::SetExpectedTrace(ETraceFormat format, BSTR trace) {
    return Frame(IRegeneratorSectionInjectionRx::iid, [&] {
        DbRsInjectionRx* injection = RequireDbObjectAs<DbRsInjectionRx>();
        DbData<StringContainer>& member = TraceOf(*injection, format);
        const std::string text = WideToAnsi(quor::com::bstr_view(trace));
        // The whole text is checked before the cut: with a length of 15, a bad twentieth character
        // still refuses the text, while twenty good ones are stored as the first 15.
        if (!IsT50(text)) throw ExceptionInvalidArgumentError(" Trace is not T50 compliant.", kSource, __LINE__);
        layer_com_detail::StoreAndSend(*injection, member,
                                       StringContainer(text.substr(0, LayerTraceLength(static_cast<std::uint8_t>(format)))));
    });
}

bool ComRegeneratorSectionInjectionRx::OwnBound(DbRsInjectionRx& injection, const std::string& member, bool maximum,
                                                VARIANT* value) {
    return PresentTraceBound(injection.Get(LayerHandle<RowData<kFormatRow>>{kFormatRow}).GetValue(), member,
                             "ExpectedTrace16", "ExpectedTrace64", maximum, value);
}

}  // namespace quor::transport
