/*
 * Describes the COM side of both sections as lists that the layer macros expand into enumerations
 * and interfaces. Each entry of a method list gives its kind, number, method name and types, and a
 * property entry also names the record member behind it, so a call travels from the interface
 * through the kind's behaviour to that member. The kinds beginning with First serve the fields
 * that belong to timeslot 1. Received fields are cut out of overhead bytes by mask and shift,
 * whereas injected ones are members of their own. A list has to be defined before the macro that
 * expands it.
 */
#pragma once
// The section layers' interfaces, each one list of its methods in slot
// order (layer_interface.h), their enumerations and classes: the
// regenerator section's injection with its J0 trace and the overhead bytes
// of one timeslot, its receiver's expected trace, statistics and received
// overhead; the multiplex section's injection and overhead, its receiver's
// statistics, APS switching mode and received overhead.
#include "instruments/transport/object_model/com_alarm.h"
#include "instruments/transport/object_model/com_error.h"
#include "instruments/transport/object_model/com_item_interfaces.h"
#include "instruments/transport/layers/common/layer_injection_interface.h"
#include "instruments/transport/layers/sonet_sdh/section/section_overhead.h"

// Place in the list and number go together, and the controllers compare with plain numbers: SEF,
// second among the alarms below, is 1 in the regenerator section's controller, and B2 and MS-REI
// are 0 and 1 in the rate cap. Add a new value at the end, or those constants no longer match.
#define ERegeneratorSectionErrorType_VALUES(V) V(RegSectionErrorTypeB1)
// The macro receives the enumeration's name but not its list, which it reaches through the same
// name with _VALUES added. Rename the two together.
QUOR_LAYER_ENUM(ERegeneratorSectionErrorType, GUID{}, "")
#define ERegeneratorSectionAlarmType_VALUES(V) V(RegSectionAlarmTypeLof) V(RegSectionAlarmTypeSef) V(RegSectionAlarmTypeTim)
QUOR_LAYER_ENUM(ERegeneratorSectionAlarmType, GUID{}, "")
#define ERegeneratorSectionOhByte_VALUES(V) QUOR_RS_OH_BYTES(V, RegSectionOhByte)
QUOR_LAYER_ENUM(ERegeneratorSectionOhByte, GUID{}, "")
// Declared with the paths' records; named here for the library.
template <>
struct LayerEnumeration<ETraceFormat> {
    // Written out by hand because the enumeration already exists and must not be declared a second
    // time. The type library part in section_classes.cpp takes ETraceFormat in the same list as
    // the enumerations made by the macro, so these members have to keep the names and forms used
    // there.
    static constexpr const char* kName = "ETraceFormat";
    static constexpr GUID kGuid{};
    static constexpr const char* kHelp = "";
    // The names carry no numbers, so their order is what ties them to the values of ETraceFormat.
    // Keep it the same as in the enumeration's own declaration.
    static constexpr const char* kValues[] = {"TraceFormat16Byte", "TraceFormat64Byte"};
};

// Clients create a COM class by this identifier, so it has to stay as it is once programs are
// built against it, and a new class needs a fresh one. The constants are inline, which gives one
// shared object however many sources include the header.
inline constexpr CLSID CLSID_ComRegeneratorSectionInjection = "{BA266833-B88D-4D3D-8219-0455FE2CD585}"_guid;
// The overhead has a class of its own because it stands for a single timeslot, while the injection
// above covers the whole section. Its interface reads or sets one byte chosen by the enumeration,
// or restores the default bytes in one call.
inline constexpr CLSID CLSID_ComRegeneratorSectionOhInjection = "{DA247DDA-F421-4413-9233-D8D9C7BD0222}"_guid;

// The traced form of the common injection list brings in the J0 trace methods; the multiplex
// section uses the bare form further down. The section's own error and alarm enumerations are
// passed in, so the signatures stay typed. The common list is shared, so a change to it reaches
// each interface built on it.
#define IRegeneratorSectionInjection_METHODS(X) \
    QUOR_TRACED_INJECTION_METHODS(X, ERegeneratorSectionErrorType, ERegeneratorSectionAlarmType, QUOR_INJECTION_MODE_NAMES)
