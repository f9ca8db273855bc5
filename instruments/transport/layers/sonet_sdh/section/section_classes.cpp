// The section layers' classes, made here once, and their types in the
// server's type library.
#include "instruments/transport/layers/sonet_sdh/section/test_app_ms_rx_host.h"
#include "instruments/transport/layers/sonet_sdh/section/test_app_ms_tx_host.h"
#include "instruments/transport/layers/sonet_sdh/section/test_app_rs_rx_host.h"
#include "instruments/transport/layers/sonet_sdh/section/test_app_rs_tx_host.h"

using namespace quor::transport;

QUOR_LAYER_CLASS(ComMultiplexSectionInjection)
QUOR_LAYER_CLASS(ComMultiplexSectionOhInjection)
QUOR_LAYER_CLASS(ComMultiplexSectionOhInjectionRx)
QUOR_LAYER_CLASS(ComMultiplexSectionOhStatisticRx)
QUOR_LAYER_CLASS(ComMultiplexSectionStatisticRx)
QUOR_LAYER_CLASS(ComRegeneratorSectionInjection)
QUOR_LAYER_CLASS(ComRegeneratorSectionInjectionRx)
QUOR_LAYER_CLASS(ComRegeneratorSectionOhInjection)
QUOR_LAYER_CLASS(ComRegeneratorSectionOhStatisticRx)
QUOR_LAYER_CLASS(ComRegeneratorSectionStatisticRx)

const quor::transport::PirrowTypeLibraryPart kSectionEnumerations{
    LayerEnums<ERegeneratorSectionErrorType, ERegeneratorSectionAlarmType, ERegeneratorSectionOhByte, ETraceFormat,
               EErrorGenerationMode, EMultiplexSectionErrorType, EMultiplexSectionAlarmType, EMultiplexSectionOhByte,
               ESsBits, EApsSwitchingMode>::Add};
