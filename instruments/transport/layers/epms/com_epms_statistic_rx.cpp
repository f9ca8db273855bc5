// The class is made here once, and enters the server's type library.
#include "instruments/transport/layers/epms/com_epms_statistic_rx.h"

using namespace quor::transport;

QUOR_LAYER_CLASS(ComEpmsStatisticRx)
