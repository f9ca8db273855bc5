#pragma once
// The external Ethernet receiver "ExternalEthernetRx" (116): its link loss
// counts in the summary alarm and the test's event log.
#include "instruments/transport/layers/physical/ethernet/external_ethernet_host.h"

namespace external_ethernet {
inline constexpr LayerControlRows kStatisticRxRows{.name = "ExternalEthernetStatisticRx"};
using LayerRx = Layer<DbExternalEthernetConfigurationRx, quor::transport::ComExternalEthernetConfigurationRx,
                      DbExternalEthernetStatisticRx, quor::transport::ComExternalEthernetStatisticRx, kStatisticRxRows>;
}  // namespace external_ethernet

class TestAppExternalEthernetRxHost final
    : public external_ethernet::Host<external_ethernet::LayerRx, DbExternalEthernetConfigurationRx,
                                     DbExternalEthernetStatisticRx> {
public:
    explicit TestAppExternalEthernetRxHost(const ApfIdentifier& identifier = ApfIdentifier("ExternalEthernetRx", 116))
        : Host(identifier) {}
};
