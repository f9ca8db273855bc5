/*
 * Describes external timing to COM clients through macro lists, so that an enumeration or
 * interface is written once and expanded by QUOR_LAYER_ENUM or QUOR_LAYER_INTERFACE. The
 * enumerations come first because the method lists use them as parameter and property types. The
 * configuration interfaces pair lists of available choices with the properties those choices apply
 * to; the statistic interfaces hand out alarms by enumeration value and, on receive, the rates.
 * Receive and transmit stay separate interfaces with their own classes and events, and
 * kExternalTimingInterfaces at the end gathers the interfaces and their event interfaces for
 * marshalling.
 */
#pragma once
// The external timing interfaces, each one list of its methods in slot
// order (layer_interface.h), their enumerations and classes: the
// configuration and statistics of each direction. The line coding,
// termination and line build-out are the electrical connector's.
#include "instruments/transport/layers/physical/electrical/electrical_interfaces.h"

// The order is significant. The configuration controller restates these values as the bytes 0 to 4
// (none 0, DS1 1, E1 Bantam 2, E1 BNC 3, 2 MHz 4) and chooses permitted types and offers by them.
// A value inserted after DS1 would make E1 Bantam 3, which the controller would still treat as
// BNC. A value added at the end without a case there gets the default: no framings, line codings
// or build-outs.
#define EExternalTimingInterfaceType_VALUES(V) \
    V(ExtTimingIfTypeNone) V(ExtTimingIfTypeDs1) V(ExtTimingIfTypeE1Bantam) V(ExtTimingIfTypeE1Bnc) V(ExtTimingIfType2Mhz)
// The enumerations that follow are positional too. SF and ESF are 0 and 1 and the PCM30 and PCM31
// forms 2 to 5, so the controller's {0, 1} for DS1 and {2, 3, 4, 5} for E1 depend on that order.
// Clock modes 0 to 2 are internal, external and recovered; backplane, 3, lies outside the set
// given by the transmit reset. The receive alarms run from LOS 0 to frequency 3, like the indexes
// in kExternalTimingStatisticRxMembers.
QUOR_LAYER_ENUM(EExternalTimingInterfaceType, GUID{}, "")
#define EExternalTimingFraming_VALUES(V)                                                               \
    V(ExtTimingFramingSf) V(ExtTimingFramingEsf) V(ExtTimingFramingPcm30) V(ExtTimingFramingPcm30Crc) \
    V(ExtTimingFramingPcm31) V(ExtTimingFramingPcm31Crc)
QUOR_LAYER_ENUM(EExternalTimingFraming, GUID{}, "")
#define EExternalTimingClockMode_VALUES(V) \
    V(ExtTimingClockModeInternal) V(ExtTimingClockModeExternal) V(ExtTimingClockModeRecovered) V(ExtTimingClockModeBackplane)
QUOR_LAYER_ENUM(EExternalTimingClockMode, GUID{}, "")
#define EExternalTimingAlarmTypeRx_VALUES(V) \
    V(ExtTimingAlarmTypeRxLos) V(ExtTimingAlarmTypeRxLof) V(ExtTimingAlarmTypeRxAis) V(ExtTimingAlarmTypeRxFrequency)
QUOR_LAYER_ENUM(EExternalTimingAlarmTypeRx, GUID{}, "")
#define EExternalTimingAlarmTypeTx_VALUES(V) V(ExtTimingAlarmTypeTxLoc)
QUOR_LAYER_ENUM(EExternalTimingAlarmTypeTx, GUID{}, "")

inline constexpr CLSID CLSID_ComExternalTimingConfigurationRx = "{C13B17F7-0E8D-4FC9-8930-3EEDC56AD89F}"_guid;
// A CLSID is the identity by which COM clients know the class, so it has to stay fixed once
// clients use it. Transmit needs a class apart from receive because its interface differs: it has
// clock mode and build-out where receive has termination mode.
inline constexpr CLSID CLSID_ComExternalTimingConfigurationTx = "{DC340AAB-4525-4B1A-B5B8-14EC65A05783}"_guid;
// The receive statistics have a class of their own because their interface adds three rates to
// GetAlarm. The rates are passed as VARIANT since they are 64-bit values, and they are read-only:
// the list gives them a CustomGet entry and no setter.
inline constexpr CLSID CLSID_ComExternalTimingStatisticRx = "{E04DB73C-73F3-4119-8EA4-E8C0D68F93AF}"_guid;
// The transmit statistics offer GetAlarm alone. It has the same DISPID as on receive, 0x19, but
// takes EExternalTimingAlarmTypeTx, in which 0 is loss of clock and not LOS.
inline constexpr CLSID CLSID_ComExternalTimingStatisticTx = "{FB375154-D539-4E68-89F8-EED3F741D933}"_guid;

