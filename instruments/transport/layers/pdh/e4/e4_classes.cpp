// The E4 layer's classes, made here once, and its types in the server's
// type library.
#include "instruments/transport/layers/pdh/e4/com_e4_classes.h"

using namespace quor::transport;

QUOR_LAYER_CLASS_HELPS(ComE4ConfigurationTx, kLayerClassHelp)
QUOR_LAYER_CLASS_HELPS(ComE4ConfigurationRx, kLayerClassHelp)
QUOR_LAYER_CLASS_HELPS(ComE4Injection, kLayerClassHelp)
QUOR_LAYER_CLASS_HELPS(ComE4StatisticRx, kLayerClassHelp)

const quor::transport::PirrowTypeLibraryPart kE4Enumerations{LayerEnums<EE4Framing, EE4AlarmType, EE4ErrorType>::Add};
