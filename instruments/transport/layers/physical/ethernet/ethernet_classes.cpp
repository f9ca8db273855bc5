// The external Ethernet layer's classes, made here once, and their types in
// the server's type library.
#include "instruments/transport/layers/physical/ethernet/com_external_ethernet_configuration.h"
#include "instruments/transport/layers/physical/ethernet/com_external_ethernet_statistic.h"

using namespace quor::transport;
QUOR_LAYER_CLASS_HELPS(ComExternalEthernetConfigurationRx, kLayerNoHelps)
QUOR_LAYER_CLASS_HELPS(ComExternalEthernetConfigurationTx, kLayerNoHelps)
QUOR_LAYER_CLASS_HELPS(ComExternalEthernetStatisticRx, kLayerNoHelps)
QUOR_LAYER_CLASS_HELPS(ComExternalEthernetStatisticTx, kLayerNoHelps)
const quor::transport::PirrowTypeLibraryPart kExternalEthernetEnumerations{
    LayerEnums<EExternalEthernetSignalInterface, EExternalEthernetSignalRate, EExternalEthernetAlarmTypeRx,
               EExternalEthernetAlarmTypeTx>::Add};
