#include "instruments/transport/layers/sonet_sdh/section/com_regenerator_section_oh_injection.h"

#include "instruments/transport/layers/sonet_sdh/section/db_rs_oh_injection.h"

namespace quor::transport {

HRESULT ComRegeneratorSectionOhInjection::ByteBound(BSTR memberId, VARIANT* value, bool maximum) {
    bool own = false;
    const HRESULT framed = Frame(IBaseObject::iid, [&] {
        DbRsOhInjection* record = RequireDbObjectAs<DbRsOhInjection>();
        if (!value) ComInstrumentErrorInfo::Throw(E_POINTER);
        DbObjectKey key(record);
        const auto* byte = dynamic_cast<DbDataValidRange<std::uint8_t>*>(
            record->FindMember(DbDataIdentifier(WideToAnsi(quor::com::bstr_view(memberId)))));
        own = byte != nullptr;
        if (!own) return;
        value->vt = VT_I2;
        value->iVal = static_cast<SHORT>(maximum ? byte->GetMaximum() : byte->GetMinimum());
    });
    if (FAILED(framed) || own) return framed;
    return maximum ? ComBaseObject::GetMemberMaxValue(memberId, value)
                   : ComBaseObject::GetMemberMinValue(memberId, value);
}

HRESULT ComRegeneratorSectionOhInjection::GetMemberMinValue(BSTR memberId, VARIANT* value) {
    return ByteBound(memberId, value, false);
}

HRESULT ComRegeneratorSectionOhInjection::GetMemberMaxValue(BSTR memberId, VARIANT* value) {
    return ByteBound(memberId, value, true);
}

HRESULT ComRegeneratorSectionOhInjection::GetOhByte(ERegeneratorSectionOhByte key, LONG* value) {
    return Frame(IRegeneratorSectionOhInjection::iid, [&] {
        DbRsOhInjection* record = RequireDbObjectAs<DbRsOhInjection>();
        if (!value) ComInstrumentErrorInfo::Throw(E_POINTER);
        DbObjectKey hold(record);
        *value = record->GetOhByte(static_cast<std::uint8_t>(key));
    });
}

HRESULT ComRegeneratorSectionOhInjection::SetOhByte(ERegeneratorSectionOhByte key, LONG value) {
    return Frame(IRegeneratorSectionOhInjection::iid, [&] {
        RequireDbObjectAs<DbRsOhInjection>()->SetOhByte(static_cast<std::uint8_t>(key),
                                                        static_cast<std::uint8_t>(value));
    });
}

HRESULT ComRegeneratorSectionOhInjection::RestoreDefaultOhBytes() {
    return Frame(IRegeneratorSectionOhInjection::iid,
                 [&] { RequireDbObjectAs<DbRsOhInjection>()->RestoreDefaultOhBytes(); });
}

}  // namespace quor::transport
