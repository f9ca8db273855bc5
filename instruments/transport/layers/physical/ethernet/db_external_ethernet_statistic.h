#pragma once
// The external Ethernet statistics of either direction: the link-loss
// alarm alone, keyed 0. The transmit alarm is untracked: it shows in its
// own state but never in the summary alarm or the test's event log.
#include "instruments/transport/layers/common/layer_statistic.h"

inline constexpr LayerMember kExternalEthernetStatisticMembers[] = {
    Alarm("AlarmLinkLoss", 0),
};
static_assert(CheckLayerMembers(kExternalEthernetStatisticMembers));

class DbExternalEthernetStatistic : public LayerStatistic {
public:
    static constexpr std::span<const LayerMember> kMembers = kExternalEthernetStatisticMembers;

protected:
    DbExternalEthernetStatistic(const DbObjectIdentifier& identifier, bool tracked)
        : LayerStatistic(kMembers, identifier) {
        SetAutoUpdate(false);
        Get(LayerMemberOf<DbData<AlarmContainer>>(kMembers, "AlarmLinkLoss")).GetModifiableValue().SetTracking(tracked);
    }
};

class DbExternalEthernetStatisticRx final : public DbExternalEthernetStatistic {
public:
    explicit DbExternalEthernetStatisticRx(const DbObjectIdentifier& identifier)
        : DbExternalEthernetStatistic(identifier, true) {}
};
class DbExternalEthernetStatisticTx final : public DbExternalEthernetStatistic {
public:
    explicit DbExternalEthernetStatisticTx(const DbObjectIdentifier& identifier)
        : DbExternalEthernetStatistic(identifier, false) {}
};
