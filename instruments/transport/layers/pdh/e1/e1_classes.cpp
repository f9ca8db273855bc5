// The E1 layer's classes, made here once, and its types in the server's
// type library.
#include "instruments/transport/layers/pdh/e1/com_e1_classes.h"

using namespace quor::transport;

QUOR_LAYER_CLASS_HELPS(ComE1ConfigurationTx, kLayerNoHelps)
QUOR_LAYER_CLASS_HELPS(ComE1ConfigurationRx, kLayerNoHelps)
QUOR_LAYER_CLASS_HELPS(ComE1Injection, kLayerNoHelps)
QUOR_LAYER_CLASS(ComE1StatisticRx)

const quor::transport::PirrowTypeLibraryPart kE1Enumerations{LayerEnums<EE1Framing, EE1AlarmType, EE1ErrorType>::Add};
