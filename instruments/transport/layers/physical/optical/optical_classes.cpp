// The optical connector's classes, made here once, their enumerations in
// the server's type library, and what the injection and the receiver write
// beyond the kit's rows.
#include "instruments/transport/layers/physical/optical/com_optical_connector.h"

namespace quor::transport {

HRESULT ComOpticalConnectorInjection::GetAvailableAlarmTypes(IAlarmTypeList** types) {
    return Frame(IOpticalConnectorInjection::iid, [&] {
        return GetAvailable<ComAlarmTypeList>(RequireDbObjectAs<DbOpConnInjection>(), &DbBaseInjection::AlarmType,
                                              types);
    });
}

template <class Member, class Out>
HRESULT ComOpticalConnectorInjection::Read(Member& (DbBaseInjection::*member)(), Out* out) {
    return Frame(IOpticalConnectorInjection::iid, [&] {
        DbOpConnInjection* record = Require(out);
        DbObjectKey key(record);
        if (!record->IsOwner()) record->RequestUpdateFromOwner();
        layer_com_detail::ToClient((record->*member)().GetValue(), 0xFFFFFFFF, out);
    });
}

// An enumeration keeps its low byte; validated, stored and sent.
template <class Member, class In>
HRESULT ComOpticalConnectorInjection::Write(Member& (DbBaseInjection::*member)(), In value) {
    return Frame(IOpticalConnectorInjection::iid, [&] {
        DbOpConnInjection* record = RequireDbObjectAs<DbOpConnInjection>();
        using Value = std::remove_cvref_t<decltype((record->*member)().GetValue())>;
        layer_com_detail::StoreAndSend(*record, (record->*member)(), layer_com_detail::FromClient<Value>(value));
    });
}

HRESULT ComOpticalConnectorInjection::get_AlarmType(EOpticalConnAlarmTypeRx* type) {
    return Read(&DbBaseInjection::AlarmType, type);
}
HRESULT ComOpticalConnectorInjection::put_AlarmType(EOpticalConnAlarmTypeRx type) {
    return Write(&DbBaseInjection::AlarmType, type);
}
HRESULT ComOpticalConnectorInjection::get_AlarmGenerationStatus(VARIANT_BOOL* on) {
    return Read(&DbBaseInjection::AlarmGenerationStatus, on);
}
HRESULT ComOpticalConnectorInjection::put_AlarmGenerationStatus(VARIANT_BOOL on) {
    return Write(&DbBaseInjection::AlarmGenerationStatus, on);
}

bool ComOpticalConnectorStatisticRx::OwnBound(DbOpConnStatisticRx& record, const std::string& member, bool maximum,
                                              VARIANT* value) {
    if (member == "PowerLevel") {
        const auto& power = record.Get(LayerMemberOf<DbDataValidRange<double>>(DbOpConnStatisticRx::kMembers, "PowerLevel"));
        value->vt = VT_R8;
        value->dblVal = maximum ? power.GetMaximum() : power.GetMinimum();
        return true;
    }
    for (const WideRange& rate : kOpConnStatisticRxWide) {
        if (member != rate.name || member == "FrequencyOffset") continue;
        value->vt = VT_CY;
        value->cyVal.int64 = maximum ? rate.maximum : rate.minimum;
        return true;
    }
    return false;
}

}  // namespace quor::transport

using namespace quor::transport;
QUOR_LAYER_CLASS(ComOpticalConnectorConfigurationTx)
QUOR_LAYER_CLASS(ComOpticalConnectorInjection)
QUOR_LAYER_CLASS(ComOpticalConnectorStatisticTx)
QUOR_LAYER_CLASS(ComOpticalConnectorStatisticRx)
const quor::transport::PirrowTypeLibraryPart kOpticalConnectorEnumerations{
    LayerEnums<ELaserWavelength, EOpticalConnAlarmTypeRx>::Add};
