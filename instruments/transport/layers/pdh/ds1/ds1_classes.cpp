// The DS1 layer's classes, made here once, and its types in the server's
// type library.
#include "instruments/transport/layers/pdh/ds1/com_ds1_classes.h"

using namespace quor::transport;

// The library marks the DS1 coclasses not creatable: only the layer's
// applications make these objects.
QUOR_LAYER_CLASS_FLAGS(ComDs1ConfigurationTx, kLayerNoHelps, 0)
QUOR_LAYER_CLASS_FLAGS(ComDs1ConfigurationRx, kLayerBothHelps, 0)
QUOR_LAYER_CLASS_FLAGS(ComDs1Injection, kLayerNoHelps, 0)
QUOR_LAYER_CLASS_FLAGS(ComDs1StatisticRx, kLayerBothHelps, 0)

const quor::transport::PirrowTypeLibraryPart kDs1Enumerations{LayerEnums<EDs1Framing, EDs1AlarmType, EDs1ErrorType>::Add};
