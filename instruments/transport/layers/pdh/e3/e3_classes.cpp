// The E3 layer's classes, made here once, and its types in the server's
// type library.
#include "instruments/transport/layers/pdh/e3/com_e3_classes.h"

using namespace quor::transport;

QUOR_LAYER_CLASS_HELPS(ComE3ConfigurationTx, kLayerNoHelps)
QUOR_LAYER_CLASS_HELPS(ComE3ConfigurationRx, kLayerNoHelps)
QUOR_LAYER_CLASS_HELPS(ComE3Injection, kLayerNoHelps)
QUOR_LAYER_CLASS_HELPS(ComE3StatisticRx, kLayerNoHelps)

const quor::transport::PirrowTypeLibraryPart kE3Enumerations{LayerEnums<EE3Framing, EE3AlarmType, EE3ErrorType>::Add};
