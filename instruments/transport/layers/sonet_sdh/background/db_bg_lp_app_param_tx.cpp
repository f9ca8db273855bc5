/*
 * Stores three byte-sized timeslot numbers entirely in a compile-time row table. Each accessor
 * passes a typed handle to the base class's Write or Read.
 */
#include "instruments/transport/layers/sonet_sdh/background/db_bg_lp_app_param_tx.h"

namespace bg_lp_rows {

// The second argument is the value used at first and on reset. With every member in the table, the
// class needs no SetDefaults of its own.
constexpr LayerMember kRows[] = {
    Plain<std::uint8_t>("ForegroundTug3TimeslotNumber", 1),
    Plain<std::uint8_t>("ForegroundTug2TimeslotNumber", 1),
    Plain<std::uint8_t>("ForegroundTuTimeslotNumber", 1),
};
static_assert(CheckLayerMembers(kRows));
// Handles are found by name at compile time, so a renamed row must be renamed here too, and the
// type given must match the row's.
constexpr auto kTug3 = LayerMemberOf<DbData<std::uint8_t>>(kRows, "ForegroundTug3TimeslotNumber");
constexpr auto kTug2 = LayerMemberOf<DbData<std::uint8_t>>(kRows, "ForegroundTug2TimeslotNumber");
constexpr auto kTu = LayerMemberOf<DbData<std::uint8_t>>(kRows, "ForegroundTuTimeslotNumber");

}  // namespace bg_lp_rows

DbBgLpAppParamTx::DbBgLpAppParamTx(const DbObjectIdentifier& identifier) : LayerAppParam(bg_lp_rows::kRows, identifier) {}

void DbBgLpAppParamTx::SetForegroundTug3TimeslotNumber(std::uint8_t number) { Write(bg_lp_rows::kTug3, number); }
void DbBgLpAppParamTx::SetForegroundTug2TimeslotNumber(std::uint8_t number) { Write(bg_lp_rows::kTug2, number); }
void DbBgLpAppParamTx::SetForegroundTuTimeslotNumber(std::uint8_t number) { Write(bg_lp_rows::kTu, number); }
std::uint8_t DbBgLpAppParamTx::GetForegroundTug3TimeslotNumber() { return Read(bg_lp_rows::kTug3); }
std::uint8_t DbBgLpAppParamTx::GetForegroundTug2TimeslotNumber() { return Read(bg_lp_rows::kTug2); }
std::uint8_t DbBgLpAppParamTx::GetForegroundTuTimeslotNumber() { return Read(bg_lp_rows::kTu); }
