/*
 * Declares what COM clients see of the connector, almost wholly through list macros: each
 * interface has a _METHODS list that QUOR_LAYER_INTERFACE takes up together with its base, its
 * identifier and its events interface. Enumerations come first because the method lists use them
 * as parameter and property types. The table at the end names the interfaces and their events for
 * marshalling, so a new interface has to be added there as well as declared. It is an inline
 * variable, so the translation units that include this header share one object.
 */
#pragma once
// The electrical connector's interfaces, each one list of its methods in
// slot order (layer_interface.h), their enumerations and classes: the
// configuration of each direction, the injection, and the statistics of
// each direction.
#include "instruments/transport/object_model/com_alarm.h"
#include "instruments/transport/object_model/com_collection_interfaces.h"
#include "instruments/transport/object_model/com_collections.h"
#include "instruments/transport/object_model/com_error.h"
#include "instruments/transport/object_model/com_item_interfaces.h"
#include "instruments/transport/object_model/object_model_interfaces.h"
#include "instruments/transport/layers/common/layer_interface.h"
#include "instruments/transport/layers/common/layer_types.h"
#include "instruments/transport/layers/physical/electrical/layer_valued_enum.h"
#include "instruments/transport/layers/sonet_sdh/section/section_interfaces.h"
#include "platform/com/dispatch.h"
#include "platform/com/marshal_table.h"

// The position in the list is the value, counted from 0: B8ZS 0, HDB3 1, AMI 2, CMI 3, B3ZS 4. The
// signal tables in elec_conn_signals.cpp write these as bare numbers, for instance 4 for the DS3
// coding and {1, 2} for E1, and the configuration record stores them as bytes. A new coding
// therefore belongs at the end; one put in the middle would silently give the signals other
// codings.
#define ELineCoding_VALUES(V) \
    V(LineCodingB8zs) V(LineCodingHdb3) V(LineCodingAmi) V(LineCodingCmi) V(LineCodingB3zs)
// The enumerations below are tied to bare numbers in the same way. Termination 0 (Term) is the
// receiver's default, and 2 (Bridge) is listed for DS1 and E1 alone. Error types 0 (CV) and 1
// (EXZ) are kCv and kExz in the injection controller, and receive alarm 0 (LOS) is the one alarm
// that controller leaves valid. Reordering any of these lists means changing those numbers too.
QUOR_LAYER_ENUM(ELineCoding, GUID{}, "")
#define ETerminationMode_VALUES(V) V(TerminationModeTerm) V(TerminationModeMon) V(TerminationModeBridge)
QUOR_LAYER_ENUM(ETerminationMode, GUID{}, "")
#define EElectricalConnErrorType_VALUES(V) V(ElectConnErrorTypeCv) V(ElectConnErrorTypeExz)
QUOR_LAYER_ENUM(EElectricalConnErrorType, GUID{}, "")
#define EElectricalConnAlarmTypeRx_VALUES(V) V(ElectConnAlarmTypeRxLos) V(ElectConnAlarmTypeRxFrequency)
QUOR_LAYER_ENUM(EElectricalConnAlarmTypeRx, GUID{}, "")
#define EElectricalConnAlarmTypeTx_VALUES(V) V(ElectConnAlarmTypeTxLoc)
QUOR_LAYER_ENUM(EElectricalConnAlarmTypeTx, GUID{}, "")
// The line build-out: the power step relative to the standard cross-connect level.
#define ELbo_VALUES(V)                                                                                          \
    V(LboPos3dot4, 0) V(LboPos3dot0, 1) V(LboPos2dot4, 2) V(LboPos1dot8, 3) V(LboPos1dot2, 4) V(LboPos0dot6, 5) \
    V(Lbo0, 6) V(LboNeg7dot5, 7) V(LboNeg12, 8) V(LboNeg15, 9) V(LboNeg22dot5, 10) V(Lbo225To450, 32)           \
    V(Lbo0To225, 38) V(LboLongHaul, 64) V(LboShortHaul, 70)
QUOR_LAYER_VALUED_ENUM(ELbo)

inline constexpr CLSID CLSID_ComElectricalConnectorConfigurationRx = "{82A30F5F-CAE8-4233-9468-40132C786208}"_guid;
// COM clients ask for a class by its CLSID, so each must be unique and stay as it is once clients
// are built against it.
inline constexpr CLSID CLSID_ComElectricalConnectorConfigurationTx = "{D390D258-6293-4E49-8A25-2BFCC3BBDED7}"_guid;
inline constexpr CLSID CLSID_ComElectricalConnectorInjection = "{A85B593C-DE7B-4744-BEEE-61A9CBD4D73B}"_guid;
inline constexpr CLSID CLSID_ComElectricalConnectorStatisticRx = "{F95A0E6D-15ED-46FD-92E3-400B34B8E957}"_guid;
inline constexpr CLSID CLSID_ComElectricalConnectorStatisticTx = "{97459A6D-05CC-4A4D-9112-FCFF32EC466F}"_guid;

