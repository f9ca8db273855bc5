/*
 * Applies the layer table macro once, in a single source file, to each interface that the header
 * lists as marshalled.
 */
#include "instruments/transport/layers/sonet_sdh/section/section_interfaces.h"

QUOR_LAYER_EACH(QUOR_LAYER_TABLE, IRegeneratorSectionInjection, IRegeneratorSectionOhInjection,
                IRegeneratorSectionInjectionRx, IRegeneratorSectionStatisticRx, IRegeneratorSectionOhStatisticRx,
                IMultiplexSectionInjection, IMultiplexSectionOhInjection, IMultiplexSectionStatisticRx,
                IMultiplexSectionOhInjectionRx, IMultiplexSectionOhStatisticRx)
