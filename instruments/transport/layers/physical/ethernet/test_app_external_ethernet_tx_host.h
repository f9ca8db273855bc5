/*
 * Binds the shared host template to the transmit records, COM classes and statistic rows, and adds
 * only a default identity to what the template does.
 */
#pragma once
// The external Ethernet transmitter "ExternalEthernetTx" (115): its link
// loss shows in its own state alone.
#include "instruments/transport/layers/physical/ethernet/external_ethernet_host.h"

namespace external_ethernet {
// Layer takes these rows as a reference template argument, so they need static storage and cannot
// become a local or a temporary.
inline constexpr LayerControlRows kStatisticTxRows{.name = "ExternalEthernetStatisticTx"};
using LayerTx = Layer<DbExternalEthernetConfigurationTx, quor::transport::ComExternalEthernetConfigurationTx,
                      DbExternalEthernetStatisticTx, quor::transport::ComExternalEthernetStatisticTx, kStatisticTxRows>;
}  // namespace external_ethernet

class TestAppExternalEthernetTxHost final
    : public external_ethernet::Host<external_ethernet::LayerTx, DbExternalEthernetConfigurationTx,
                                     DbExternalEthernetStatisticTx> {
public:
    explicit TestAppExternalEthernetTxHost(const ApfIdentifier& identifier = ApfIdentifier("ExternalEthernetTx", 115))
        : Host(identifier) {}
};