// The first identifier names the interface and the second its events interface, which in COM the
// client implements and the server calls. Methods of the base occupy the slots before those of
// this list, so a change to IBaseInjection moves them all. By the rules of COM, a published
// interface whose methods change needs a new identifier.
QUOR_LAYER_INTERFACE(IRegeneratorSectionInjection, IBaseInjection, "{C4949C61-027D-4D66-8F7C-99417ACCA08C}"_guid,
                     IRegeneratorSectionInjectionEvents, "{6214B538-6C4F-43C3-B3DD-389C941E04B3}"_guid,
                     "Manages the injection functionalities of the Regenerator Section Layer.")

#define IRegeneratorSectionOhInjection_METHODS(X)                                                  \
    X(Byte, 0x19, GetOhByte, ERegeneratorSectionOhByte)                                             \
    X(SetByte, 0x1A, SetOhByte, ERegeneratorSectionOhByte)                                          \
    X(Forward, 0x1B, RestoreDefaultOhBytes, RestoreDefaultOhBytes)
QUOR_LAYER_INTERFACE(IRegeneratorSectionOhInjection, IBaseObject, "{8E8C07B6-FB6D-4799-8B3F-3DC4D0824ED3}"_guid,
                     IRegeneratorSectionOhInjectionEvents, "{3F478BA2-A850-46AA-96D5-35098F4FA5DC}"_guid,
                     "Manages the injection functionalities of the Regenerator Section Overhead.")

// The regenerator section receiver: the expected trace and TIM monitoring,
// the section's alarms, errors and received trace, and the received
// overhead of one timeslot.
inline constexpr CLSID CLSID_ComRegeneratorSectionInjectionRx = "{63EF7399-6EB7-4B7E-AC08-274C9EF1FE24}"_guid;
// What the receiver has measured is read through this class, and what it should expect is set
// through the one before. Accordingly the statistics list has getters and items but no put.
inline constexpr CLSID CLSID_ComRegeneratorSectionStatisticRx = "{784B931A-A186-4AA6-BAE3-1A8AC74C3A83}"_guid;
// Hands out whole bytes of one timeslot and decodes no fields, unlike its multiplex section
// counterpart, which also splits S1, H1, K1 and K2.
inline constexpr CLSID CLSID_ComRegeneratorSectionOhStatisticRx = "{FAEF78DE-E124-4366-BF62-B0F8B00B1938}"_guid;

// The order of entries fixes the slots and is independent of the numbers: 0x1D stands between 0x19
// and 0x1A. The get and put of one property share a number, as COM dispatch ids do; otherwise a
// number must not repeat within a list. The trace methods take the format as an argument, even
// when ExpectedTraceFormat is already set. By COM custom the caller frees the string it gets from
// GetExpectedTrace and keeps ownership of the one it passes in. A VARIANT_BOOL that is true holds
// -1, so compare it with VARIANT_FALSE and not with 1.
#define IRegeneratorSectionInjectionRx_METHODS(X)                                                  \
    X(Get, 0x19, ExpectedTraceFormat, ETraceFormat, "ExpectedTraceFormat")                          \
    X(RetracedPut, 0x19, ExpectedTraceFormat, ETraceFormat, "ExpectedTraceFormat")                  \
    X(Available, 0x1D, GetAvailableTraceFormats, quor::transport::ComTraceFormatList, "ExpectedTraceFormat") \
    X(Method, 0x1A, GetExpectedTrace, ETraceFormat, BSTR*)                                          \
    X(Method, 0x1B, SetExpectedTrace, ETraceFormat, BSTR)                                           \
    X(Get, 0x1C, TimMonitoringStatus, VARIANT_BOOL, "TimMonitoringStatus")                          \
    X(Put, 0x1C, TimMonitoringStatus, VARIANT_BOOL, "TimMonitoringStatus")
// Despite its name this interface derives from IBaseObject and not from IBaseInjection, for its
// list generates no alarms or errors. Code that handles injections through the common base
// therefore cannot take it.
QUOR_LAYER_INTERFACE(IRegeneratorSectionInjectionRx, IBaseObject, "{4B262160-4EFD-4E87-9AA8-CD4877082566}"_guid,
                     IRegeneratorSectionInjectionRxEvents, "{17DF61B0-783D-4175-B012-84FF19FED3A1}"_guid,
                     "")

#define IRegeneratorSectionStatisticRx_METHODS(X)                                                  \
    X(Item, 0x19, GetAlarm, ERegeneratorSectionAlarmType, quor::transport::ComAlarm)                \
    X(Item, 0x1A, GetError, ERegeneratorSectionErrorType, quor::transport::ComError)                \
    X(Get, 0x1B, TraceFormat, ETraceFormat, "TraceFormat")                                          \
    X(Get, 0x1C, Trace, BSTR, "Trace")                                                              \
    X(Get, 0x1D, TraceValidityStatus, VARIANT_BOOL, "TraceValidityStatus")
