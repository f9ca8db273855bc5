/*
 * Gives a client the low-order path's trace format, its traces and their bounds, from the
 * application's DbLpInjection. A new format is stored and sent before the trace is read back and
 * written again, because SetTrace ignores its format argument and writes the present trace.
 */
#include "instruments/transport/layers/sonet_sdh/low_order_path/com_lop_injection.h"

#include "instruments/transport/layers/common/layer_traces.h"

namespace quor::transport {

namespace {

// Found at compile time and shared by put_TraceFormat and OwnBound, so that both address the same
// member.
constexpr std::size_t kLopFormatRow = LayerRowOf(kLpInjectionMembers, "TraceFormat");

}  // namespace

HRESULT ComLopInjection::put_TraceFormat(ETraceFormat format) {
    return Frame(ILopInjection::iid, [&] {
        DbLpInjection* injection = RequireDbObjectAs<DbLpInjection>();
        DbObjectKey key(injection);
        layer_com_detail::StoreAndSend(*injection, injection->Get(LayerHandle<RowData<kLopFormatRow>>{kLopFormatRow}),
                                       static_cast<std::uint8_t>(format));
        // The format change decides the result; the trace goes once more.
        BSTR trace = nullptr;
        if (SUCCEEDED(GetTrace(format, &trace))) SetTrace(format, trace);
        // SysFreeString accepts null, so this also holds when GetTrace failed and left no string.
        SysFreeString(trace);
    });
}

HRESULT ComLopInjection::GetTrace(ETraceFormat format, BSTR* trace) {
    return Frame(ILopInjection::iid, [&] {
        DbLpInjection* injection = Require(trace);
        DbObjectKey key(injection);
        layer_com_detail::ToClient(StringContainer(injection->GetTrace(format)), 0, trace);
    });
}

HRESULT ComLopInjection::SetTrace(ETraceFormat, BSTR trace) {
    return Frame(ILopInjection::iid, [&] {
        DbLpInjection* injection = RequireDbObjectAs<DbLpInjection>();
        DbObjectKey key(injection);
        WritePresentTrace(*injection, trace);
    });
}

bool ComLopInjection::OwnBound(DbLpInjection& injection, const std::string& member, bool maximum, VARIANT* value) {
    // The stored format, not the client, decides which of the two traces is the present one.
    return PresentTraceBound(injection.Get(LayerHandle<RowData<kLopFormatRow>>{kLopFormatRow}).GetValue(), member,
                             "Trace16", "Trace64", maximum, value);
}

}  // namespace quor::transport