// The lists both directions have, at each one's DISPIDs.
#define QUOR_EXT_TIMING_AVAILABLE_FRAMINGS(X, id)                                                    \
    X(Available,                                                                                     \
      (id, "Retrieves list of available framings for the signal. The returned framings are of type " \
           "EExternalTimingFraming."),                                                               \
      GetAvailableFramings, quor::transport::ComFramingList, "Framing")
// The DISPID is a parameter because the directions place this method differently: 0x33 on receive
// and 0x35 on transmit. The text and the list type stay shared, so a change here reaches both
// interfaces.
#define QUOR_EXT_TIMING_AVAILABLE_INTERFACE_TYPES(X, id)                                                        \
    X(Available,                                                                                                \
      (id, "Retrieves list of available interface types for the external timing. The returned interface types " \
           "are of type EExternalTimingInterfaceType."),                                                        \
      GetAvailableInterfaceTypes, quor::transport::ComExternalTimingInterfaceTypeList, "InterfaceType")
// Both directions happen to use 0x34 for this method, yet the id is still passed in, which keeps
// the complete numbering of an interface visible in its own list. ELineCoding comes from the
// electrical header included above.
#define QUOR_EXT_TIMING_AVAILABLE_LINE_CODINGS(X, id)                                                            \
    X(Available,                                                                                                 \
      (id, "Retrieves list of available line codings for the external timing. The returned line codings are of " \
           "type ELineCoding."),                                                                                 \
      GetAvailableLineCodings, quor::transport::ComLineCodingList, "LineCoding")

// Entries are in slot order, so inserting or moving one shifts the later slots and breaks clients
// compiled against the old layout. The DISPIDs run without a gap from 0x32 to 0x39: four lists of
// choices, then the four properties. They are not interchangeable with the transmit ones: Framing
// is 0x36 here and 0x39 there, so a late-bound client has to look up the id on the interface it
// holds.
#define IExternalTimingConfigurationRx_METHODS(X)                                                               \
    QUOR_EXT_TIMING_AVAILABLE_FRAMINGS(X, 0x32)                                                                 \
    QUOR_EXT_TIMING_AVAILABLE_INTERFACE_TYPES(X, 0x33)                                                          \
    QUOR_EXT_TIMING_AVAILABLE_LINE_CODINGS(X, 0x34)                                                             \
    X(Available,                                                                                                \
      (0x35, "Retrieves list of available termination modes for the external timing. The returned termination " \
             "modes are of type ETerminationMode."),                                                            \
      GetAvailableTerminationModes, quor::transport::ComTerminationModeList, "TerminationMode")                 \
    QUOR_LAYER_PROPERTY(X, (0x36, "The framing of the signal."), Framing, EExternalTimingFraming)               \
    QUOR_LAYER_PROPERTY(X, (0x37, "The external timing interface type selection."), InterfaceType,              \
                        EExternalTimingInterfaceType)                                                           \
    QUOR_LAYER_PROPERTY(X, (0x38, "The external timing line coding."), LineCoding, ELineCoding)                 \
    QUOR_LAYER_PROPERTY(X, (0x39, "The external timing termination mode."), TerminationMode, ETerminationMode)
// The first GUID belongs to the interface and the second to its event interface. The method list
// is not an argument, so it has to be defined above under the interface's name followed by
// _METHODS. Configurations derive from IBaseConfiguration, statistics from IBaseObject. An
// interface added here also needs its events point and both its entries in
// kExternalTimingInterfaces below.
QUOR_LAYER_INTERFACE(IExternalTimingConfigurationRx, IBaseConfiguration, "{36F58FCE-05FD-4177-8B3B-D96AB932F7B2}"_guid,
                     IExternalTimingConfigurationRxEvents, "{43489183-A081-4ED2-B564-DA354164D5AA}"_guid,
                     "Manages the configuration options of the External Timing for the RX direction.")

