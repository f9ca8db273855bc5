#pragma once
// The interface lists every PDH layer shares, given its enumerations, its
// spare-bit member and the DISPIDs of the spare bit and its mask.
#include "instruments/transport/layers/pdh/common/pdh_com.h"
#include "instruments/transport/layers/sonet_sdh/section/section_interfaces.h"

// The framing, its valid set, its value (a failed put leaves the coupled
// twin's copy as it was too).
#define QUOR_PDH_CONFIGURATION_METHODS(X, FramingT)                                           \
    X(Available, 0x32, GetAvailableFramings, quor::transport::ComFramingList, "Framing")       \
    X(Get, 0x33, Framing, FramingT, "Framing")                                                \
    X(CoupledPut, 0x33, Framing, FramingT, "Framing")

// The alarm and error types, then the spare bit (read through its mask,
// written within its range) and its mask, which only the module writes.
#define QUOR_PDH_INJECTION_METHODS(X, ErrorT, AlarmT, Spare, SpareId, MaskId) \
    QUOR_LAYER_INJECTION_METHODS(X, ErrorT, AlarmT)                         \
    X(MaskedMemberGet, SpareId, Spare, LONG, #Spare, #Spare "Mask")           \
    X(BoundedPut, SpareId, Spare, LONG, #Spare)                               \
    X(Get, MaskId, Spare##Mask, LONG, #Spare "Mask")

// Alarm and error snapshots by type.
#define QUOR_PDH_STATISTIC_ITEMS(X, AlarmT, ErrorT)                          \
    X(Item, 0x19, GetAlarm, AlarmT, quor::transport::ComAlarm, kPdhItemKeys) \
    X(Item, 0x1A, GetError, ErrorT, quor::transport::ComError, kPdhItemKeys)

// The snapshots, the received spare bit through its mask, and the mask.
#define QUOR_PDH_STATISTIC_METHODS(X, AlarmT, ErrorT, Spare, SpareId, MaskId)  \
    QUOR_PDH_STATISTIC_ITEMS(X, AlarmT, ErrorT)                               \
    X(MaskedMemberGet, SpareId, Spare, LONG, #Spare, #Spare "Mask")           \
    X(Get, MaskId, Spare##Mask, LONG, #Spare "Mask")
