/*
 * Passes the APS switching mode through the shared member helpers, so both calls work on the one
 * described member.
 */
#include "instruments/transport/layers/sonet_sdh/section/db_ms_oh_injection_rx.h"

#include "instruments/transport/database/db_member_access.h"

std::uint8_t DbMsOhInjectionRx::GetApsSwitchingMode() { return ReadMember(*this, ApsSwitchingMode()); }
void DbMsOhInjectionRx::SetApsSwitchingMode(std::uint8_t mode) { WriteMember(*this, ApsSwitchingMode(), mode); }
