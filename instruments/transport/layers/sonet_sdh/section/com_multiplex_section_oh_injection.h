#pragma once
// The multiplex section overhead of one timeslot for a client, over one
// DbMsOhInjection: its 18 bytes, whose bounds are 64-bit integers, the
// lists of valid field values on every timeslot, and the S1, SS-bit and
// APS fields on timeslot 1 alone: elsewhere those answer S_FALSE and touch
// nothing. The ring view of a field reads the member the linear view does.
#include "instruments/transport/layers/sonet_sdh/section/com_section_overhead.h"
#include "instruments/transport/layers/sonet_sdh/section/db_ms_oh_injection.h"
#include "instruments/transport/layers/sonet_sdh/section/section_interfaces.h"

namespace quor::transport {

class ComMultiplexSectionOhInjection
    : public ComSectionOverhead<ComMultiplexSectionOhInjection, CLSID_ComMultiplexSectionOhInjection,
                                IMultiplexSectionOhInjection, DbMsOhInjection, EMultiplexSectionOhByte, VT_I8> {
public:
    HRESULT get_SynchStatusMessage(ESynchStatusMessage* value) override;
    // The low nibble of Z1S1 follows.
    HRESULT put_SynchStatusMessage(ESynchStatusMessage value) override;
    HRESULT get_SsBits(ESsBits* value) override;
    HRESULT put_SsBits(ESsBits value) override;
    HRESULT get_ApsSwitchingMode(EApsSwitchingMode* value) override;
    HRESULT get_ApsLinearRequest(EApsLinearRequest* value) override;
    HRESULT get_ApsRingRequest(EApsRingRequest* value) override;
    HRESULT get_ApsChannel(EApsLinearChannelId* value) override;
    HRESULT get_ApsDestinationNodeId(EApsRingNodeId* value) override;
    HRESULT get_ApsProtectedChannel(EApsLinearChannelId* value) override;
    HRESULT get_ApsSourceNodeId(EApsRingNodeId* value) override;
    HRESULT get_ApsArchitecture(EApsLinearArchitecture* value) override;
    HRESULT get_ApsBridgeRequest(EApsRingBridgeRequest* value) override;
    HRESULT get_ApsLinearOperationMode(EApsLinearOperationMode* value) override;
    HRESULT get_ApsRingOperationMode(EApsRingOperationMode* value) override;
    HRESULT GetAvailableSynchStatusMessages(ISynchStatusMessageList** list) override;
    HRESULT GetAvailableSsBits(ISsBitsList** list) override;
    HRESULT GetAvailableApsSwitchingModes(IApsSwitchingModeList** list) override;
    HRESULT GetAvailableApsLinearRequests(IApsRequestList** list) override;
    HRESULT GetAvailableApsRingRequests(IApsRequestList** list) override;
    HRESULT GetAvailableApsChannels(IApsChannelList** list) override;
    HRESULT GetAvailableApsDestinationNodeIds(IApsNodeIdList** list) override;
    HRESULT GetAvailableApsProtectedChannels(IApsChannelList** list) override;
    HRESULT GetAvailableApsSourceNodeIds(IApsNodeIdList** list) override;
    HRESULT GetAvailableApsArchitectures(IApsArchitectureList** list) override;
    HRESULT GetAvailableApsBridgeRequests(IApsBridgeRequestList** list) override;
    HRESULT GetAvailableApsLinearOperationModes(IApsOperationModeList** list) override;
    HRESULT GetAvailableApsRingOperationModes(IApsOperationModeList** list) override;
    // Each argument's low byte; K1 and K2 sent once.
    HRESULT SetLinearAps(EApsLinearRequest request, EApsLinearChannelId channel, EApsLinearChannelId protectedChannel,
                         EApsLinearArchitecture architecture, EApsLinearOperationMode operationMode) override;
    HRESULT SetRingAps(EApsRingRequest request, EApsRingNodeId destinationNode, EApsRingNodeId sourceNode,
                       EApsRingBridgeRequest bridgeRequest, EApsRingOperationMode operationMode) override;
    // Every byte 0, sent; the fields stay.
    HRESULT RestoreDefaultOhBytes() override;

private:
    template <class Out>
    HRESULT GetField(LayerHandle<ms_oh::Field> field, Out* out);
    template <class Write>
    HRESULT OnFirstTimeslot(Write write);
    template <class List>
    HRESULT Available(LayerHandle<ms_oh::Field> field, typename List::interface_type** list);
};

}  // namespace quor::transport