QUOR_LAYER_INTERFACE(IRegeneratorSectionStatisticRx, IBaseObject, "{ED2E20EE-DA42-49EE-9C53-141C7E8AEDFE}"_guid,
                     IRegeneratorSectionStatisticRxEvents, "{964C6E65-1D7B-474E-AB2B-0B243369EA0F}"_guid,
                     "")

#define IRegeneratorSectionOhStatisticRx_METHODS(X) X(Byte, 0x19, GetOhByte, ERegeneratorSectionOhByte)
QUOR_LAYER_INTERFACE(IRegeneratorSectionOhStatisticRx, IBaseObject, "{5DC57DE2-40F2-4932-A232-C4A63E333666}"_guid,
                     IRegeneratorSectionOhStatisticRxEvents, "{E6451172-5533-47B6-BB6C-23003E5E74F2}"_guid,
                     "")

#define EMultiplexSectionErrorType_VALUES(V) V(MultSectionErrorTypeB2) V(MultSectionErrorTypeRei)
QUOR_LAYER_ENUM(EMultiplexSectionErrorType, GUID{}, "")
#define EMultiplexSectionAlarmType_VALUES(V) V(MultSectionAlarmTypeAis) V(MultSectionAlarmTypeRdi)
QUOR_LAYER_ENUM(EMultiplexSectionAlarmType, GUID{}, "")

