/*
 * Keeps the receive group's delay settings in step with its membership. A manual reference is
 * stored with the identifier of that member's application, and when the referenced member leaves
 * or the table is cleared, the selection turns automatic. Synchronizing follows the path of an
 * apply: the event is sent here, and the controller then calls HandleSynchronize.
 */
#include "instruments/transport/layers/gfp_vcat/vcg/db_vcg_injection_rx.h"

#include "instruments/transport/database/db_member_access.h"
#include "instruments/transport/test_case/handler/apf_test_application.h"

namespace {

// The rows are looked up by name and type at compile time; the accessors below only pass the
// result to Get.
constexpr auto kLoaThreshold = LayerMemberOf<DbDataValidRange<std::uint32_t>>(kVcgInjectionRxMembers, "LoaThreshold");
constexpr auto kManual = LayerMemberOf<DbData<StringContainer>>(kVcgInjectionRxMembers, "ManualDiffDelayReferenceMember");
constexpr auto kManualId =
    LayerMemberOf<DbData<StringContainer>>(kVcgInjectionRxMembers, "ManualDiffDelayReferenceMemberTestAppId");
constexpr auto kAutomatic =
    LayerMemberOf<DbData<bool>>(kVcgInjectionRxMembers, "AutomaticDiffDelayReferenceMemberStatus");

}  // namespace

DbVcgInjectionRx::DbVcgInjectionRx(const DbObjectIdentifier& identifier)
    : DbVcgGroupInjection(kNames, kMembers, identifier) {
    DbVcgInjectionRx::SetDefaults();
}

DbDataValidRange<std::uint32_t>& DbVcgInjectionRx::LoaThreshold() const { return Get(kLoaThreshold); }
DbData<StringContainer>& DbVcgInjectionRx::ManualReference() const { return Get(kManual); }
DbData<StringContainer>& DbVcgInjectionRx::ManualReferenceTestAppId() const { return Get(kManualId); }
DbData<bool>& DbVcgInjectionRx::AutomaticReference() const { return Get(kAutomatic); }

std::uint32_t DbVcgInjectionRx::GetLoaThreshold() { return ReadMember(*this, LoaThreshold()); }
std::string DbVcgInjectionRx::GetManualDiffDelayReferenceMember() {
    return ReadMember(*this, ManualReference()).GetText();
}
bool DbVcgInjectionRx::GetAutomaticDiffDelayReferenceMemberStatus() { return ReadMember(*this, AutomaticReference()); }
void DbVcgInjectionRx::SetLoaThreshold(std::uint32_t threshold) { WriteMember(*this, LoaThreshold(), threshold); }
void DbVcgInjectionRx::SetAutomaticDiffDelayReferenceMemberStatus(bool automatic) {
    WriteMember(*this, AutomaticReference(), automatic);
}

void DbVcgInjectionRx::SetManualDiffDelayReferenceMember(const std::string& name) {
    DbObjectKey key(this);
    // Validated before either value is set, so a throw here leaves the name and the identifier as
    // a matching pair.
    ManualReference().Validate(StringContainer(name));
    ManualReference().SetValue(StringContainer(name));
    // A name that is not in the table is stored with an empty identifier.
    ManualReferenceTestAppId().SetValue(StringContainer(TestAppIdOf(name)));
    AutoUpdate();
}

std::string DbVcgInjectionRx::TestAppIdOf(const std::string& name) const {
    const auto& records = Table().Records();
    const auto found = records.find(name);
    return found == records.end() ? std::string() : found->second.MemberTestApp->GetIdentifier().GetName();
}

void DbVcgInjectionRx::SelectAutomatically() {
    AutomaticReference().SetValue(true);
    Update();
}

void DbVcgInjectionRx::RemoveMember(const std::string& name) {
    // The manual reference may name a non-member, so removing an unknown name has to stop here, or
    // it could match below and switch the selection.
    if (!Table().Has(name)) return;
    DbVcgGroupInjection::RemoveMember(name);
    // Only the switch changes; the manual name and its identifier keep their values.
    if (ManualReference().GetValue().GetText() == name) SelectAutomatically();
}

void DbVcgInjectionRx::ClearMembers() {
    DbVcgGroupInjection::ClearMembers();
    // Done without a look at the manual reference, so an update goes out even if the table was
    // already empty.
    SelectAutomatically();
}

bool DbVcgInjectionRx::SynchronizeExpectedWithAcceptedSequenceIndicators() {
    if (Table().Empty()) return false;
    SendOwnEvent("SynchronizeExpectedWithAcceptedSequenceIndicators");
    return true;
}

void DbVcgInjectionRx::HandleSynchronize() {
    if (GetGroup()) Table().Synchronize(*GetGroup());
    // Replaces the result of an earlier failed apply: a stored false becomes true, also when no
    // group is set.
    InvalidSqStatus().SetValue(true);
}
