/*
 * Declares the DS1 enumerations, class identifiers and interfaces from list macros, each standing
 * just before the line that names the same enumeration or interface. The two configuration
 * interfaces derive from IBaseConfiguration, the injection from IBaseInjection and the statistics
 * from IBaseObject, and each is paired with an events interface of its own. The class identifiers
 * serve as template arguments of the COM classes, so they have to stay constant expressions.
 */
#pragma once
// The DS1 layer's enumerations, classes and interfaces.
#include "instruments/transport/layers/pdh/common/pdh_interfaces.h"

// The order gives the values: unframed is 0, SF 1 and ESF 2, the numbers that kDs1ResetFramings,
// the injection's type rows and the record's default of 2 rely on. Moving an entry would put them
// out of step. The alarm and error lists below are tied to the statistics record's numbers in the
// same way, for example OOF 2 and CRC-6 1.
#define EDs1Framing_VALUES(V) V(Ds1FramingUnframed) V(Ds1FramingSf) V(Ds1FramingEsf)
QUOR_LAYER_ENUM(EDs1Framing, "{CC6C236A-B959-4D44-8670-F4D9DC6D28DC}"_guid, "DS1 framing.")
#define EDs1AlarmType_VALUES(V) V(Ds1AlarmTypeAis) V(Ds1AlarmTypeRai) V(Ds1AlarmTypeOof)
QUOR_LAYER_ENUM(EDs1AlarmType, GUID{}, "DS1 Alarm Types.")
#define EDs1ErrorType_VALUES(V) V(Ds1ErrorTypeFBit) V(Ds1ErrorTypeCrc6)
QUOR_LAYER_ENUM(EDs1ErrorType, GUID{}, "DS1 Error Types.")

inline constexpr CLSID CLSID_ComDs1ConfigurationTx = "{15040D01-A3A5-41BF-957B-D86AE76DAFDB}"_guid;
inline constexpr CLSID CLSID_ComDs1Injection = "{D7FFD791-B97B-4EAA-AD0C-57D2A2BB4D0E}"_guid;
inline constexpr CLSID CLSID_ComDs1ConfigurationRx = "{69C20F94-550C-4EC9-82E7-A193259AB2EC}"_guid;
inline constexpr CLSID CLSID_ComDs1StatisticRx = "{5B7096EE-61ED-4CF9-AD3C-B1D87421BF91}"_guid;

// Both directions use this method list with the same framing type, but under separate interfaces
// and identifiers.
#define IDs1ConfigurationTx_METHODS(X) QUOR_PDH_CONFIGURATION_METHODS(X, EDs1Framing)
QUOR_LAYER_INTERFACE(IDs1ConfigurationTx, IBaseConfiguration, "{9974F937-5076-4A87-AEDD-9B9DD5380B0E}"_guid,
                     IDs1ConfigurationTxEvents, "{7255EB86-19D0-4788-A996-39B03B8C8544}"_guid,
                     "Manages the configuration options of the DS1 for the TX direction.")

#define IDs1Injection_METHODS(X) QUOR_LAYER_INJECTION_METHODS(X, EDs1ErrorType, EDs1AlarmType)
QUOR_LAYER_INTERFACE(IDs1Injection, IBaseInjection, "{871588CF-F046-4F78-8FF1-A960C25012EA}"_guid,
                     IDs1InjectionEvents, "{4C76B6A8-C3C6-4F9F-9190-26D9739F0420}"_guid,
                     "Manages the injection functionalities of the DS1.")

#define IDs1ConfigurationRx_METHODS(X) QUOR_PDH_CONFIGURATION_METHODS(X, EDs1Framing)
QUOR_LAYER_INTERFACE(IDs1ConfigurationRx, IBaseConfiguration, "{DC744AFE-52A7-4A14-8815-40B04EB7290A}"_guid,
                     IDs1ConfigurationRxEvents, "{9F5736E8-300E-4D2A-8D99-4C532F6E869C}"_guid,
                     "Manages the configuration options of the DS1 for the RX direction.")

#define IDs1StatisticRx_METHODS(X) QUOR_PDH_STATISTIC_ITEMS(X, EDs1AlarmType, EDs1ErrorType)
QUOR_LAYER_INTERFACE(IDs1StatisticRx, IBaseObject, "{525932DB-F324-4656-8ECE-B0DA68C9F209}"_guid,
                     IDs1StatisticRxEvents, "{61F711BC-5094-472D-87B6-3FE164735A4D}"_guid,
                     "Provides the statistics for the DS1 for the RX direction.")

QUOR_PDH_MARSHALLED_INTERFACES(Ds1)
