#include "instruments/transport/test_case/epms/epms_interfaces.h"

QUOR_LAYER_TABLE(IEpmsStatisticRx)
