// The DS1 layer's classes, made here once, and its types in the server's
// type library.
#include "instruments/transport/layers/pdh/ds1/com_ds1_classes.h"

using namespace quor::transport;

QUOR_LAYER_CLASS_HELPS(ComDs1ConfigurationTx, kLayerNoHelps)
QUOR_LAYER_CLASS(ComDs1ConfigurationRx)
QUOR_LAYER_CLASS_HELPS(ComDs1Injection, kLayerNoHelps)
QUOR_LAYER_CLASS(ComDs1StatisticRx)

const quor::transport::PirrowTypeLibraryPart kDs1Enumerations{LayerEnums<EDs1Framing, EDs1AlarmType, EDs1ErrorType>::Add};
