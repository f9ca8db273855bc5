/*
 * Maps a communication type to a new channel object and, separately, to its trace line; both
 * switches cover the same three types and answer null for the rest, so a type added to one needs
 * its case in the other.
 */
#include "remote/executive/kv_channel_factory.h"

#include "remote/exchange/kv_comm_ni_gpib.h"
#include "remote/exchange/kv_comm_rs232.h"
#include "remote/executive/kv_comm_activex.h"

namespace quor::remote {

std::unique_ptr<CKv4882CommExch> CreateChannel(LINDRELLib::ECommType type, CKvMain* main) {
    switch (type) {
        case LINDRELLib::COMM_GPIB: return std::make_unique<CKvCommNiGpib>();
        case LINDRELLib::COMM_RS232: return std::make_unique<CKvCommRs232>();
        case LINDRELLib::COMM_ACTIVEX: return std::make_unique<CKvCommActiveX>(main);
        // Initialize turns this null into E_NOINTERFACE.
        default: return nullptr;
    }
}

const char* ChannelTrace(LINDRELLib::ECommType type) {
    switch (type) {
        case LINDRELLib::COMM_GPIB: return "Kv4882MsgExch:: using GPIB communication.";
        case LINDRELLib::COMM_RS232: return "Kv4882MsgExch:: using Rs232 communication.";
        case LINDRELLib::COMM_ACTIVEX: return "Kv4882MsgExch:: using ActiveX communication.";
        default: return nullptr;
    }
}

}  // namespace quor::remote
