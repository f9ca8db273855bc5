#pragma once
// The size of the packets the GFP-F adapter transmitter makes itself while
// its client is a test pattern. The controller bounds it by what one GFP
// frame carries: [1, 65531] less the extension header and the payload FCS
// that the frames carry.
#include <cstdint>

#include "instruments/transport/database/db_member_access.h"
#include "instruments/transport/layers/common/layer_record.h"

inline constexpr LayerMember kGfpFAdapterConfigurationMembers[] = {
    Range<std::uint16_t>("InternalPacketSize", 1, 65531, 1500),
};
static_assert(CheckLayerMembers(kGfpFAdapterConfigurationMembers));

class DbGfpFAdapterConfigurationTx : public LayerRecord<DbObject> {
public:
    static constexpr std::span<const LayerMember> kMembers = kGfpFAdapterConfigurationMembers;
    using Size = DbDataValidRange<std::uint16_t>;
    static constexpr auto kInternalPacketSize = LayerMemberOf<Size>(kMembers, "InternalPacketSize");

    explicit DbGfpFAdapterConfigurationTx(const DbObjectIdentifier& identifier) : LayerRecord(kMembers, identifier, false) {
        DbGfpFAdapterConfigurationTx::SetDefaults();
    }

    Size& InternalPacketSize() const { return Get(kInternalPacketSize); }
    // Checked against the range, then the member's state; sent.
    void SetInternalPacketSize(std::uint16_t size) { WriteMember(*this, InternalPacketSize(), size); }
};
