// The electrical connector's classes, made here once, their enumerations
// in the server's type library, and the injection controller's maker.
#include "instruments/transport/layers/physical/electrical/com_electrical_connector.h"
#include "instruments/transport/layers/physical/electrical/test_app_elec_conn_tx_host.h"

using namespace quor::transport;

QUOR_LAYER_CLASS_HELPS(ComElectricalConnectorConfigurationRx, kLayerNoHelps)
QUOR_LAYER_CLASS_HELPS(ComElectricalConnectorConfigurationTx, kLayerNoHelps)
QUOR_LAYER_CLASS_HELPS(ComElectricalConnectorInjection, kLayerNoHelps)
QUOR_LAYER_CLASS_HELPS(ComElectricalConnectorStatisticRx, kLayerNoHelps)
QUOR_LAYER_CLASS_HELPS(ComElectricalConnectorStatisticTx, kLayerNoHelps)

const quor::transport::PirrowTypeLibraryPart kElectricalConnectorEnumerations{
    LayerEnums<ELineCoding, ETerminationMode, EElectricalConnErrorType, EElectricalConnAlarmTypeRx,
               EElectricalConnAlarmTypeTx>::Add};
// ELbo needs the valued form because its numbers have gaps, 10 being followed by 32; the
// enumerations above count up from 0 without their values being written out.
const quor::transport::PirrowTypeLibraryPart kElectricalConnectorLbos{LayerValuedEnums<ELbo>::Add};

// Makes the controller for the injection record found at `part` and `instance`. The last argument,
// Configuration, names the part whose record the controller also reads: its line coding decides
// which EXZ rate cap applies, so it must be the part holding the transmit configuration.
std::unique_ptr<LayerControl> elec_conn_tx::MakeInjectionControl(const LayerContext& layer, std::size_t part,
                                                                 std::size_t instance) {
    return std::make_unique<LayerController<SCtrlElecConnInjection>>(kInjectionRows, layer,
                                                                     layer.records.At(part, instance), Configuration);
}
