#pragma once
// The GFP-F adapter's interfaces, each one list of its methods in slot
// order (layer_interface.h), their enumerations and classes.
#include "instruments/transport/layers/gfp_vcat/gfp/gfp_interfaces.h"

#define EGfpFAdapterCounterTypeRx_VALUES(V) V(GfpFAdapterCountTypeRxDiscardedFrame)
QUOR_LAYER_ENUM(EGfpFAdapterCounterTypeRx)

inline constexpr CLSID CLSID_ComGfpFAdapterStatisticRx = "{C0D47C68-A3F7-4E9E-A90E-194B39181655}"_guid;

#define IGfpFAdapterStatisticRx_METHODS(X) X(Method, 0x19, GetCounter, EGfpFAdapterCounterTypeRx, ICounter**)
QUOR_LAYER_INTERFACE(IGfpFAdapterStatisticRx, IBaseObject, "{AF20E090-42F4-41BA-A02F-19B52C02949B}"_guid,
                     IGfpFAdapterStatisticRxEvents, "{F4BBE951-084A-48EC-9213-67EDBB2C3B29}"_guid,
                     "Provides the statistics of the framed GFP adapter for the RX direction.")
