/*
 * Declares what Automation clients see of the optical connector. Each _METHODS list feeds a
 * QUOR_LAYER_INTERFACE line, which ties the interface to its base, its id and a partner interface
 * for events, while the two enumerations give the lists their property types. The class ids name
 * the COM objects that the transmitter and receiver applications attach to their records. An
 * interface added here also has to join kOpticalConnectorInterfaces at the end, together with its
 * events partner, since that table gathers them for marshalling.
 */
#pragma once
// The optical connector's interfaces, each one list of its methods in slot
// order (layer_interface.h), their enumerations and classes: the transmit
// configuration (laser on or off, wavelength), the injection of a receive
// alarm, and the statistics of either direction.
#include "instruments/transport/object_model/com_alarm.h"
#include "instruments/transport/object_model/com_collection_interfaces.h"
#include "instruments/transport/object_model/com_collections.h"
#include "instruments/transport/object_model/com_item_interfaces.h"
#include "instruments/transport/object_model/object_model_interfaces.h"
#include "instruments/transport/layers/common/layer_interface.h"
#include "instruments/transport/layers/common/layer_types.h"
#include "platform/com/dispatch.h"
#include "platform/com/marshal_table.h"

// The order carries meaning: the transmitter's valid set, opc_tx::kWavelengths, is written as the
// numbers 0 and 1, which fit the first two names counted from zero. The unknown entry stays
// outside that set, so a name inserted before it would shift what the numbers select.
#define ELaserWavelength_VALUES(V) V(LaserWavelength1310) V(LaserWavelength1550) V(LaserWavelengthUnknown)
// The enumeration takes its names from the list above, whose macro name is the enumeration's name
// plus _VALUES, so the two have to be renamed together.
QUOR_LAYER_ENUM(ELaserWavelength, GUID{}, "")
#define EOpticalConnAlarmTypeRx_VALUES(V) V(OptConnAlarmTypeRxLos) V(OptConnAlarmTypeRxFrequency)
QUOR_LAYER_ENUM(EOpticalConnAlarmTypeRx, GUID{}, "")

inline constexpr CLSID CLSID_ComOpticalConnectorConfigurationTx = "{06A0110D-F7A7-406A-A99C-C867BF0C9AC3}"_guid;
// A client creates or recognises a COM class by this id, so a changed value breaks clients built
// against the old one.
inline constexpr CLSID CLSID_ComOpticalConnectorInjection = "{41EF9838-29CA-46ED-88D9-EA07A0C1C87F}"_guid;
// The two directions have separate statistic classes because their interfaces share no method: the
// transmitter reports output and detected wavelength, the receiver alarms, input, rates and power.
inline constexpr CLSID CLSID_ComOpticalConnectorStatisticTx = "{279D6AD1-A068-45AE-A8BA-800794172F80}"_guid;
// This is the only class of the receiver's layer, whose part list holds a single statistic record.
inline constexpr CLSID CLSID_ComOpticalConnectorStatisticRx = "{E3C14FD4-C00E-4F75-939D-3122757FD052}"_guid;

// A row gives the kind of method, its dispatch id, its name and its type, and for these kinds the
// record member behind it. A Get and a Put of one property share an id, as Automation expects, but
// take a slot each: LaserStatus has 0x34 twice and becomes get_LaserStatus and put_LaserStatus.
// Moving a row moves the slots after it and breaks compiled clients. VARIANT_BOOL is true as -1,
// not 1.
#define IOpticalConnectorConfigurationTx_METHODS(X)                                                             \
    X(Available, 0x32, GetAvailableLaserWavelengths, quor::transport::ComLaserWavelengthList, "LaserWavelength") \
    X(Get, 0x33, LaserWavelength, ELaserWavelength, "LaserWavelength")                                          \
    X(Put, 0x33, LaserWavelength, ELaserWavelength, "LaserWavelength")                                          \
    X(Get, 0x34, LaserStatus, VARIANT_BOOL, "LaserStatus")                                                      \
    X(Put, 0x34, LaserStatus, VARIANT_BOOL, "LaserStatus")
