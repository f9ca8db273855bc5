/*
 * Declares what a client sees of an E4: the framing, alarm and error enumerations, the class
 * identifiers, and separate interfaces for transmit configuration, injection, receive
 * configuration and receive statistics. Each interface gets its methods from row macros shared by
 * the PDH layers, which are given the E4 enumerations and, for injection and statistics, the name
 * and help of the three-bit spare group. The interface macros are not passed the _METHODS lists,
 * so each list must keep its interface's name as prefix.
 */
#pragma once
// The E4 layer's enumerations, classes and interfaces.
#include "instruments/transport/layers/pdh/common/pdh_interfaces.h"

// The order gives the stored numbers, Unframed 0 and Framed 1. The per-framing state strings of
// both applications are read by the same order, so swapping the two would exchange their meaning.
#define EE4Framing_VALUES(V) V(E4FramingUnframed) V(E4FramingFramed)
QUOR_LAYER_ENUM(EE4Framing, "{D3019DE5-6837-4840-8177-3BCBB2BD2104}"_guid, "E4 framing.")
#define EE4AlarmType_VALUES(V) V(E4AlarmTypeAis) V(E4AlarmTypeRai) V(E4AlarmTypeLof)
QUOR_LAYER_ENUM(EE4AlarmType, "{1DA76849-4614-4452-8D93-A8A31F17E162}"_guid, "E4 Alarm Types.")
#define EE4ErrorType_VALUES(V) V(E4ErrorTypeFas)
QUOR_LAYER_ENUM(EE4ErrorType, "{07736F23-704B-4E98-BFC2-564D640DAB6D}"_guid, "E4 Error Types.")

inline constexpr CLSID CLSID_ComE4ConfigurationTx = "{9931A4AB-6835-4A72-AB83-2742D3922710}"_guid;
inline constexpr CLSID CLSID_ComE4Injection = "{9FA7F2AB-685B-4E9D-B95D-3F64C63FFF2A}"_guid;
inline constexpr CLSID CLSID_ComE4ConfigurationRx = "{B7BD30A3-C743-46DF-9C23-23719DAA7694}"_guid;
inline constexpr CLSID CLSID_ComE4StatisticRx = "{92662E93-4601-4068-A394-250AEFC950FB}"_guid;

// Takes the shared rows with their help texts, where the receive side passes empty help arguments.
#define IE4ConfigurationTx_METHODS(X) QUOR_PDH_CONFIGURATION_METHODS(X, EE4Framing)
QUOR_LAYER_INTERFACE(IE4ConfigurationTx, IBaseConfiguration, "{1D9D326E-D032-4C9C-8E91-1AA698DD4603}"_guid,
                     IE4ConfigurationTxEvents, "{FD840DD1-2CEB-4357-A322-CD67E2B2A4B9}"_guid,
                     "Manages the configuration options of the E4 for the TX direction.")

#define IE4Injection_METHODS(X) \
    QUOR_PDH_INJECTION_METHODS(X, EE4ErrorType, EE4AlarmType, SpareBitG751, 0x37, 0x38, \
        "The G.751 spare bits, located in bit 14, 15 and 16.")
QUOR_LAYER_INTERFACE(IE4Injection, IBaseInjection, "{E6C50E21-B495-4DAD-BCF5-BF36AE2501B8}"_guid, IE4InjectionEvents,
                     "{F161EB13-A833-4191-8D98-4060F8700EA2}"_guid, "Manages the injection functionalities of the E4.")

// The receive side's description gives its framing rows no help, nor the
// statistic's snapshots.
#define IE4ConfigurationRx_METHODS(X) QUOR_PDH_CONFIGURATION_ROWS(X, EE4Framing, , )
QUOR_LAYER_INTERFACE(IE4ConfigurationRx, IBaseConfiguration, "{0722F392-FDC2-4163-82FF-C1B38F9B0CBE}"_guid,
                     IE4ConfigurationRxEvents, "{75FDE1E9-34BA-4001-B8C4-DBAB68063ECE}"_guid,
                     "Manages the configuration options of the E4 for the RX direction.")

#define IE4StatisticRx_METHODS(X) \
    QUOR_PDH_STATISTIC_HELPED_METHODS(X, QUOR_LAYER_HELP_NONE, EE4AlarmType, EE4ErrorType, SpareBitG751, 0x1B, 0x1C, \
        "The G.751 spare bits, located in bit 14, 15 and 16.")
QUOR_LAYER_INTERFACE(IE4StatisticRx, IBaseObject, "{D5DE6DDB-BE74-4DC6-87A0-64F5B86B2E1D}"_guid, IE4StatisticRxEvents,
                     "{B8ED4FE3-7C64-4E15-AAEF-DC6C10F61666}"_guid, "Provides the statistics for the E4 for the RX direction.")

QUOR_PDH_MARSHALLED_INTERFACES(E4)
