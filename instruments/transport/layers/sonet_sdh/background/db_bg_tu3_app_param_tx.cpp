/*
 * Keeps the one parameter as a row of a member table that is checked while compiling; the setter
 * and getter reach the row through a typed handle looked up by its name, so both spellings must
 * agree.
 */
#include "instruments/transport/layers/sonet_sdh/background/db_bg_tu3_app_param_tx.h"

namespace bg_tu3_rows {

constexpr LayerMember kRows[] = {Plain<std::uint8_t>("ForegroundTug3TimeslotNumber", 1)};
static_assert(CheckLayerMembers(kRows));
constexpr auto kTug3 = LayerMemberOf<DbData<std::uint8_t>>(kRows, "ForegroundTug3TimeslotNumber");

}  // namespace bg_tu3_rows

DbBgTu3AppParamTx::DbBgTu3AppParamTx(const DbObjectIdentifier& identifier) : LayerAppParam(bg_tu3_rows::kRows, identifier) {}

void DbBgTu3AppParamTx::SetForegroundTug3TimeslotNumber(std::uint8_t number) { Write(bg_tu3_rows::kTug3, number); }
std::uint8_t DbBgTu3AppParamTx::GetForegroundTug3TimeslotNumber() { return Read(bg_tu3_rows::kTug3); }
