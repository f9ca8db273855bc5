#pragma once
// What every layer's injection interface adds to IBaseInjection: its
// alarm type, and its error type and the valid ones per generation mode,
// each in the layer's own enumerations `ErrorT` and `AlarmT`. A class
// over the list is a LayerInjectionCom (layer_injection_com.h).
#include "instruments/transport/database/path_types.h"
#include "instruments/transport/object_model/com_collection_interfaces.h"
#include "instruments/transport/object_model/com_collections.h"
#include "instruments/transport/object_model/object_model_interfaces.h"
#include "instruments/transport/layers/common/layer_interface.h"
#include "instruments/transport/layers/common/layer_types.h"

#define EErrorGenerationMode_VALUES(V) V(ErrorGenerationModeManual) V(ErrorGenerationModeAutomated)
QUOR_LAYER_ENUM(EErrorGenerationMode, "{7452D013-BFBA-437F-8182-20F09D689F6A}"_guid, "Error generation modes.")

// The help of each member names the layer's enumerations; the parameters'
// names of the three error-type members are the layer's where its
// interface words them otherwise (QUOR_LAYER_INJECTION_NAMED_METHODS). A
// layer whose description gives its injection members no help lists them
// with QUOR_LAYER_INJECTION_BARE_METHODS: the same rows, no help.
#define QUOR_INJECTION_MODE_NAMES \
    "errorInjectionMode, ppErrorTypes", "errorInjectionMode, pErrorType", "errorInjectionMode, errorType"
#define QUOR_LAYER_INJECTION_METHODS(X, ErrorT, AlarmT) \
    QUOR_LAYER_INJECTION_NAMED_METHODS(X, ErrorT, AlarmT, QUOR_INJECTION_MODE_NAMES)
#define QUOR_LAYER_INJECTION_NAMED_METHODS(X, ErrorT, AlarmT, ...) \
    QUOR_LAYER_INJECTION_ROWS(X, QUOR_LAYER_HELP_GIVEN, ErrorT, AlarmT, __VA_ARGS__)
#define QUOR_LAYER_INJECTION_BARE_METHODS(X, ErrorT, AlarmT, ...) \
    QUOR_LAYER_INJECTION_ROWS(X, QUOR_LAYER_HELP_NONE, ErrorT, AlarmT, __VA_ARGS__)
#define QUOR_LAYER_INJECTION_ROWS(X, Help, ErrorT, AlarmT, AvailableNames, GetNames, SetNames)                         \
    X(Method,                                                                                                          \
      (0x32, Help("Retrieves list of available injection alarm types. The returned alarm types are of type " #AlarmT   \
                  "."), "ppAlarmTypes"),                                                                               \
      GetAvailableAlarmTypes, IAlarmTypeList**)                                                                        \
    X(Method,                                                                                                          \
      (0x33, Help("Retrieves list of available injection error types for an injection mode. The returned error "       \
                  "types are of type " #ErrorT "."), AvailableNames),                                                  \
      GetAvailableErrorTypes, EErrorGenerationMode, IErrorTypeList**)                                                  \
    X(Method, (0x34, Help("Retrieves the injection error type for an injection mode."), GetNames), GetErrorType,       \
      EErrorGenerationMode, ErrorT*)                                                                                   \
    X(Method, (0x35, Help("Sets the injection error type for an injection mode."), SetNames), SetErrorType,            \
      EErrorGenerationMode, ErrorT)                                                                                    \
    X(CustomGet, (0x36, Help("The injection alarm type."), "pAlarmType"), AlarmType, AlarmT)                           \
    X(CustomPut, (0x36, Help("The injection alarm type.")), AlarmType, AlarmT)

// An injection with its transmitted trace, as the regenerator section and
// the low-order path have it (GetTrace 0x38, SetTrace 0x39), the three
// error-type members' names after the enumerations; their descriptions
// give these members no help. A class over it is a LayerTracedCom
// (layer_traced_com.h).
#define QUOR_TRACED_INJECTION_METHODS(X, ErrorT, AlarmT, ...)                                                  \
    QUOR_LAYER_INJECTION_BARE_METHODS(X, ErrorT, AlarmT, __VA_ARGS__)                                         \
    X(Get, 0x37, TraceFormat, ETraceFormat, "TraceFormat")                                                     \
    X(CustomPut, 0x37, TraceFormat, ETraceFormat)                                                              \
    X(Available, (0x3B, "", "ppTraceFormats"), GetAvailableTraceFormats, quor::transport::ComTraceFormatList,  \
      "TraceFormat")                                                                                           \
    X(Method, (0x38, "", "TraceFormat, pTrace"), GetTrace, ETraceFormat, BSTR*)                                \
    X(Method, (0x39, "", "TraceFormat, strTrace"), SetTrace, ETraceFormat, BSTR)                               \
    X(Get, 0x3A, TraceStatus, VARIANT_BOOL, "TraceStatus")                                                     \
    X(Put, 0x3A, TraceStatus, VARIANT_BOOL, "TraceStatus")