// This interface extends IBaseConfiguration where the other three extend IBaseObject, so its own
// ids must stay clear of the ones that base already uses.
QUOR_LAYER_INTERFACE(IOpticalConnectorConfigurationTx, IBaseConfiguration,
                     "{31747A4E-DB58-462F-9870-43275E51669E}"_guid, IOpticalConnectorConfigurationTxEvents,
                     "{0B2C8E61-5D47-4F0A-9E3B-6A1C2D4E5F70}"_guid,
                     "")

// The injection is no IBaseInjection: alarm generation alone.
#define IOpticalConnectorInjection_METHODS(X)                                                                   \
    X(NamedAvailable, 0x19, GetAvailableAlarmTypes, quor::transport::ComAlarmTypeList, "AlarmType")             \
    X(NamedGet, 0x1A, AlarmType, EOpticalConnAlarmTypeRx, "AlarmType")                                          \
    X(NamedPut, 0x1A, AlarmType, EOpticalConnAlarmTypeRx, "AlarmType")                                          \
    X(NamedGet, 0x1B, AlarmGenerationStatus, VARIANT_BOOL, "AlarmGenerationStatus")                             \
    X(NamedPut, 0x1B, AlarmGenerationStatus, VARIANT_BOOL, "AlarmGenerationStatus")
QUOR_LAYER_INTERFACE(IOpticalConnectorInjection, IBaseObject, "{580893E6-1A96-4091-B6B0-6DC602F25C4E}"_guid,
                     IOpticalConnectorInjectionEvents, "{C49B0CD8-64B8-450C-8A33-4B44BC91C5FF}"_guid,
                     "")

#define IOpticalConnectorStatisticTx_METHODS(X)                       \
    X(Get, 0x19, OutputStatus, VARIANT_BOOL, "OutputStatus")          \
    X(Get, 0x1A, LaserWavelengthDetected, ELaserWavelength, "LaserWavelength")
QUOR_LAYER_INTERFACE(IOpticalConnectorStatisticTx, IBaseObject, "{481CAE07-B557-4605-AB4E-8C9CA6442D89}"_guid,
                     IOpticalConnectorStatisticTxEvents, "{5E7A1B93-2C64-4D8F-A0B1-93C4D2E6F781}"_guid,
                     "")

// The rates travel as VT_CY holding the bit/s unscaled.
#define IOpticalConnectorStatisticRx_METHODS(X)                      \
    X(Method, 0x19, GetAlarm, EOpticalConnAlarmTypeRx, IAlarm**)     \
    X(Get, 0x1A, InputStatus, VARIANT_BOOL, "InputStatus")           \
    X(CustomGet, 0x1B, Frequency, VARIANT)                           \
    X(CustomGet, 0x1C, NominalFrequency, VARIANT)                    \
    X(CustomGet, 0x1D, FrequencyPositiveOffset, VARIANT)             \
    X(CustomGet, 0x1E, FrequencyNegativeOffset, VARIANT)             \
    X(Get, 0x1F, PowerLevel, double, "PowerLevel")                   \
    X(CustomGet, 0x20, FrequencyOffset, VARIANT)
QUOR_LAYER_INTERFACE(IOpticalConnectorStatisticRx, IBaseObject, "{048E3B16-F523-4414-B0E5-6FA390871C87}"_guid,
                     IOpticalConnectorStatisticRxEvents, "{7C2D4E85-9A16-4B3C-8D2F-1E5A6B7C8D92}"_guid,
                     "")

inline const quor::com::MarshalledInterfaces<
    IOpticalConnectorConfigurationTx, IOpticalConnectorConfigurationTxEvents, IOpticalConnectorInjection,
    IOpticalConnectorInjectionEvents, IOpticalConnectorStatisticTx, IOpticalConnectorStatisticTxEvents,
    IOpticalConnectorStatisticRx, IOpticalConnectorStatisticRxEvents>
    kOpticalConnectorInterfaces;
