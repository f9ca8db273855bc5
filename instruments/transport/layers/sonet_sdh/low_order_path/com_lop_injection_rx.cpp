/*
 * Reads and writes the trace the low-order path receiver expects, one member for each format,
 * found through ExpectedTraceOf. Reading and writing work on the format the caller names, while
 * the bounds in OwnBound go by the format stored in the record.
 */
#include "instruments/transport/layers/sonet_sdh/low_order_path/com_lop_injection_rx.h"

#include "instruments/transport/layers/common/layer_traces.h"

namespace quor::transport {

namespace {

constexpr std::size_t kLopExpectedFormatRow = LayerRowOf(kLpInjectionRxMembers, "ExpectedTraceFormat");

DbData<StringContainer>& ExpectedTraceOf(const DbLpInjectionRx& injection, LONG format) {
    // Only the low byte of the format counts: 0x101 selects key 1, the 64-byte trace.
    return injection.Members().Keyed<DbData<StringContainer>>(LayerMap::Trace, format & 0xFF, "ComLopInjectionRx");
}

}  // namespace

HRESULT ComLopInjectionRx::GetExpectedTrace(ETraceFormat format, BSTR* trace) {
    return Frame(ILopInjectionRx::iid, [&] {
        DbLpInjectionRx* injection = Require(trace);
        DbObjectKey key(injection);
        // A record that is not the owner is brought up to date first, so that the client does not
        // read an old copy.
        if (!injection->IsOwner()) injection->RequestUpdateFromOwner();
        layer_com_detail::ToClient(ExpectedTraceOf(*injection, format).GetValue(), 0, trace);
    });
}

HRESULT ComLopInjectionRx::SetExpectedTrace(ETraceFormat format, BSTR trace) {
    return Frame(ILopInjectionRx::iid, [&] {
        DbLpInjectionRx* injection = RequireDbObjectAs<DbLpInjectionRx>();
        DbData<StringContainer>& member = ExpectedTraceOf(*injection, format);
        layer_com_detail::StoreAndSend(*injection, member, layer_com_detail::FromClient<StringContainer>(trace));
    });
}

bool ComLopInjectionRx::OwnBound(DbLpInjectionRx& injection, const std::string& member, bool maximum,
                                 VARIANT* value) {
    const std::uint8_t format = injection.Get(LayerHandle<RowData<kLopExpectedFormatRow>>{kLopExpectedFormatRow}).GetValue();
    return PresentTraceBound(format, member, "ExpectedTrace16", "ExpectedTrace64", maximum, value);
}

}  // namespace quor::transport
