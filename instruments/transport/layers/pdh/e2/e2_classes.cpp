// The E2 layer's classes, made here once, and its types in the server's
// type library.
#include "instruments/transport/layers/pdh/e2/com_e2_classes.h"

using namespace quor::transport;

QUOR_LAYER_CLASS(ComE2ConfigurationTx)
QUOR_LAYER_CLASS(ComE2ConfigurationRx)
QUOR_LAYER_CLASS(ComE2Injection)
QUOR_LAYER_CLASS(ComE2StatisticRx)

const quor::transport::PirrowTypeLibraryPart kE2Enumerations{LayerEnums<EE2Framing, EE2AlarmType, EE2ErrorType>::Add};
