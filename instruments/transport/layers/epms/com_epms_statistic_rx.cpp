// The class is made here once, and enters the server's type library.
#include "instruments/transport/layers/epms/com_epms_statistic_rx.h"

using namespace quor::transport;

// Its description gives its events interface no help.
QUOR_LAYER_CLASS_HELPS(ComEpmsStatisticRx, kLayerClassHelp)
