// The external timing classes, made here once, and their enumerations in
// the server's type library.
#include "instruments/transport/layers/physical/timing/com_external_timing.h"

using namespace quor::transport;

QUOR_LAYER_CLASS(ComExternalTimingConfigurationRx)
QUOR_LAYER_CLASS(ComExternalTimingConfigurationTx)
QUOR_LAYER_CLASS(ComExternalTimingStatisticRx)
QUOR_LAYER_CLASS(ComExternalTimingStatisticTx)

const quor::transport::PirrowTypeLibraryPart kExternalTimingEnumerations{
    LayerEnums<EExternalTimingInterfaceType, EExternalTimingFraming, EExternalTimingClockMode,
               EExternalTimingAlarmTypeRx, EExternalTimingAlarmTypeTx>::Add};
