/*
 * Copies received multiplex section overhead to a client, holding the record's database key during
 * each read. Raw bytes come from GetOhByte on every timeslot. The field getters name a field and
 * leave the rest to Decoded, which picks the timeslot and casts the number to the getter's own
 * enum.
 */
#include "instruments/transport/layers/sonet_sdh/section/com_multiplex_section_oh_statistic_rx.h"

#include "instruments/transport/layers/sonet_sdh/section/section_timeslots.h"

namespace quor::transport {

HRESULT ComMultiplexSectionOhStatisticRx::GetOhByte(EMultiplexSectionOhByte ohByte, LONG* value) {
    return Frame(IMultiplexSectionOhStatisticRx::iid, [&] {
        DbMsOhStatisticRx* record = RequireDbObjectAs<DbMsOhStatisticRx>();
        // Checked before the key is taken, so a null pointer never causes a read.
        if (!value) ComInstrumentErrorInfo::Throw(E_POINTER);
        DbObjectKey key(record);
        *value = record->GetOhByte(static_cast<std::uint32_t>(ohByte));
    });
}

// Read under the database key, so that the byte is not half applied.
template <class Out>
HRESULT ComMultiplexSectionOhStatisticRx::Decoded(const char* field, Out* out) {
    // The lambda names its return type because it yields S_FALSE or S_OK itself.
    return Frame(IMultiplexSectionOhStatisticRx::iid, [&]() -> HRESULT {
        DbMsOhStatisticRx* record = RequireDbObjectAs<DbMsOhStatisticRx>();
        if (!out) ComInstrumentErrorInfo::Throw(E_POINTER);
        // The pointer check comes first, so a null pointer on another timeslot gives E_POINTER,
        // not S_FALSE. The key is taken only when there is something to read.
        if (!IsFirstTimeslot(*record)) return S_FALSE;
        DbObjectKey key(record);
        *out = static_cast<Out>(record->GetField(field));
        return S_OK;
    });
}

HRESULT ComMultiplexSectionOhStatisticRx::get_SynchStatusMessage(ESynchStatusMessage* value) {
    return Decoded("SynchStatusMessage", value);
}
HRESULT ComMultiplexSectionOhStatisticRx::get_SsBits(ESsBits* value) { return Decoded("SsBits", value); }
HRESULT ComMultiplexSectionOhStatisticRx::get_ApsLinearRequest(EApsLinearRequest* value) {
    return Decoded("ApsRequest", value);
}
// Reads the same field as the linear getter and differs only in the enum. Neither looks at the
// switching mode, so the caller must know which view applies to the number.
HRESULT ComMultiplexSectionOhStatisticRx::get_ApsRingRequest(EApsRingRequest* value) {
    return Decoded("ApsRequest", value);
}
HRESULT ComMultiplexSectionOhStatisticRx::get_ApsChannel(EApsLinearChannelId* value) {
    return Decoded("ApsChannel", value);
}
// The ring counterpart of get_ApsChannel, asked for under a field name of its own.
HRESULT ComMultiplexSectionOhStatisticRx::get_ApsDestinationNodeId(EApsRingNodeId* value) {
    return Decoded("ApsDestinationNodeId", value);
}
HRESULT ComMultiplexSectionOhStatisticRx::get_ApsProtectedChannel(EApsLinearChannelId* value) {
    return Decoded("ApsProtectedChannel", value);
}
HRESULT ComMultiplexSectionOhStatisticRx::get_ApsSourceNodeId(EApsRingNodeId* value) {
    return Decoded("ApsSourceNodeId", value);
}
HRESULT ComMultiplexSectionOhStatisticRx::get_ApsArchitecture(EApsLinearArchitecture* value) {
    return Decoded("ApsArchitecture", value);
}
HRESULT ComMultiplexSectionOhStatisticRx::get_ApsBridgeRequest(EApsRingBridgeRequest* value) {
    return Decoded("ApsBridgeRequest", value);
}
HRESULT ComMultiplexSectionOhStatisticRx::get_ApsLinearOperationMode(EApsLinearOperationMode* value) {
    return Decoded("ApsOperationMode", value);
}
// As with the request, one field serves the linear and the ring getter.
HRESULT ComMultiplexSectionOhStatisticRx::get_ApsRingOperationMode(EApsRingOperationMode* value) {
    return Decoded("ApsOperationMode", value);
}

}  // namespace quor::transport
