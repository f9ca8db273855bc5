/*
 * Declares the COM contract of the concatenation group members as macro lists, from which the
 * interface macros build the declarations. The transmit side offers alarm generation and a
 * writable sequence indicator, the receive side an expected indicator and, on a separate
 * interface, measured results. Each list is passed on by its interface's name, so a list and its
 * interface must keep matching names. The ids, slots and GUIDs are what clients bind to, so
 * changing them breaks existing callers.
 */
#pragma once
// The member layer's interfaces, each one list of its methods in slot order
// (layer_interface.h), their enumeration and classes: the transmit and
// receive members' sequence indicators and the receive member's statistics.
#include "instruments/transport/layers/gfp_vcat/vcg/vcg_interfaces.h"

// V is applied once to each enumerator. The same type serves the transmit member's AlarmType
// property and the receive member's GetAlarm argument, so a change here reaches both directions.
#define EVcgMemberAlarmType_VALUES(V)                                                                          \
    V(VcgMemberAlarmTypeLom) V(VcgMemberAlarmTypeOom1) V(VcgMemberAlarmTypeOom2) V(VcgMemberAlarmTypeSqm)      \
    V(VcgMemberAlarmTypePathAlarmSummary)
QUOR_LAYER_ENUM(EVcgMemberAlarmType, "{F03F3824-2B66-4428-AAA0-C7BA29D6AFEC}"_guid, "")

inline constexpr CLSID CLSID_ComVcgMemberInjection = "{08D9839E-9C12-4D59-B537-4E7B9D37B2E4}"_guid;
// Transmit and receive members are separate classes, so each needs its own CLSID; COM clients
// create an object by this value.
inline constexpr CLSID CLSID_ComVcgMemberInjectionRx = "{047BF134-FC92-410D-AFE2-3CE5EC3BA76A}"_guid;
inline constexpr CLSID CLSID_ComVcgMemberStatisticRx = "{79877A13-BA00-4D63-BF9B-E9FD010FC328}"_guid;

// A getter and putter of one property share an id, as 0x1C does for SequenceIndicator, but remain
// two rows because each takes its own slot. Ids count per interface: 0x1A is AlarmType here and
// MemberName on the receive injection. A row added in the middle would shift the slots after it.
#define IVcgMemberInjection_METHODS(X)                                                                         \
    X(Method, 0x19, GetAvailableAlarmTypes, IAlarmTypeList**)                                                  \
    X(CustomGet, 0x1A, AlarmType, EVcgMemberAlarmType)                                                         \
    X(CustomPut, 0x1A, AlarmType, EVcgMemberAlarmType)                                                         \
    X(CustomGet, 0x1B, AlarmGenerationStatus, VARIANT_BOOL)                                                    \
    X(CustomPut, 0x1B, AlarmGenerationStatus, VARIANT_BOOL)                                                    \
    X(CustomGet, 0x1C, SequenceIndicator, LONG)                                                                \
    X(CustomPut, 0x1C, SequenceIndicator, LONG)                                                                \
    X(CustomGet, 0x1D, MemberName, BSTR)                                                                       \
    X(Get, 0x1E, SequenceIndicatorValidity, VARIANT_BOOL, "ValidSqStatus")
// The first GUID identifies the interface and the second its event interface. COM ties an
// interface id to a fixed method layout, so a changed method list calls for a new id.
QUOR_LAYER_INTERFACE(IVcgMemberInjection, IBaseObject, "{E0978355-2243-488B-B2DA-6834A18673C4}"_guid,
                     IVcgMemberInjectionEvents, "{C10F2BD4-35B1-4678-9725-4743976A467D}"_guid,
                     "")

#define IVcgMemberInjectionRx_METHODS(X)                                                                       \
    X(CustomGet, 0x19, ExpectedSequenceIndicator, LONG)                                                        \
    X(CustomPut, 0x19, ExpectedSequenceIndicator, LONG)                                                        \
    X(CustomGet, 0x1A, MemberName, BSTR)                                                                       \
    X(Get, 0x1B, ExpectedSequenceIndicatorValidity, VARIANT_BOOL, "ValidSqStatus")
QUOR_LAYER_INTERFACE(IVcgMemberInjectionRx, IBaseObject, "{83DB94AC-6B2B-4AB1-8F15-E375B790FA1E}"_guid,
                     IVcgMemberInjectionRxEvents, "{597D4EFB-14EC-4AC6-915D-E63E5B4225B8}"_guid,
                     "")

#define IVcgMemberStatisticRx_METHODS(X)                                                                       \
    X(Method, (0x19, "", "AlarmType"), GetAlarm, EVcgMemberAlarmType, IAlarm**)                                                   \
    X(Get, 0x1A, DifferentialDelay, LONG, "DifferentialDelay")                                                 \
    X(Get, 0x1B, AcceptedSequenceIndicator, LONG, "AcceptedSequenceIndicator")
QUOR_LAYER_INTERFACE(IVcgMemberStatisticRx, IBaseObject, "{36CA8354-151F-4707-8DA2-4A4A7AF9D5D0}"_guid,
                     IVcgMemberStatisticRxEvents, "{3A5275ED-14D0-46D2-A451-A28485012D70}"_guid,
                     "")
