#pragma once
// The external Ethernet configuration of either direction for a client; it
// owns its record, so that what a client puts is sent to the module.
#include "instruments/transport/layers/common/layer_com.h"
#include "instruments/transport/layers/physical/ethernet/db_external_ethernet_configuration_coupled.h"
#include "instruments/transport/layers/physical/ethernet/external_ethernet_interfaces.h"

namespace quor::transport {

template <class T, CLSID Clsid, class Itf, class Db>
class ComExternalEthernetConfiguration : public LayerCom<T, Clsid, Itf, Db, LayerComKind::Owner> {
public:
    using Record = Db;
    QUOR_EXTERNAL_ETHERNET_CONFIGURATION_METHODS(QUOR_LAYER_IMPL)
};

class ComExternalEthernetConfigurationRx final
    : public ComExternalEthernetConfiguration<ComExternalEthernetConfigurationRx, CLSID_ComExternalEthernetConfigurationRx,
                                              IExternalEthernetConfigurationRx, DbExternalEthernetConfigurationRx> {};
class ComExternalEthernetConfigurationTx final
    : public ComExternalEthernetConfiguration<ComExternalEthernetConfigurationTx, CLSID_ComExternalEthernetConfigurationTx,
                                              IExternalEthernetConfigurationTx, DbExternalEthernetConfigurationTx> {};

}  // namespace quor::transport

QUOR_LAYER_CLASS_TYPES(quor::transport::ComExternalEthernetConfigurationRx)
QUOR_LAYER_CLASS_TYPES(quor::transport::ComExternalEthernetConfigurationTx)
