#pragma once
// What every layer's injection interface adds to IBaseInjection: its
// alarm type, and its error type and the valid ones per generation mode,
// each in the layer's own enumerations `ErrorT` and `AlarmT`. A class
// over the list is a LayerInjectionCom (layer_injection_com.h).
#include "instruments/transport/framework/com/com_collection_interfaces.h"
#include "instruments/transport/framework/com/object_model_interfaces.h"
#include "instruments/transport/layers/common/layer_interface.h"
#include "instruments/transport/layers/common/layer_types.h"

#define EErrorGenerationMode_VALUES(V) V(ErrorGenerationModeManual) V(ErrorGenerationModeAutomated)
QUOR_LAYER_ENUM(EErrorGenerationMode)

#define QUOR_LAYER_INJECTION_METHODS(X, ErrorT, AlarmT)                           \
    X(Method, 0x32, GetAvailableAlarmTypes, IAlarmTypeList**)                      \
    X(Method, 0x33, GetAvailableErrorTypes, EErrorGenerationMode, IErrorTypeList**) \
    X(Method, 0x34, GetErrorType, EErrorGenerationMode, ErrorT*)                   \
    X(Method, 0x35, SetErrorType, EErrorGenerationMode, ErrorT)                    \
    X(CustomGet, 0x36, AlarmType, AlarmT)                                          \
    X(CustomPut, 0x36, AlarmType, AlarmT)
