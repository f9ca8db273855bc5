// The external timing classes, made here once, and their enumerations in
// the server's type library.
#include "instruments/transport/layers/physical/timing/com_external_timing.h"

using namespace quor::transport;

QUOR_LAYER_CLASS_HELPS(ComExternalTimingConfigurationRx, kLayerNoHelps)
QUOR_LAYER_CLASS_HELPS(ComExternalTimingConfigurationTx, kLayerNoHelps)
QUOR_LAYER_CLASS_HELPS(ComExternalTimingStatisticRx, kLayerNoHelps)
QUOR_LAYER_CLASS_HELPS(ComExternalTimingStatisticTx, kLayerNoHelps)

const quor::transport::PirrowTypeLibraryPart kExternalTimingEnumerations{
    LayerEnums<EExternalTimingInterfaceType, EExternalTimingFraming, EExternalTimingClockMode,
               EExternalTimingAlarmTypeRx, EExternalTimingAlarmTypeTx>::Add};
