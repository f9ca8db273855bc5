/*
 * Builds the E3's client-facing types from macro lists: a _VALUES list names the enumerators of an
 * enum, and a _METHODS list names the rows of the interface with the same stem. The list is
 * defined ahead of the macro that uses it. Both configuration interfaces take the shared PDH rows
 * with the E3 framing type, the injection adds its spare bit, and the statistic adds the received
 * bit and mask to the common item rows.
 */
#pragma once
// The E3 layer's enumerations, classes and interfaces.
#include "instruments/transport/layers/pdh/common/pdh_interfaces.h"

// The order is part of the data: Unframed is 0 and Framed is 1, the numbers that the Framing
// member stores and the framing list returns. Reordering the names would change what a stored
// framing means.
#define EE3Framing_VALUES(V) V(E3FramingUnframed) V(E3FramingFramed)
QUOR_LAYER_ENUM(EE3Framing, GUID{}, "")
#define EE3AlarmType_VALUES(V) V(E3AlarmTypeAis) V(E3AlarmTypeRai) V(E3AlarmTypeLof)
QUOR_LAYER_ENUM(EE3AlarmType, GUID{}, "")
#define EE3ErrorType_VALUES(V) V(E3ErrorTypeFas)
QUOR_LAYER_ENUM(EE3ErrorType, GUID{}, "")

inline constexpr CLSID CLSID_ComE3ConfigurationTx = "{9960C06D-2794-4EA9-A486-5AED487621F2}"_guid;
inline constexpr CLSID CLSID_ComE3Injection = "{71E966EE-F931-47D1-A995-912D97018E63}"_guid;
inline constexpr CLSID CLSID_ComE3ConfigurationRx = "{FE7A885D-3383-4329-B3EF-AF7DDF79A6FF}"_guid;
inline constexpr CLSID CLSID_ComE3StatisticRx = "{4C2961C8-0984-4410-AB55-B65C22C907F9}"_guid;

// The E3's description gives its members no help.
#define IE3ConfigurationTx_METHODS(X) QUOR_PDH_CONFIGURATION_ROWS(X, EE3Framing, , )
// Transmit and receive have the same rows but separate interface and event identifiers, so a
// client asks for one direction by its own interface.
QUOR_LAYER_INTERFACE(IE3ConfigurationTx, IBaseConfiguration, "{D26FF0B1-650B-44F4-AF78-1BA1B5526CF4}"_guid,
                     IE3ConfigurationTxEvents, "{A8865027-C8C7-4BD6-A16E-AB75CB1922DB}"_guid,
                     "")

#define IE3Injection_METHODS(X) QUOR_PDH_BARE_INJECTION_METHODS(X, EE3ErrorType, EE3AlarmType, SpareBitG751, 0x37, 0x38)
QUOR_LAYER_INTERFACE(IE3Injection, IBaseInjection, "{BC6609C4-515A-4D41-90B7-C755956514F6}"_guid, IE3InjectionEvents,
                     "{3F88AD57-B6F5-4C22-A22C-AC86D2E4CEB7}"_guid, "")

#define IE3ConfigurationRx_METHODS(X) QUOR_PDH_CONFIGURATION_ROWS(X, EE3Framing, , )
QUOR_LAYER_INTERFACE(IE3ConfigurationRx, IBaseConfiguration, "{794263F3-0A72-45F7-BC0F-98ECDE769A76}"_guid,
                     IE3ConfigurationRxEvents, "{E167EF52-927E-4A72-ACF5-D16BE079A5F7}"_guid,
                     "")

// The received spare bit and its mask name their values.
#define IE3StatisticRx_METHODS(X)                                                                             \
    QUOR_PDH_STATISTIC_ITEM_ROWS(X, QUOR_LAYER_HELP_NONE, EE3AlarmType, EE3ErrorType)                         \
    X(MaskedMemberGet, (0x1B, , "pSpareBitG751"), SpareBitG751, LONG, "SpareBitG751", "SpareBitG751Mask") \
    X(Get, (0x1C, , "pSpareBitG751Mask"), SpareBitG751Mask, LONG, "SpareBitG751Mask")
QUOR_LAYER_INTERFACE(IE3StatisticRx, IBaseObject, "{D221FC75-7256-403B-BDC1-5932058AE1B6}"_guid, IE3StatisticRxEvents,
                     "{67D631DD-8F7A-4F73-A08A-CD90DD9C97F4}"_guid, "")

QUOR_PDH_MARSHALLED_INTERFACES(E3)
