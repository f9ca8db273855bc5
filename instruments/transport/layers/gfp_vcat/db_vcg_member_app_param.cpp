/*
 * Binds the record's members to one compile-time row table. The constructor passes the rows to
 * LayerAppParam, and each accessor reads or writes through a typed handle looked up in the same
 * table by name.
 */
#include "instruments/transport/layers/gfp_vcat/db_vcg_member_app_param.h"

namespace vcg_member_rows {

// Only a restored configuration or the module changes the number; the test
// tree writes the other two when it places the member.
constexpr LayerMember kRows[] = {
    Kept(Plain<std::uint32_t>("VcgNumber")),
    Kept(Plain<std::uint32_t>("VcgMemberType")),
    Kept(Text("HopTestAppId", "")),
};
// Stops the build when CheckLayerMembers rejects the table, before a handle is used.
static_assert(CheckLayerMembers(kRows));
// The name and the type given here must agree with the row: both numbers are 32 bits wide, the
// application name is a StringContainer.
constexpr auto kVcgNumber = LayerMemberOf<DbData<std::uint32_t>>(kRows, "VcgNumber");
constexpr auto kVcgMemberType = LayerMemberOf<DbData<std::uint32_t>>(kRows, "VcgMemberType");
constexpr auto kHopTestAppId = LayerMemberOf<DbData<StringContainer>>(kRows, "HopTestAppId");

}  // namespace vcg_member_rows

DbVcgMemberAppParam::DbVcgMemberAppParam(const DbObjectIdentifier& identifier) : LayerAppParam(vcg_member_rows::kRows, identifier) {}

bool DbVcgMemberAppParam::SetVcgMemberType(std::uint32_t type) { return Write(vcg_member_rows::kVcgMemberType, type); }
// Unlike SetVcgMemberType, this drops the result of Write, so the caller gets no word on whether
// the name was sent.
void DbVcgMemberAppParam::SetHopTestAppId(const std::string& name) { Write(vcg_member_rows::kHopTestAppId, StringContainer(name)); }
std::uint32_t DbVcgMemberAppParam::GetVcgNumber() { return Read(vcg_member_rows::kVcgNumber); }
std::uint32_t DbVcgMemberAppParam::GetVcgMemberType() { return Read(vcg_member_rows::kVcgMemberType); }
std::string DbVcgMemberAppParam::GetHopTestAppId() { return Read(vcg_member_rows::kHopTestAppId).GetText(); }
