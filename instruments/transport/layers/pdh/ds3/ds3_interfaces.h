/*
 * Declares what a COM client sees of the DS3 layer: enumerations, class identifiers and
 * interfaces, each interface with its event interface. The method lists are macros taking X, so
 * one list can be expanded in several places, and they come from shared PDH and layer lists filled
 * in with the DS3 enumerations.
 */
#pragma once
// The DS3 layer's enumerations, classes and interfaces.
#include "instruments/transport/layers/pdh/common/pdh_interfaces.h"

// The position in the list is the value: unframed 0, M13 1, C-bit parity 2. State strings such as
// "UUA", the child rule {1, 2} and the record's default of 2 rest on these numbers, so a name must
// not be moved or inserted before another.
#define EDs3Framing_VALUES(V) V(Ds3FramingUnframed) V(Ds3FramingM13) V(Ds3FramingCBitParity)
QUOR_LAYER_ENUM(EDs3Framing, "{F929F0D7-E595-44AF-A43E-2B6D0082BE8D}"_guid, "DS3 framing.")
#define EDs3AlarmType_VALUES(V) V(Ds3AlarmTypeAis) V(Ds3AlarmTypeRai) V(Ds3AlarmTypeOof) V(Ds3AlarmTypeIdle)
QUOR_LAYER_ENUM(EDs3AlarmType, "{0A2D09A2-7889-4EB6-88A7-E81CF08625EC}"_guid, "DS3 Alarm Types.")
#define EDs3ErrorType_VALUES(V) V(Ds3ErrorTypeCBit) V(Ds3ErrorTypeFBit) V(Ds3ErrorTypePBit) V(Ds3ErrorTypeFebe)
QUOR_LAYER_ENUM(EDs3ErrorType, "{7A9149DD-5CE1-45D0-B080-8A0C04079E5D}"_guid, "DS3 Error Types.")

inline constexpr CLSID CLSID_ComDs3ConfigurationTx = "{CEDCA7E5-E898-4F16-BC2C-03D23541ADB7}"_guid;
inline constexpr CLSID CLSID_ComDs3Injection = "{1A72CEBA-6073-4FD1-BFBE-AB528E4B1ED0}"_guid;
inline constexpr CLSID CLSID_ComDs3ConfigurationRx = "{67344113-C13E-4B54-AB00-3AE62C9B9AFB}"_guid;
inline constexpr CLSID CLSID_ComDs3StatisticRx = "{60B5061B-8EFF-44D2-8AF3-BA192E3D8ED3}"_guid;

// Both directions expand the same method list, so a method added to it appears in the transmit and
// the receive interface alike.
#define IDs3ConfigurationTx_METHODS(X) QUOR_PDH_CONFIGURATION_METHODS(X, EDs3Framing)
QUOR_LAYER_INTERFACE(IDs3ConfigurationTx, IBaseConfiguration, "{B35CBB1D-B17A-49E7-885D-BEDF75B108B7}"_guid,
                     IDs3ConfigurationTxEvents, "{5CB2E9ED-A0A8-4148-8ECF-67441A44CD3D}"_guid,
                     "Manages the configuration options of the DS3 for the TX direction.")

// No spare bits: the types and the alarm type alone.
#define IDs3Injection_METHODS(X) QUOR_LAYER_INJECTION_METHODS(X, EDs3ErrorType, EDs3AlarmType)
QUOR_LAYER_INTERFACE(IDs3Injection, IBaseInjection, "{994EF1C7-F0AB-4736-A0B1-0A20C044AE48}"_guid, IDs3InjectionEvents,
                     "{ACA8F1BE-61C6-49FF-A80F-0A1D59DE79BC}"_guid, "Manages the injection functionalities of the DS3.")

#define IDs3ConfigurationRx_METHODS(X) QUOR_PDH_CONFIGURATION_METHODS(X, EDs3Framing)
QUOR_LAYER_INTERFACE(IDs3ConfigurationRx, IBaseConfiguration, "{BE77D375-1336-48C4-AC5B-C403FC29074B}"_guid,
                     IDs3ConfigurationRxEvents, "{4F173B70-01F2-4833-AC85-4A98C1190054}"_guid,
                     "Manages the configuration options of the DS3 for the RX direction.")

#define IDs3StatisticRx_METHODS(X) QUOR_PDH_STATISTIC_ITEMS(X, EDs3AlarmType, EDs3ErrorType)
QUOR_LAYER_INTERFACE(IDs3StatisticRx, IBaseObject, "{A8710930-1846-4339-B9E4-F36480420454}"_guid, IDs3StatisticRxEvents,
                     "{14AFE717-9432-4CD1-86FE-796539DB2F39}"_guid, "Provides the statistics for the DS3 for the RX direction.")

QUOR_PDH_MARSHALLED_INTERFACES(Ds3)