// Each row gives the kind of accessor, the dispatch id, the method name, the type and a text. Rows
// stand in slot order, so inserting or moving one shifts the vtable slots after it and breaks
// clients bound to the old layout. A Get and its Put share one dispatch id, here 0x34 and 0x35,
// since automation regards them as one property. "TerminationMode" is also the member name by
// which the receive controller finds its second value list; the transmit interface uses the same
// ids with "Lbo" in its place.
#define IElectricalConnectorConfigurationRx_METHODS(X)                                                         \
    X(Available, 0x32, GetAvailableTerminationModes, quor::transport::ComTerminationModeList, "TerminationMode") \
    X(Available, 0x33, GetAvailableLineCodings, quor::transport::ComLineCodingList, "LineCoding")               \
    X(Get, 0x34, TerminationMode, ETerminationMode, "TerminationMode")                                         \
    X(Put, 0x34, TerminationMode, ETerminationMode, "TerminationMode")                                         \
    X(Get, 0x35, LineCoding, ELineCoding, "LineCoding")                                                        \
    X(Put, 0x35, LineCoding, ELineCoding, "LineCoding")
// The first identifier belongs to the interface, the second to its events interface. Dispatch ids
// are shared with the inherited ones, so a new row must avoid those of IBaseConfiguration as well
// as the ids in its own list.
QUOR_LAYER_INTERFACE(IElectricalConnectorConfigurationRx, IBaseConfiguration,
                     "{4DAF302A-B004-403A-B84D-7FEDBED75869}"_guid, IElectricalConnectorConfigurationRxEvents,
                     "{C29E05BB-3B7A-414E-9F9F-186F3B7CC9BF}"_guid,
                     "Manages the configuration options of the Electrical Connector for the RX direction.")

#define IElectricalConnectorConfigurationTx_METHODS(X)                                          \
    X(Available, 0x32, GetAvailableLbos, quor::transport::ComLboList, "Lbo")                     \
    X(Available, 0x33, GetAvailableLineCodings, quor::transport::ComLineCodingList, "LineCoding") \
    X(Get, 0x34, Lbo, ELbo, "Lbo")                                                               \
    X(Put, 0x34, Lbo, ELbo, "Lbo")                                                               \
    X(Get, 0x35, LineCoding, ELineCoding, "LineCoding")                                          \
    X(Put, 0x35, LineCoding, ELineCoding, "LineCoding")
QUOR_LAYER_INTERFACE(IElectricalConnectorConfigurationTx, IBaseConfiguration,
                     "{E9CC8847-E4ED-4DFB-AFCB-E631726F3EE7}"_guid, IElectricalConnectorConfigurationTxEvents,
                     "{751221E5-6C5A-405B-81DD-FFD7878C8AE2}"_guid,
                     "")

#define IElectricalConnectorInjection_METHODS(X) \
    QUOR_LAYER_INJECTION_BARE_METHODS(X, EElectricalConnErrorType, EElectricalConnAlarmTypeRx, QUOR_INJECTION_MODE_NAMES)
QUOR_LAYER_INTERFACE(IElectricalConnectorInjection, IBaseInjection, "{ADF724EA-CC23-479E-8E10-D8769BEE1D23}"_guid,
                     IElectricalConnectorInjectionEvents, "{BB60D604-23D4-44C6-98F8-BC10A578D7AB}"_guid,
                     "")

// The rates travel as VT_CY holding the bit/s unscaled.
#define IElectricalConnectorStatisticRx_METHODS(X)                      \
    X(Method, (0x19, "", "AlarmType"), GetAlarm, EElectricalConnAlarmTypeRx, IAlarm**) \
    X(Method, (0x1A, "", "errorType"), GetError, EElectricalConnErrorType, IError**)   \
    X(Get, 0x1B, InputStatus, VARIANT_BOOL, "InputStatus")              \
    X(CustomGet, 0x1C, Frequency, VARIANT)                              \
    X(CustomGet, 0x1D, NominalFrequency, VARIANT)                       \
    X(CustomGet, 0x1E, FrequencyOffset, VARIANT)                        \
    X(CustomGet, 0x1F, FrequencyPositiveOffset, VARIANT)                \
    X(CustomGet, 0x20, FrequencyNegativeOffset, VARIANT)                \
    X(Get, 0x21, PowerLevel, double, "PowerLevel")                      \
    X(Get, 0x22, Amplitude, double, "Amplitude")
QUOR_LAYER_INTERFACE(IElectricalConnectorStatisticRx, IBaseObject, "{ADD217ED-4CD7-42EA-8F25-165969E5C4A9}"_guid,
                     IElectricalConnectorStatisticRxEvents, "{640657B7-9B25-4A25-B927-E42ED94B1EB9}"_guid,
                     "Provides the statistics for the Electrical Connector for the RX direction.")

#define IElectricalConnectorStatisticTx_METHODS(X)                  \
    X(Method, 0x19, GetAlarm, EElectricalConnAlarmTypeTx, IAlarm**) \
    X(Get, 0x1A, OutputStatus, VARIANT_BOOL, "OutputStatus")
QUOR_LAYER_INTERFACE(IElectricalConnectorStatisticTx, IBaseObject, "{5D3D7C31-6B93-41F2-ACBD-B6E67583E3A2}"_guid,
                     IElectricalConnectorStatisticTxEvents, "{FF05EDA8-606E-446A-B921-091AE6435B4F}"_guid,
                     "")

inline const quor::com::MarshalledInterfaces<
    IElectricalConnectorConfigurationRx, IElectricalConnectorConfigurationRxEvents,
    IElectricalConnectorConfigurationTx, IElectricalConnectorConfigurationTxEvents, IElectricalConnectorInjection,
    IElectricalConnectorInjectionEvents, IElectricalConnectorStatisticRx, IElectricalConnectorStatisticRxEvents,
    IElectricalConnectorStatisticTx, IElectricalConnectorStatisticTxEvents>
    kElectricalConnectorInterfaces;
