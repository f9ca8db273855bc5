// The low-order path's classes, made here once, and their types in the
// server's type library.
#include "instruments/transport/layers/sonet_sdh/low_order_path/com_lop_injection.h"
#include "instruments/transport/layers/sonet_sdh/low_order_path/com_lop_injection_rx.h"
#include "instruments/transport/layers/sonet_sdh/low_order_path/com_lop_statistic_rx.h"
#include "instruments/transport/layers/sonet_sdh/low_order_path/com_low_order_oh_injection.h"
#include "instruments/transport/layers/sonet_sdh/low_order_path/com_low_order_oh_statistic_rx.h"

using namespace quor::transport;

// The macro takes the class names one by one and needs each class complete, hence the five headers
// above. A new class of this path joins this list, with its CLSID and interface in
// lop_interfaces.h; a new enumeration joins the LayerEnums list below.
QUOR_LAYER_EACH(QUOR_LAYER_CLASS_NO_HELP, ComLopInjection, ComLowOrderOhInjection, ComLopInjectionRx, ComLopStatisticRx,
                ComLowOrderOhStatisticRx)

const quor::transport::PirrowTypeLibraryPart kLowOrderPathEnumerations{
    LayerEnums<ELopErrorType, ELopAlarmType, ELowOrderOhByte, EVtSignalLabelSdh>::Add};
