#pragma once
// The interface lists every PDH layer shares, given its enumerations, its
// spare-bit member and the DISPIDs of the spare bit and its mask.
#include "instruments/transport/layers/pdh/common/pdh_com.h"
#include "instruments/transport/layers/sonet_sdh/section/section_interfaces.h"

// A layer's four interfaces with their events, known to this process for
// marshalling; that is also how the library learns each one's base.
#define QUOR_PDH_MARSHALLED_INTERFACES(Layer)                                                                 \
    inline const LayerMarshalledInterfaces<I##Layer##ConfigurationTx, I##Layer##Injection,                   \
                                           I##Layer##ConfigurationRx, I##Layer##StatisticRx>                 \
        k##Layer##Interfaces;

// The framing, its valid set, its value (a failed put leaves the coupled
// twin's copy as it was too).
#define QUOR_PDH_CONFIGURATION_METHODS(X, FramingT)                                                             \
    QUOR_PDH_CONFIGURATION_ROWS(X, FramingT,                                                                    \
                                "Retrieves list of available framings for the signal. The returned framings are " \
                                "of type " #FramingT ".",                                                       \
                                "The framing of the signal.")
// The same rows with the helps the layer's description gives them (none
// where an argument is empty).
#define QUOR_PDH_CONFIGURATION_ROWS(X, FramingT, AvailableHelp, FramingHelp)                                   \
    X(Available, (0x32, AvailableHelp, "ppFramings"), GetAvailableFramings, quor::transport::ComFramingList,   \
      "Framing")                                                                                                \
    X(Get, (0x33, FramingHelp, "pFraming"), Framing, FramingT, "Framing")                                       \
    X(CoupledPut, (0x33, FramingHelp), Framing, FramingT, "Framing")

// The alarm and error types, then the spare bit (read through its mask,
// written within its range) and its mask, which only the module writes;
// both spare-bit properties carry the help that follows the mask's DISPID,
// if any.
#define QUOR_PDH_INJECTION_METHODS(X, ErrorT, AlarmT, Spare, SpareId, MaskId, ...) \
    QUOR_LAYER_INJECTION_METHODS(X, ErrorT, AlarmT)                                \
    QUOR_PDH_SPARE_METHODS(X, Spare, SpareId, MaskId, __VA_ARGS__)
// The same without the help of the shared rows, which the layer's
// description does not give.
#define QUOR_PDH_BARE_INJECTION_METHODS(X, ErrorT, AlarmT, Spare, SpareId, MaskId, ...)     \
    QUOR_LAYER_INJECTION_BARE_METHODS(X, ErrorT, AlarmT, QUOR_INJECTION_MODE_NAMES)        \
    QUOR_PDH_SPARE_METHODS(X, Spare, SpareId, MaskId, __VA_ARGS__)
#define QUOR_PDH_SPARE_METHODS(X, Spare, SpareId, MaskId, ...)                         \
    X(MaskedMemberGet, (SpareId, "" __VA_ARGS__), Spare, LONG, #Spare, #Spare "Mask") \
    X(BoundedPut, (SpareId, "" __VA_ARGS__), Spare, LONG, #Spare)                     \
    X(Get, (MaskId, "" __VA_ARGS__), Spare##Mask, LONG, #Spare "Mask")

// Alarm and error snapshots by type, with their help (QUOR_LAYER_HELP_GIVEN)
// or without (QUOR_LAYER_HELP_NONE).
#define QUOR_PDH_STATISTIC_ITEMS(X, AlarmT, ErrorT) QUOR_PDH_STATISTIC_ITEM_ROWS(X, QUOR_LAYER_HELP_GIVEN, AlarmT, ErrorT)
#define QUOR_PDH_STATISTIC_ITEM_ROWS(X, Help, AlarmT, ErrorT)                                                    \
    X(Item,                                                                                                      \
      (0x19, Help("Retrieves an interface containing the properties of an alarm (current state, history state "  \
                  "and alarmed seconds)."), "AlarmType, ppAlarm"),                                               \
      GetAlarm, AlarmT, quor::transport::ComAlarm, kPdhItemKeys)                                                 \
    X(Item,                                                                                                      \
      (0x1A, Help("Retrieves an interface containing the properties of an error (current state, history state, " \
                  "errored seconds, count and rate)."), "errorType, ppError"),                                   \
      GetError, ErrorT, quor::transport::ComError, kPdhItemKeys)

// The snapshots, the received spare bit through its mask, and the mask.
#define QUOR_PDH_STATISTIC_METHODS(X, AlarmT, ErrorT, Spare, SpareId, MaskId, ...) \
    QUOR_PDH_STATISTIC_HELPED_METHODS(X, QUOR_LAYER_HELP_GIVEN, AlarmT, ErrorT, Spare, SpareId, MaskId, __VA_ARGS__)
#define QUOR_PDH_STATISTIC_HELPED_METHODS(X, Help, AlarmT, ErrorT, Spare, SpareId, MaskId, ...) \
    QUOR_PDH_STATISTIC_ITEM_ROWS(X, Help, AlarmT, ErrorT)                                       \
    X(MaskedMemberGet, (SpareId, "" __VA_ARGS__), Spare, LONG, #Spare, #Spare "Mask") \
    X(Get, (MaskId, "" __VA_ARGS__), Spare##Mask, LONG, #Spare "Mask")
