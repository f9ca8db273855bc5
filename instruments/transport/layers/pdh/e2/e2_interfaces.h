/*
 * Declares the E2 layer's COM surface through macros: value lists become enumerations, and method
 * lists become interfaces, each paired with an events interface under an id of its own. A list has
 * to be defined before the macro that uses it is expanded. The ids identify the types to COM
 * clients, so a changed id is a different type to them.
 */
#pragma once
// The E2 layer's enumerations, classes and interfaces.
#include "instruments/transport/layers/pdh/common/pdh_interfaces.h"

// The order carries the values: Unframed is 0 and Framed is 1, and the records start with framing
// 1. The alarm list likewise has to agree with the keys 0, 1 and 2 of the statistic record.
#define EE2Framing_VALUES(V) V(E2FramingUnframed) V(E2FramingFramed)
QUOR_LAYER_ENUM(EE2Framing, "{E12854F4-822F-4897-8DDC-267BB732A91C}"_guid, "E2 framing.")
#define EE2AlarmType_VALUES(V) V(E2AlarmTypeAis) V(E2AlarmTypeRai) V(E2AlarmTypeLof)
QUOR_LAYER_ENUM(EE2AlarmType, "{38D4A518-67E4-4602-B9EC-5D40F69C6F31}"_guid, "E2 Alarm Types.")
#define EE2ErrorType_VALUES(V) V(E2ErrorTypeFas)
QUOR_LAYER_ENUM(EE2ErrorType, "{94777F7C-0E6E-4C73-A596-34551A1C2BD0}"_guid, "E2 Error Types.")

inline constexpr CLSID CLSID_ComE2ConfigurationTx = "{BC4E0185-E764-4825-AE36-763A7E66E16A}"_guid;
// The class ids are inline constants, so every source that includes this header shares one
// definition, and being constexpr they can serve as template arguments of the COM classes.
inline constexpr CLSID CLSID_ComE2Injection = "{308695CC-A1CA-4E42-8452-1AA7E935F18D}"_guid;
inline constexpr CLSID CLSID_ComE2ConfigurationRx = "{90CD6B13-BC48-4E1F-8F71-0844052A1D05}"_guid;
inline constexpr CLSID CLSID_ComE2StatisticRx = "{3B1533DC-4DA9-45FA-89D3-7F843C671E41}"_guid;

// A method list takes another macro X and applies it to its entries, so one list can be expanded
// in several ways.
#define IE2ConfigurationTx_METHODS(X) QUOR_PDH_CONFIGURATION_METHODS(X, EE2Framing)
QUOR_LAYER_INTERFACE(IE2ConfigurationTx, IBaseConfiguration, "{DD4C6B71-3CBC-49B3-B0AD-A721DF07CD77}"_guid,
                     IE2ConfigurationTxEvents, "{3600EB0B-9D12-4A00-B977-91AFC53DE213}"_guid,
                     "Manages the configuration options of the E2 for the TX direction.")

// The error-type members name their mode alone.
#define IE2Injection_METHODS(X)                                                                  \
    QUOR_LAYER_INJECTION_NAMED_METHODS(X, EE2ErrorType, EE2AlarmType, "mode", "mode", "mode") \
    QUOR_PDH_SPARE_METHODS(X, SpareBitG742, 0x37, 0x38, "The G.742 spare bit, located in bit 12.")
QUOR_LAYER_INTERFACE(IE2Injection, IBaseInjection, "{FB889E29-D6E4-4D8B-BF22-3DA7567866C8}"_guid, IE2InjectionEvents,
                     "{253D4AFE-C384-4E5B-A166-50A29B40C84B}"_guid, "Manages the injection functionalities of the E2.")

#define IE2ConfigurationRx_METHODS(X) QUOR_PDH_CONFIGURATION_METHODS(X, EE2Framing)
QUOR_LAYER_INTERFACE(IE2ConfigurationRx, IBaseConfiguration, "{815A6057-390B-4DB4-B5A7-4E330C0BE88A}"_guid,
                     IE2ConfigurationRxEvents, "{D2E77EF4-AE1A-4CA6-A09B-C8D50C2E4E8D}"_guid,
                     "Manages the configuration options of the E2 for the RX direction.")

#define IE2StatisticRx_METHODS(X) \
    QUOR_PDH_STATISTIC_METHODS(X, EE2AlarmType, EE2ErrorType, SpareBitG742, 0x37, 0x38, \
        "The G.742 spare bit, located in bit 12.")
QUOR_LAYER_INTERFACE(IE2StatisticRx, IBaseObject, "{B460EB7D-7BD5-4BA0-8A86-961C2F30481D}"_guid, IE2StatisticRxEvents,
                     "{C90C6FE4-41E6-4C7A-9161-9B300BEE8EA5}"_guid, "Provides the statistics for the E2 for the RX direction.")

QUOR_PDH_MARSHALLED_INTERFACES(E2)
