/*
 * Turns a client's overhead writes for one timeslot into calls on its DbMsOhInjection, each inside
 * Frame under the interface's id. The S1 and APS setters go through OnFirstTimeslot, while single
 * bytes and the reset reach the record directly. Values are narrowed here and checked against
 * their valid sets by the record.
 */
#include "instruments/transport/layers/sonet_sdh/section/com_multiplex_section_oh_injection.h"

namespace quor::transport {

namespace {

// Keeps the low eight bits, so a wide value wraps instead of being refused here: 0x1F3 becomes
// 0xF3 and -1 becomes 255. The record validates the wrapped value.
std::uint8_t Low(LONG value) { return static_cast<std::uint8_t>(value); }

}  // namespace

template <class Write>
HRESULT ComMultiplexSectionOhInjection::OnFirstTimeslot(Write write) {
    return Frame(IMultiplexSectionOhInjection::iid, [&]() -> HRESULT {
        DbMsOhInjection* record = RequireDbObjectAs<DbMsOhInjection>();
        // S_FALSE is a success code, so SUCCEEDED cannot tell a skipped write from a stored one; a
        // caller must compare with S_OK.
        if (!IsFirstTimeslotRecord(*record)) return S_FALSE;
        write(*record);
        return S_OK;
    });
}

HRESULT ComMultiplexSectionOhInjection::put_SynchStatusMessage(ESynchStatusMessage value) {
    return OnFirstTimeslot([&](DbMsOhInjection& record) { record.SetSynchStatusMessage(Low(value)); });
}

HRESULT ComMultiplexSectionOhInjection::SetOhByte(EMultiplexSectionOhByte ohByte, LONG value) {
    return Frame(IMultiplexSectionOhInjection::iid,
                 [&] { RequireDbObjectAs<DbMsOhInjection>()->SetOhByte(Low(ohByte), Low(value)); });
}

HRESULT ComMultiplexSectionOhInjection::SetLinearAps(EApsLinearRequest request, EApsLinearChannelId channel,
                                                     EApsLinearChannelId protectedChannel,
                                                     EApsLinearArchitecture architecture,
                                                     EApsLinearOperationMode operationMode) {
    // The arguments follow the order of the record's linear field list. Once narrowed all five are
    // plain bytes, so a swap would still compile.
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
