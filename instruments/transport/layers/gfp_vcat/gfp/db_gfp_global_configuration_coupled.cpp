/*
 * Copies the payload identifier and extension header mode from the twin record of the other
 * direction, and translates the stored identifier into its G.7041 code through a table.
 */
#include "instruments/transport/layers/gfp_vcat/gfp/db_gfp_global_configuration_coupled.h"

namespace {

// G.7041's codes of the identifiers 0 to 10; 0x07 has no identifier.
constexpr std::uint8_t kUpiCodes[] = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x08, 0x09, 0x0A, 0x0B, 0x0C};

}  // namespace

DbGfpGlobalConfigurationCoupled::DbGfpGlobalConfigurationCoupled(const DbObjectIdentifier& identifier)
    : LayerRecord(kMembers, identifier, false) {
    DbGfpGlobalConfigurationCoupled::SetDefaults();
}

void DbGfpGlobalConfigurationCoupled::SyncFromCoupled(DbCoupledObject& coupled) {
    CopyFromTwin(*this, coupled, LayerMemberOf<Setting>(kMembers, "CdfUpi"),
                 LayerMemberOf<Setting>(kMembers, "ExtensionMode"));
}

std::uint8_t DbGfpGlobalConfigurationCoupled::GetCdfUpiCode() const {
    const std::uint8_t upi = CdfUpi().GetValue();
    // Identifier 5 gives 0x06 and 6 gives 0x08, as the table skips 0x07; 11 and above give 0
    // instead of reading past its end.
    return upi < std::size(kUpiCodes) ? kUpiCodes[upi] : 0;
}
