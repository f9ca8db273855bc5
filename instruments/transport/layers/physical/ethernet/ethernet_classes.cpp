// The external Ethernet layer's classes, made here once, and their types in
// the server's type library.
#include "instruments/transport/layers/physical/ethernet/com_external_ethernet_configuration.h"
#include "instruments/transport/layers/physical/ethernet/com_external_ethernet_statistic.h"

using namespace quor::transport;
QUOR_LAYER_CLASS(ComExternalEthernetConfigurationRx)
QUOR_LAYER_CLASS(ComExternalEthernetConfigurationTx)
QUOR_LAYER_CLASS(ComExternalEthernetStatisticRx)
QUOR_LAYER_CLASS(ComExternalEthernetStatisticTx)
const quor::transport::PirrowTypeLibraryPart kExternalEthernetEnumerations{
    LayerEnums<EExternalEthernetSignalInterface, EExternalEthernetSignalRate, EExternalEthernetAlarmTypeRx,
               EExternalEthernetAlarmTypeTx>::Add};