#define EMultiplexSectionOhByte_VALUES(V) QUOR_MS_OH_BYTES(V, MultSectionOhByte)
QUOR_LAYER_ENUM(EMultiplexSectionOhByte, GUID{}, "")
#define ESsBits_VALUES(V) V(SsBits_00) V(SsBits_01) V(SsBits_10) V(SsBits_11)
QUOR_LAYER_ENUM(ESsBits, GUID{}, "")
#define EApsSwitchingMode_VALUES(V) V(ApsSwitchingModeLinear) V(ApsSwitchingModeRing)
QUOR_LAYER_ENUM(EApsSwitchingMode, GUID{}, "")
// Codes the module carries as they come: synchronisation status (S1) and
// the APS fields of K1 and K2, each value named by its field's number.
#define QUOR_NUMBERED_8(V, prefix) \
    V(prefix##_0) V(prefix##_1) V(prefix##_2) V(prefix##_3) V(prefix##_4) V(prefix##_5) V(prefix##_6) V(prefix##_7)
#define QUOR_NUMBERED_16(V, prefix)                                                                          \
    QUOR_NUMBERED_8(V, prefix) V(prefix##_8) V(prefix##_9) V(prefix##_10) V(prefix##_11) V(prefix##_12) \
        V(prefix##_13) V(prefix##_14) V(prefix##_15)
#define ESynchStatusMessage_VALUES(V) QUOR_NUMBERED_16(V, SynchStatusMessage)
QUOR_LAYER_ENUM(ESynchStatusMessage, GUID{}, "")
#define EApsLinearRequest_VALUES(V) QUOR_NUMBERED_16(V, ApsLinearRequest)
QUOR_LAYER_ENUM(EApsLinearRequest, GUID{}, "")
#define EApsRingRequest_VALUES(V) QUOR_NUMBERED_16(V, ApsRingRequest)
QUOR_LAYER_ENUM(EApsRingRequest, GUID{}, "")
#define EApsLinearChannelId_VALUES(V) QUOR_NUMBERED_16(V, ApsLinearChannelId)
QUOR_LAYER_ENUM(EApsLinearChannelId, GUID{}, "")
#define EApsRingNodeId_VALUES(V) QUOR_NUMBERED_16(V, ApsRingNodeId)
QUOR_LAYER_ENUM(EApsRingNodeId, GUID{}, "")
#define EApsLinearArchitecture_VALUES(V) V(ApsLinearArchitecture1Plus1) V(ApsLinearArchitecture1ToN)
QUOR_LAYER_ENUM(EApsLinearArchitecture, GUID{}, "")
#define EApsRingBridgeRequest_VALUES(V) V(ApsRingBridgeRequestShortPath) V(ApsRingBridgeRequestLongPath)
QUOR_LAYER_ENUM(EApsRingBridgeRequest, GUID{}, "")
#define EApsLinearOperationMode_VALUES(V) QUOR_NUMBERED_8(V, ApsLinearOperationMode)
QUOR_LAYER_ENUM(EApsLinearOperationMode, GUID{}, "")
#define EApsRingOperationMode_VALUES(V) QUOR_NUMBERED_8(V, ApsRingOperationMode)
QUOR_LAYER_ENUM(EApsRingOperationMode, GUID{}, "")

inline constexpr CLSID CLSID_ComMultiplexSectionInjection = "{C161C994-C59E-46D0-BAE2-3B0D66A23756}"_guid;
// The linear and ring getters of a field read the same member: a stored ApsRequest of 5 is
// ApsLinearRequest_5 through 0x2E and ApsRingRequest_5 through 0x2F. No APS field has a put of its
// own; SetLinearAps and SetRingAps each take five fields in one call. The S1 message and the SS
// bits can be put singly.
inline constexpr CLSID CLSID_ComMultiplexSectionOhInjection = "{1F38F365-43C1-4EE5-84D6-D160DD2D668D}"_guid;
// Alarms and errors are asked for by type, and each call hands back a COM object through a
// pointer. By the rules of COM the caller owns that reference and has to release it.
inline constexpr CLSID CLSID_ComMultiplexSectionStatisticRx = "{4DC63FC9-8995-42DF-A9EF-8437C6F5613C}"_guid;
// Holds one setting, the APS switching mode. Its two values, linear 0 and ring 1, are the ones the
// receiver's controller enters into the valid set at reset, so a further mode has to be added in
// both places.
inline constexpr CLSID CLSID_ComMultiplexSectionOhInjectionRx = "{5924A175-3C3A-448D-8136-5801B964911F}"_guid;
// In the masked entries the mask comes before the shift. A K1 of 0xB3 gives request 11 from the
// high half and 3 from the low half, read as channel or as destination node. A K2 of 0x5D gives 5
// as protected channel or source node, 1 from bit 3 as architecture or bridge request, and
// operation mode 5. An H1 of 0x6A gives (0x6A >> 2) & 3 = 2, which is SsBits_10. The linear and
// ring getters thus return the same bits under different types.
inline constexpr CLSID CLSID_ComMultiplexSectionOhStatisticRx = "{6CE33CAD-9C71-40C3-8B16-5D71EDA3FC2D}"_guid;

// The bare form is used because this section has no trace. The mode named in the strings is the
// error generation mode: the shared helpers in section_com_types.h take 0 as manual and 1 as
// automated and throw for any other value.
#define IMultiplexSectionInjection_METHODS(X) \
    QUOR_LAYER_INJECTION_BARE_METHODS(X, EMultiplexSectionErrorType, EMultiplexSectionAlarmType, "mode", \
                                       "mode", "mode, type")
// Shares IBaseInjection with the regenerator section, so a client can treat both injections alike
// through the base. The interface also appears in the marshalled list at the end of this header
// and in the table list of section_interfaces.cpp; a new interface of this kind needs an entry in
// each.
QUOR_LAYER_INTERFACE(IMultiplexSectionInjection, IBaseInjection, "{7A3782B3-B931-45DC-B135-5597DA35F14C}"_guid,
                     IMultiplexSectionInjectionEvents, "{B874526A-F2D5-462D-9572-042BDFCDE470}"_guid,
                     "")

// The overhead of one timeslot; the S1, SS-bit and APS members are
// timeslot 1's alone, and the ring view of a field is the linear one's member.
#define IMultiplexSectionOhInjection_METHODS(X)                                                          \
    X(FirstGet, 0x2B, SynchStatusMessage, ESynchStatusMessage, "SynchStatusMessage")                     \
    X(FirstForwardPut, 0x2B, SynchStatusMessage, ESynchStatusMessage, SetSynchStatusMessage)             \
    X(FirstGet, 0x2C, SsBits, ESsBits, "SsBits")                                                         \
    X(FirstPut, 0x2C, SsBits, ESsBits, "SsBits")                                                         \
    X(FirstGet, 0x2D, ApsSwitchingMode, EApsSwitchingMode, "ApsSwitchingMode")                           \
    X(FirstGet, 0x2E, ApsLinearRequest, EApsLinearRequest, "ApsRequest")                                 \
    X(FirstGet, 0x2F, ApsRingRequest, EApsRingRequest, "ApsRequest")                                     \
    X(FirstGet, 0x30, ApsChannel, EApsLinearChannelId, "ApsChannel")                                     \
    X(FirstGet, 0x31, ApsDestinationNodeId, EApsRingNodeId, "ApsDestinationNodeId")                      \
    X(FirstGet, 0x32, ApsProtectedChannel, EApsLinearChannelId, "ApsProtectedChannel")                   \
    X(FirstGet, 0x33, ApsSourceNodeId, EApsRingNodeId, "ApsSourceNodeId")                                \
    X(FirstGet, 0x34, ApsArchitecture, EApsLinearArchitecture, "ApsArchitecture")                        \
    X(FirstGet, 0x35, ApsBridgeRequest, EApsRingBridgeRequest, "ApsBridgeRequest")                       \
    X(FirstGet, 0x36, ApsLinearOperationMode, EApsLinearOperationMode, "ApsOperationMode")               \
    X(FirstGet, 0x37, ApsRingOperationMode, EApsRingOperationMode, "ApsOperationMode")                   \
    X(Byte, (0x19, "", "ohByte"), GetOhByte, EMultiplexSectionOhByte)                                    \
    X(Forward, (0x1A, "", "ohByte, ohByteValue"), SetOhByte, SetOhByte, EMultiplexSectionOhByte, LONG)   \
    X(Available, 0x1B, GetAvailableSynchStatusMessages, quor::transport::ComSynchStatusMessageList, "SynchStatusMessage") \
    X(Available, 0x1C, GetAvailableSsBits, quor::transport::ComSsBitsList, "SsBits")                     \
    X(Available, 0x1D, GetAvailableApsSwitchingModes, quor::transport::ComApsSwitchingModeList, "ApsSwitchingMode") \
    X(Available, 0x1E, GetAvailableApsLinearRequests, quor::transport::ComApsRequestList, "ApsRequest")  \
    X(Available, 0x1F, GetAvailableApsRingRequests, quor::transport::ComApsRequestList, "ApsRequest")    \
    X(Available, 0x20, GetAvailableApsChannels, quor::transport::ComApsChannelList, "ApsChannel")        \
    X(Available, 0x21, GetAvailableApsDestinationNodeIds, quor::transport::ComApsNodeIdList, "ApsDestinationNodeId") \
    X(Available, 0x22, GetAvailableApsProtectedChannels, quor::transport::ComApsChannelList, "ApsProtectedChannel") \
    X(Available, 0x23, GetAvailableApsSourceNodeIds, quor::transport::ComApsNodeIdList, "ApsSourceNodeId") \
    X(Available, 0x24, GetAvailableApsArchitectures, quor::transport::ComApsArchitectureList, "ApsArchitecture") \
    X(Available, 0x25, GetAvailableApsBridgeRequests, quor::transport::ComApsBridgeRequestList, "ApsBridgeRequest") \
    X(Available, 0x26, GetAvailableApsLinearOperationModes, quor::transport::ComApsOperationModeList, "ApsOperationMode") \
    X(Available, 0x27, GetAvailableApsRingOperationModes, quor::transport::ComApsOperationModeList, "ApsOperationMode") \
    X(FirstForward, (0x28, "", "apsRequest, ApsChannel, ApsProtectedChannel, ApsArchitecture, apsOperationMode"), \
      SetLinearAps, SetLinearAps, EApsLinearRequest, EApsLinearChannelId, EApsLinearChannelId,           \
      EApsLinearArchitecture, EApsLinearOperationMode)                                                   \
    X(FirstForward,                                                                                      \
      (0x29, "", "apsRequest, ApsDestinationNodeId, ApsSourceNodeId, ApsBridgeRequest, apsOperationMode"), \
      SetRingAps, SetRingAps, EApsRingRequest, EApsRingNodeId, EApsRingNodeId, EApsRingBridgeRequest,    \
      EApsRingOperationMode)                                                                             \
    X(Forward, 0x2A, RestoreDefaultOhBytes, ResetOhBytes)
QUOR_LAYER_INTERFACE(IMultiplexSectionOhInjection, IBaseObject, "{01DE4BA4-40BF-48C7-A379-D4576EDAE28D}"_guid,
                     IMultiplexSectionOhInjectionEvents, "{2CDA4F39-1600-4B55-9886-A7713CAF563B}"_guid,
                     "")

#define IMultiplexSectionStatisticRx_METHODS(X)                                                   \
    X(Item, (0x19, "", "AlarmType, ppAlarm"), GetAlarm, EMultiplexSectionAlarmType, quor::transport::ComAlarm) \
    X(Item, (0x1A, "", "errorType, ppError"), GetError, EMultiplexSectionErrorType, quor::transport::ComError)
QUOR_LAYER_INTERFACE(IMultiplexSectionStatisticRx, IBaseObject, "{E2053412-3DFA-47F0-9D25-00B098468E3B}"_guid,
                     IMultiplexSectionStatisticRxEvents, "{2A91C1A2-5965-47E7-AB97-B67508765529}"_guid,
                     "")

#define IMultiplexSectionOhInjectionRx_METHODS(X)                                                            \
    X(Available, (0x19, "", "ppApsSwitchingModes"), GetAvailableApsSwitchingModes,                          \
      quor::transport::ComApsSwitchingModeList, "ApsSwitchingMode")                                            \
    X(Get, (0x1A, "", "pApsSwitchingMode"), ApsSwitchingMode, EApsSwitchingMode, "ApsSwitchingMode")        \
    X(Put, 0x1A, ApsSwitchingMode, EApsSwitchingMode, "ApsSwitchingMode")
QUOR_LAYER_INTERFACE(IMultiplexSectionOhInjectionRx, IBaseObject, "{AB7C9805-5083-44FC-BC98-DECE33734627}"_guid,
                     IMultiplexSectionOhInjectionRxEvents, "{69B70312-8D3B-45B4-9018-238604F82543}"_guid,
                     "")

// The received overhead of one timeslot; the fields decoded from its bytes
// are timeslot 1's alone: field = (byte >> shift) & mask.
#define IMultiplexSectionOhStatisticRx_METHODS(X)                                                 \
    X(Byte, (0x19, "", "ohByte, pOhByte"), GetOhByte, EMultiplexSectionOhByte)                    \
    X(FirstMaskedGet, 0x1A, SynchStatusMessage, ESynchStatusMessage, "OhByteZ1S1", 0x0F, 0)       \
    X(FirstMaskedGet, 0x1B, SsBits, ESsBits, "OhByteH1", 0x03, 2)                                 \
    X(FirstMaskedGet, 0x1C, ApsLinearRequest, EApsLinearRequest, "OhByteK1", 0x0F, 4)             \
    X(FirstMaskedGet, 0x1D, ApsRingRequest, EApsRingRequest, "OhByteK1", 0x0F, 4)                 \
    X(FirstMaskedGet, 0x1E, ApsChannel, EApsLinearChannelId, "OhByteK1", 0x0F, 0)                 \
    X(FirstMaskedGet, 0x1F, ApsDestinationNodeId, EApsRingNodeId, "OhByteK1", 0x0F, 0)            \
    X(FirstMaskedGet, 0x20, ApsProtectedChannel, EApsLinearChannelId, "OhByteK2", 0x0F, 4)        \
    X(FirstMaskedGet, 0x21, ApsSourceNodeId, EApsRingNodeId, "OhByteK2", 0x0F, 4)                 \
    X(FirstMaskedGet, 0x22, ApsArchitecture, EApsLinearArchitecture, "OhByteK2", 0x01, 3)         \
    X(FirstMaskedGet, 0x23, ApsBridgeRequest, EApsRingBridgeRequest, "OhByteK2", 0x01, 3)         \
    X(FirstMaskedGet, 0x24, ApsLinearOperationMode, EApsLinearOperationMode, "OhByteK2", 0x07, 0) \
    X(FirstMaskedGet, 0x25, ApsRingOperationMode, EApsRingOperationMode, "OhByteK2", 0x07, 0)
QUOR_LAYER_INTERFACE(IMultiplexSectionOhStatisticRx, IBaseObject, "{69CB9D6E-98F0-4FDB-8D37-B68ED6AE7722}"_guid,
                     IMultiplexSectionOhStatisticRxEvents, "{436549E2-DE4B-43D7-AD3E-A7066D1E7D7B}"_guid,
                     "")

inline const LayerMarshalledInterfaces<IRegeneratorSectionInjection, IRegeneratorSectionOhInjection,
                                       IRegeneratorSectionInjectionRx, IRegeneratorSectionStatisticRx,
                                       IRegeneratorSectionOhStatisticRx, IMultiplexSectionInjection,
                                       IMultiplexSectionOhInjection, IMultiplexSectionStatisticRx,
                                       IMultiplexSectionOhInjectionRx, IMultiplexSectionOhStatisticRx>
    kSectionInterfaces;
