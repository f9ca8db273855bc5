// The DS3 layer's classes, made here once, and its types in the server's
// type library.
#include "instruments/transport/layers/pdh/ds3/com_ds3_classes.h"

using namespace quor::transport;

QUOR_LAYER_CLASS_HELPS(ComDs3ConfigurationTx, kLayerClassHelp)
QUOR_LAYER_CLASS(ComDs3ConfigurationRx)
QUOR_LAYER_CLASS_HELPS(ComDs3Injection, kLayerClassHelp)
QUOR_LAYER_CLASS(ComDs3StatisticRx)

const quor::transport::PirrowTypeLibraryPart kDs3Enumerations{
    LayerEnums<EDs3Framing, EDs3AlarmType, EDs3ErrorType>::Add};