#define IExternalTimingConfigurationTx_METHODS(X)                                                                    \
    X(Available,                                                                                                     \
      (0x32, "Retrieves list of available clock modes. The returned clock modes are of type "                        \
             "EExternalTimingClockMode."),                                                                           \
      GetAvailableClockModes, quor::transport::ComExternalTimingClockModeList, "ClockMode")                          \
    QUOR_EXT_TIMING_AVAILABLE_FRAMINGS(X, 0x33)                                                                      \
    QUOR_EXT_TIMING_AVAILABLE_LINE_CODINGS(X, 0x34)                                                                  \
    QUOR_EXT_TIMING_AVAILABLE_INTERFACE_TYPES(X, 0x35)                                                               \
    X(Available,                                                                                                     \
      (0x36, "Retrieves list of available LBOs for the external timing in dB. The returned LBOs are of type ELbo."), \
      GetAvailableLbos, quor::transport::ComLboList, "Lbo")                                                          \
    QUOR_LAYER_PROPERTY(X, (0x37, "The external timing interface type selection."), InterfaceType,                   \
                        EExternalTimingInterfaceType)                                                                \
    QUOR_LAYER_PROPERTY(X, (0x38, "The clock mode."), ClockMode, EExternalTimingClockMode)                           \
    QUOR_LAYER_PROPERTY(X, (0x39, "The framing of the signal."), Framing, EExternalTimingFraming)                    \
    QUOR_LAYER_PROPERTY(X, (0x3A, "The external timing line coding."), LineCoding, ELineCoding)                      \
    QUOR_LAYER_PROPERTY(X, (0x3B, "The Line Build Out of the external timing in dB."), Lbo, ELbo)
QUOR_LAYER_INTERFACE(IExternalTimingConfigurationTx, IBaseConfiguration, "{8912BED9-0D9D-4637-9FA6-43AFF374228D}"_guid,
                     IExternalTimingConfigurationTxEvents, "{DCC9098D-1605-43A2-92EE-27E52B431FF2}"_guid,
                     "Manages the configuration options of the External Timing for the TX direction.")

#define IExternalTimingStatisticRx_METHODS(X)                                                                  \
    X(Method,                                                                                                  \
      (0x19, "Retrieves an interface containing the properties of an alarm (current state, history state and " \
             "alarmed seconds).", "AlarmType"),                                                                \
      GetAlarm, EExternalTimingAlarmTypeRx, IAlarm**)                                                          \
    X(CustomGet,                                                                                               \
      (0x1A, "The frequency value in BPS. Value is stored in the 64-bit currency field."),                     \
      Frequency, VARIANT)                                                                                      \
    X(CustomGet,                                                                                               \
      (0x1B, "The nominal frequency in BPS. Value is stored in the 64-bit currency field."),                   \
      NominalFrequency, VARIANT)                                                                               \
    X(CustomGet,                                                                                               \
      (0x1C, "The frequency offset in BPS. Value is stored in the 64-bit currency field."),                    \
      FrequencyOffset, VARIANT)
QUOR_LAYER_INTERFACE(IExternalTimingStatisticRx, IBaseObject, "{C8073E80-9E24-4022-9BD3-A401B5B60D5C}"_guid,
                     IExternalTimingStatisticRxEvents, "{7AB614DF-7F2C-4847-A979-F8FAD98D807C}"_guid,
                     "Provides the statistics for the external timing for the RX direction.")
#define IExternalTimingStatisticTx_METHODS(X)                                                                  \
    X(Method,                                                                                                  \
      (0x19, "Retrieves an interface containing the properties of an alarm (current state, history state and " \
             "alarmed seconds).", "AlarmType"),                                                                \
      GetAlarm, EExternalTimingAlarmTypeTx, IAlarm**)
QUOR_LAYER_INTERFACE(IExternalTimingStatisticTx, IBaseObject, "{1EE27862-58E1-44E5-BECE-6F90426FF609}"_guid,
                     IExternalTimingStatisticTxEvents, "{4D845FD2-16D1-451C-A848-E52445C0871E}"_guid,
                     "Provides the statistics for the external timing for the TX direction.")

// Each class also offers a connection point for its own events.
QUOR_LAYER_OWN_EVENTS_POINT(IExternalTimingConfigurationRx)
QUOR_LAYER_OWN_EVENTS_POINT(IExternalTimingConfigurationTx)
QUOR_LAYER_OWN_EVENTS_POINT(IExternalTimingStatisticRx)
QUOR_LAYER_OWN_EVENTS_POINT(IExternalTimingStatisticTx)

inline const quor::com::MarshalledInterfaces<
    IExternalTimingConfigurationRx, IExternalTimingConfigurationRxEvents, IExternalTimingConfigurationTx,
    IExternalTimingConfigurationTxEvents, IExternalTimingStatisticRx, IExternalTimingStatisticRxEvents,
    IExternalTimingStatisticTx, IExternalTimingStatisticTxEvents>
    kExternalTimingInterfaces;
