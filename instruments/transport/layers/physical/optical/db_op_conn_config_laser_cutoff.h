#pragma once
// Whether the laser is held off because the module's transceiver does not
// carry the line rate of the layer placed on the connector. The transport
// server computes it and sends it; it is in no list of the application, so
// it is neither saved, restored nor reported.
#include "instruments/transport/layers/common/layer_record.h"

inline constexpr LayerMember kOpConnConfigLaserCutoffMembers[] = {Plain<bool>("LaserCutoffStatus", 0)};
static_assert(CheckLayerMembers(kOpConnConfigLaserCutoffMembers));

class DbOpConnConfigLaserCutoff final : public LayerRecord<DbObject> {
public:
    static constexpr std::span<const LayerMember> kMembers = kOpConnConfigLaserCutoffMembers;

    explicit DbOpConnConfigLaserCutoff(const DbObjectIdentifier& identifier)
        : LayerRecord(kMembers, identifier, false) {}

    bool GetLaserCutoffStatus() {
        RequestUpdateFromOwner();
        return Status().GetValue();
    }
    // Stored whatever the member's state, then sent: the server's own
    // decision, which no client edits.
    void SetLaserCutoffStatus(bool cutoff) {
        Status().SetValue(cutoff);
        AutoUpdate();
    }

private:
    DbData<bool>& Status() const {
        return Get(LayerMemberOf<DbData<bool>>(kMembers, "LaserCutoffStatus"));
    }
};
