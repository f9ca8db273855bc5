/*
 * Refreshes the record from its owner, then looks up the alarm or error container by type.
 */
#include "instruments/transport/layers/sonet_sdh/section/db_ms_statistic_rx.h"

namespace {
constexpr const char* kSource = "DbMsStatisticRx";
}  // namespace

DbData<AlarmContainer>& DbMsStatisticRx::GetAlarm(std::uint32_t type) {
    RequestUpdateFromOwner();
    // Bits above the low byte are dropped before the lookup: 0x101 becomes key 1, which is
    // AlarmRdi.
    return Members().Keyed<DbData<AlarmContainer>>(LayerMap::Alarm, static_cast<int>(type & 0xFF), kSource);
}

DbData<ErrorContainer>& DbMsStatisticRx::GetError(std::uint32_t type) {
    RequestUpdateFromOwner();
    return Members().Keyed<DbData<ErrorContainer>>(LayerMap::Error, static_cast<int>(type & 0xFF), kSource);
}
