#pragma once
// The channel of a communication type: GPIB, RS-232 or the COM channel of
// the main object. Other types have none.
#include <memory>

#include "remote/exchange/kv4882_comm_exch.h"
#include "remote/settings/settings_interfaces.h"

namespace quor::remote {

class CKvMain;

// Null for a type without a channel.
std::unique_ptr<CKv4882CommExch> CreateChannel(LINDRELLib::ECommType type, CKvMain* main);
// The trace line that names the channel, or null.
const char* ChannelTrace(LINDRELLib::ECommType type);

}  // namespace quor::remote
