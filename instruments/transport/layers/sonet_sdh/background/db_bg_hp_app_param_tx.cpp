/*
 * Keeps two scalar parameters in a compile-time row table and the foreground timeslot list as a
 * separate member. Scalars go through Write and Read with a handle looked up by name, the list
 * through WriteMember and ReadMember.
 */
#include "instruments/transport/layers/sonet_sdh/background/db_bg_hp_app_param_tx.h"

namespace bg_hp_rows {

// Kept is what exempts the timeslot count from the base class's reset.
constexpr LayerMember kRows[] = {
    Kept(Plain<std::uint32_t>("MaximumTimeslot")),  // the test tree's, from the line
    Plain<bool>("NextGenStatus"),
};
static_assert(CheckLayerMembers(kRows));
constexpr auto kMaximumTimeslot = LayerMemberOf<DbData<std::uint32_t>>(kRows, "MaximumTimeslot");
constexpr auto kNextGenStatus = LayerMemberOf<DbData<bool>>(kRows, "NextGenStatus");

}  // namespace bg_hp_rows

DbBgHpAppParamTx::DbBgHpAppParamTx(const DbObjectIdentifier& identifier) : LayerAppParam(bg_hp_rows::kRows, identifier) {
    // The list has no row in the table, so it must be registered here to belong to the object.
    AddOwnMember(foreground_);
}

void DbBgHpAppParamTx::SetMaximumTimeslot(unsigned int count) { Write(bg_hp_rows::kMaximumTimeslot, count); }
void DbBgHpAppParamTx::SetForegroundTimeslotsNumber(const Timeslots& timeslots) {
    WriteMember(*this, foreground_, timeslots);
}
void DbBgHpAppParamTx::SetNextGenStatus(bool next_gen) { Write(bg_hp_rows::kNextGenStatus, next_gen); }

unsigned int DbBgHpAppParamTx::GetMaximumTimeslot() { return Read(bg_hp_rows::kMaximumTimeslot); }
DbData<DbBgHpAppParamTx::Timeslots>& DbBgHpAppParamTx::GetForegroundTimeslotsNumber() {
    ReadMember(*this, foreground_);
    return foreground_;
}
bool DbBgHpAppParamTx::GetNextGenStatus() { return Read(bg_hp_rows::kNextGenStatus); }

void DbBgHpAppParamTx::SetDefaults() {
    // The base class resets only the table's rows, so the list is emptied here.
    foreground_.SetValue(Timeslots());
    LayerAppParam::SetDefaults();
}
