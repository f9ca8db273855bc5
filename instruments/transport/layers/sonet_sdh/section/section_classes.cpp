// The section layers' classes, made here once, and their types in the
// server's type library.
#include "instruments/transport/layers/sonet_sdh/section/test_app_ms_rx_host.h"
#include "instruments/transport/layers/sonet_sdh/section/test_app_ms_tx_host.h"
#include "instruments/transport/layers/sonet_sdh/section/test_app_rs_rx_host.h"
#include "instruments/transport/layers/sonet_sdh/section/test_app_rs_tx_host.h"

using namespace quor::transport;

// Only the regenerator section's transmitters are described with their
// classes' help; no other class here, and no events interface, has any.
QUOR_LAYER_EACH(QUOR_LAYER_CLASS_NO_HELP, ComMultiplexSectionInjection, ComMultiplexSectionOhInjection,
                ComMultiplexSectionOhInjectionRx, ComMultiplexSectionOhStatisticRx, ComMultiplexSectionStatisticRx,
                ComRegeneratorSectionInjectionRx, ComRegeneratorSectionOhStatisticRx, ComRegeneratorSectionStatisticRx)
QUOR_LAYER_EACH(QUOR_LAYER_CLASS_HELP, ComRegeneratorSectionInjection, ComRegeneratorSectionOhInjection)

const quor::transport::PirrowTypeLibraryPart kSectionEnumerations{
    LayerEnums<ERegeneratorSectionErrorType, ERegeneratorSectionAlarmType, ERegeneratorSectionOhByte, ETraceFormat,
               EErrorGenerationMode, EMultiplexSectionErrorType, EMultiplexSectionAlarmType, EMultiplexSectionOhByte,
               ESynchStatusMessage, ESsBits, EApsSwitchingMode, EApsLinearRequest, EApsRingRequest,
               EApsLinearChannelId, EApsRingNodeId, EApsLinearArchitecture, EApsRingBridgeRequest,
               EApsLinearOperationMode, EApsRingOperationMode>::Add};
