/*
 * Fills a member's injection record with its starting values and passes reads and writes of its
 * sequence indicators to the shared member access functions.
 */
#include "instruments/transport/layers/gfp_vcat/vcg_member/db_vcg_member_sequence.h"

#include "instruments/transport/database/db_member_access.h"

DbVcgMemberSequence::DbVcgMemberSequence(std::span<const LayerMember> rows, const DbObjectIdentifier& identifier)
    : LayerRecord(rows, identifier, true, true) {
    DbVcgMemberSequence::SetDefaults();
}

void DbVcgMemberSequence::SetDefaults() {
    DbBaseInjection::SetDefaults();
    ResetDescribed();
    // Set last, so that alarm type 0 stands whatever the two resets above leave in it.
    AlarmType().SetValue(0);
}

std::uint32_t DbVcgMemberSequence::GetSequenceIndicator() { return ReadMember(*this, Sequence()); }
std::uint32_t DbVcgMemberSequence::GetAppliedSequenceIndicator() { return ReadMember(*this, Applied()); }
bool DbVcgMemberSequence::GetValidSqStatus() { return ReadMember(*this, Valid()); }
void DbVcgMemberSequence::SetSequenceIndicator(std::uint32_t value) { WriteMember(*this, Sequence(), value); }
