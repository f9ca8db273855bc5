// The section layers' classes, made here once, and their types in the
// server's type library.
#include "instruments/transport/layers/sonet_sdh/section/com_multiplex_section_injection.h"
#include "instruments/transport/layers/sonet_sdh/section/com_multiplex_section_oh_injection.h"
#include "instruments/transport/layers/sonet_sdh/section/com_multiplex_section_oh_injection_rx.h"
#include "instruments/transport/layers/sonet_sdh/section/com_multiplex_section_oh_statistic_rx.h"
#include "instruments/transport/layers/sonet_sdh/section/com_multiplex_section_statistic_rx.h"
#include "instruments/transport/layers/sonet_sdh/section/com_regenerator_section_injection.h"
#include "instruments/transport/layers/sonet_sdh/section/com_regenerator_section_injection_rx.h"
#include "instruments/transport/layers/sonet_sdh/section/com_regenerator_section_oh_injection.h"
#include "instruments/transport/layers/sonet_sdh/section/com_regenerator_section_oh_statistic_rx.h"
#include "instruments/transport/layers/sonet_sdh/section/com_regenerator_section_statistic_rx.h"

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
