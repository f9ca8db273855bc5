#include "instruments/transport/layers/sonet_sdh/section/com_multiplex_section_oh_injection.h"

#include "instruments/transport/framework/com/get_available.h"
#include "instruments/transport/layers/sonet_sdh/section/section_timeslots.h"

namespace quor::transport {

namespace {

std::uint8_t Low(LONG value) { return static_cast<std::uint8_t>(value); }

}  // namespace

template <class Out>
HRESULT ComMultiplexSectionOhInjection::GetField(LayerHandle<ms_oh::Field> field, Out* out) {
    return Frame(IMultiplexSectionOhInjection::iid, [&]() -> HRESULT {
        DbMsOhInjection* record = RequireDbObjectAs<DbMsOhInjection>();
        if (!out) ComInstrumentErrorInfo::Throw(E_POINTER);
        if (!IsFirstTimeslot(*record)) return S_FALSE;
        DbObjectKey key(record);
        *out = static_cast<Out>(record->Get(field).GetValue());
        return S_OK;
    });
}

template <class Write>
HRESULT ComMultiplexSectionOhInjection::OnFirstTimeslot(Write write) {
    return Frame(IMultiplexSectionOhInjection::iid, [&]() -> HRESULT {
        DbMsOhInjection* record = RequireDbObjectAs<DbMsOhInjection>();
        if (!IsFirstTimeslot(*record)) return S_FALSE;
        write(*record);
        return S_OK;
    });
}

template <class List>
HRESULT ComMultiplexSectionOhInjection::Available(LayerHandle<ms_oh::Field> field,
                                                  typename List::interface_type** list) {
    return Frame(IMultiplexSectionOhInjection::iid,
                 [&] { return GetAvailable<List>(RequireDbObjectAs<DbMsOhInjection>(), field, list); });
}

HRESULT ComMultiplexSectionOhInjection::get_SynchStatusMessage(ESynchStatusMessage* value) {
    return GetField(ms_oh::kSynchStatusMessage, value);
}
HRESULT ComMultiplexSectionOhInjection::put_SynchStatusMessage(ESynchStatusMessage value) {
    return OnFirstTimeslot([&](DbMsOhInjection& record) { record.SetSynchStatusMessage(Low(value)); });
}
HRESULT ComMultiplexSectionOhInjection::get_SsBits(ESsBits* value) { return GetField(ms_oh::kSsBits, value); }
HRESULT ComMultiplexSectionOhInjection::put_SsBits(ESsBits value) {
    return OnFirstTimeslot([&](DbMsOhInjection& record) { record.SetSsBits(Low(value)); });
}
HRESULT ComMultiplexSectionOhInjection::get_ApsSwitchingMode(EApsSwitchingMode* value) {
    return GetField(ms_oh::kApsSwitchingMode, value);
}
HRESULT ComMultiplexSectionOhInjection::get_ApsLinearRequest(EApsLinearRequest* value) {
    return GetField(ms_oh::kApsRequest, value);
}
HRESULT ComMultiplexSectionOhInjection::get_ApsRingRequest(EApsRingRequest* value) {
    return GetField(ms_oh::kApsRequest, value);
}
HRESULT ComMultiplexSectionOhInjection::get_ApsChannel(EApsLinearChannelId* value) {
    return GetField(ms_oh::kApsChannel, value);
}
HRESULT ComMultiplexSectionOhInjection::get_ApsDestinationNodeId(EApsRingNodeId* value) {
    return GetField(ms_oh::kApsDestinationNodeId, value);
}
HRESULT ComMultiplexSectionOhInjection::get_ApsProtectedChannel(EApsLinearChannelId* value) {
    return GetField(ms_oh::kApsProtectedChannel, value);
}
HRESULT ComMultiplexSectionOhInjection::get_ApsSourceNodeId(EApsRingNodeId* value) {
    return GetField(ms_oh::kApsSourceNodeId, value);
}
HRESULT ComMultiplexSectionOhInjection::get_ApsArchitecture(EApsLinearArchitecture* value) {
    return GetField(ms_oh::kApsArchitecture, value);
}
HRESULT ComMultiplexSectionOhInjection::get_ApsBridgeRequest(EApsRingBridgeRequest* value) {
    return GetField(ms_oh::kApsBridgeRequest, value);
}
HRESULT ComMultiplexSectionOhInjection::get_ApsLinearOperationMode(EApsLinearOperationMode* value) {
    return GetField(ms_oh::kApsOperationMode, value);
}
HRESULT ComMultiplexSectionOhInjection::get_ApsRingOperationMode(EApsRingOperationMode* value) {
    return GetField(ms_oh::kApsOperationMode, value);
}

HRESULT ComMultiplexSectionOhInjection::GetAvailableSynchStatusMessages(ISynchStatusMessageList** list) {
    return Available<ComSynchStatusMessageList>(ms_oh::kSynchStatusMessage, list);
}
HRESULT ComMultiplexSectionOhInjection::GetAvailableSsBits(ISsBitsList** list) {
    return Available<ComSsBitsList>(ms_oh::kSsBits, list);
}
HRESULT ComMultiplexSectionOhInjection::GetAvailableApsSwitchingModes(IApsSwitchingModeList** list) {
    return Available<ComApsSwitchingModeList>(ms_oh::kApsSwitchingMode, list);
}
HRESULT ComMultiplexSectionOhInjection::GetAvailableApsLinearRequests(IApsRequestList** list) {
    return Available<ComApsRequestList>(ms_oh::kApsRequest, list);
}
HRESULT ComMultiplexSectionOhInjection::GetAvailableApsRingRequests(IApsRequestList** list) {
    return GetAvailableApsLinearRequests(list);
}
HRESULT ComMultiplexSectionOhInjection::GetAvailableApsChannels(IApsChannelList** list) {
    return Available<ComApsChannelList>(ms_oh::kApsChannel, list);
}
HRESULT ComMultiplexSectionOhInjection::GetAvailableApsDestinationNodeIds(IApsNodeIdList** list) {
    return Available<ComApsNodeIdList>(ms_oh::kApsDestinationNodeId, list);
}
HRESULT ComMultiplexSectionOhInjection::GetAvailableApsProtectedChannels(IApsChannelList** list) {
    return Available<ComApsChannelList>(ms_oh::kApsProtectedChannel, list);
}
HRESULT ComMultiplexSectionOhInjection::GetAvailableApsSourceNodeIds(IApsNodeIdList** list) {
    return Available<ComApsNodeIdList>(ms_oh::kApsSourceNodeId, list);
}
HRESULT ComMultiplexSectionOhInjection::GetAvailableApsArchitectures(IApsArchitectureList** list) {
    return Available<ComApsArchitectureList>(ms_oh::kApsArchitecture, list);
}
HRESULT ComMultiplexSectionOhInjection::GetAvailableApsBridgeRequests(IApsBridgeRequestList** list) {
    return Available<ComApsBridgeRequestList>(ms_oh::kApsBridgeRequest, list);
}
HRESULT ComMultiplexSectionOhInjection::GetAvailableApsLinearOperationModes(IApsOperationModeList** list) {
    return Available<ComApsOperationModeList>(ms_oh::kApsOperationMode, list);
}
HRESULT ComMultiplexSectionOhInjection::GetAvailableApsRingOperationModes(IApsOperationModeList** list) {
    return GetAvailableApsLinearOperationModes(list);
}

HRESULT ComMultiplexSectionOhInjection::SetLinearAps(EApsLinearRequest request, EApsLinearChannelId channel,
                                                     EApsLinearChannelId protectedChannel,
                                                     EApsLinearArchitecture architecture,
                                                     EApsLinearOperationMode operationMode) {
    return OnFirstTimeslot([&](DbMsOhInjection& record) {
        record.SetLinearAps(Low(request), Low(channel), Low(protectedChannel), Low(architecture), Low(operationMode));
    });
}

HRESULT ComMultiplexSectionOhInjection::SetRingAps(EApsRingRequest request, EApsRingNodeId destinationNode,
                                                   EApsRingNodeId sourceNode, EApsRingBridgeRequest bridgeRequest,
                                                   EApsRingOperationMode operationMode) {
    return OnFirstTimeslot([&](DbMsOhInjection& record) {
        record.SetRingAps(Low(request), Low(destinationNode), Low(sourceNode), Low(bridgeRequest), Low(operationMode));
    });
}

HRESULT ComMultiplexSectionOhInjection::RestoreDefaultOhBytes() {
    return Frame(IMultiplexSectionOhInjection::iid, [&] { RequireDbObjectAs<DbMsOhInjection>()->ResetOhBytes(); });
}

}  // namespace quor::transport
