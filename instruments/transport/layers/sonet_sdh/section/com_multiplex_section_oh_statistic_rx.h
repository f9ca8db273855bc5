#pragma once
// The multiplex section overhead one timeslot receives, for a client, over
// one DbMsOhStatisticRx: its 18 bytes on every timeslot, and the S1, SS-bit
// and APS fields decoded from them on timeslot 1 alone (elsewhere S_FALSE,
// the out value untouched). The ring view of a field reads the bits the
// linear view does.
#include "instruments/transport/framework/com/com_base_object.h"
#include "instruments/transport/framework/com/com_record_bounds.h"
#include "instruments/transport/layers/sonet_sdh/section/db_ms_oh_statistic_rx.h"
#include "instruments/transport/layers/sonet_sdh/section/section_interfaces.h"

namespace quor::transport {

class ComMultiplexSectionOhStatisticRx
    : public ComRecordBounds<ComBaseObject<ComMultiplexSectionOhStatisticRx, CLSID_ComMultiplexSectionOhStatisticRx,
                                           IMultiplexSectionOhStatisticRx>,
                             DbMsOhStatisticRx> {
public:
    // The index's low byte; "Invalid value" above 17.
    HRESULT GetOhByte(EMultiplexSectionOhByte ohByte, LONG* value) override;
    HRESULT get_SynchStatusMessage(ESynchStatusMessage* value) override;
    HRESULT get_SsBits(ESsBits* value) override;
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

private:
    template <class Out>
    HRESULT Decoded(const char* field, Out* out);
};

}  // namespace quor::transport
