#pragma once
// The multiplex section overhead of one timeslot for a client, over one
// DbMsOhInjection, which it owns: its 18 bytes, whose bounds are 64-bit
// integers, the lists of valid field values on every timeslot, and the S1,
// SS-bit and APS fields on timeslot 1 alone: elsewhere those answer S_FALSE
// and touch nothing. The ring view of a field is the linear one's member.
#include "instruments/transport/layers/common/layer_com.h"
#include "instruments/transport/layers/sonet_sdh/section/db_ms_oh_injection.h"
#include "instruments/transport/layers/sonet_sdh/section/section_interfaces.h"

namespace quor::transport {

class ComMultiplexSectionOhInjection
    : public LayerCom<ComMultiplexSectionOhInjection, CLSID_ComMultiplexSectionOhInjection,
                      IMultiplexSectionOhInjection, DbMsOhInjection, LayerComKind::Owner, VT_I8> {
public:
    QUOR_LAYER_METHODS(IMultiplexSectionOhInjection)
    // The low nibble of Z1S1 follows.
    HRESULT put_SynchStatusMessage(ESynchStatusMessage value) override;
    // Z1S1 carries S1 in its low nibble.
    HRESULT SetOhByte(EMultiplexSectionOhByte ohByte, LONG value) override;
    // Each argument's low byte; K1 and K2 sent once.
    HRESULT SetLinearAps(EApsLinearRequest request, EApsLinearChannelId channel, EApsLinearChannelId protectedChannel,
                         EApsLinearArchitecture architecture, EApsLinearOperationMode operationMode) override;
    HRESULT SetRingAps(EApsRingRequest request, EApsRingNodeId destinationNode, EApsRingNodeId sourceNode,
                       EApsRingBridgeRequest bridgeRequest, EApsRingOperationMode operationMode) override;
    // Every byte 0, sent; the fields stay.
    HRESULT RestoreDefaultOhBytes() override;

private:
    template <class Write>
    HRESULT OnFirstTimeslot(Write write);
};

}  // namespace quor::transport

QUOR_LAYER_CLASS_TYPES(quor::transport::ComMultiplexSectionOhInjection)
