// The E3 layer's classes, made here once, and its types in the server's
// type library.
#include "instruments/transport/layers/pdh/e3/com_e3_classes.h"

using namespace quor::transport;

QUOR_LAYER_CLASS(ComE3ConfigurationTx)
QUOR_LAYER_CLASS(ComE3ConfigurationRx)
QUOR_LAYER_CLASS(ComE3Injection)
QUOR_LAYER_CLASS(ComE3StatisticRx)

const quor::transport::PirrowTypeLibraryPart kE3Enumerations{LayerEnums<EE3Framing, EE3AlarmType, EE3ErrorType>::Add};
