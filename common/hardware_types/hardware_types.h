#pragma once
// The shared hardware enumerations of the type library CindralLib, for C++
// code that imports it. Each enumeration is described once, as a list of
// (name, value) pairs, from which both the C++ enumeration and the type
// library's description are made, so names and values agree everywhere.
//
// Seven enumerations are, in the library, an enumeration whose name begins
// with an underscore and a public alias of the same name without it, the
// alias carrying the GUID; the other five are plain enumerations.
#include "platform/com/guid.h"

#define QUOR_CARD_TYPES(X)          \
    X(CARD_TYPE_PC_36, 0)           \
    X(CARD_TYPE_PCI_36, 1)          \
    X(CARD_TYPE_PCI_81L, 2)         \
    X(CARD_TYPE_OTHER, 3)           \
    X(CARD_TYPE_VKT_70, 4)          \
    X(CARD_TYPE_PCI_3_HIGHSPEED, 5)

#define QUOR_UNIT_TYPES(X)             \
    X(UNIT_TYPE_YVX_81P, 0)            \
    X(UNIT_TYPE_YVX_81H, 1)            \
    X(UNIT_TYPE_YVX_81L, 2)            \
    X(UNIT_TYPE_YVX_85P, 3)            \
    X(UNIT_TYPE_YVX_D, 4)              \
    X(UNIT_TYPE_YV_36, 5)              \
    X(UNIT_TYPE_VKT_70_2, 6)           \
    X(UNIT_TYPE_VKT_70_7, 7)           \
    X(UNIT_TYPE_VIRTUAL, 8)            \
    X(UNIT_TYPE_OTHER, 9)              \
    X(UNIT_TYPE_VKT_70_PROTOCOLE, 10)  \
    X(UNIT_TYPE_VKT_70, 11)            \
    X(UNIT_TYPE_VKT_70_8, 12)

#define QUOR_MODULE_TYPES(X) \
    X(MODULE_TYPE_REAL, 0)   \
    X(MODULE_TYPE_VIRTUAL, 1)

#define QUOR_MODULE_STATUSES(X)    \
    X(MODULE_STS_OK, 0)            \
    X(MODULE_STS_DEFECTIVE, 1)     \
    X(MODULE_STS_UNKNOWN, 2)       \
    X(MODULE_STS_INCOMPATIBLE_FIRMWARE_VERSION, 3)

#define QUOR_RESERVATION_STATUSES(X) \
    X(RES_STS_AVAILABLE, 0)          \
    X(RES_STS_IN_USE, 1)             \
    X(RES_STS_LOCKED_FOR_REMOVAL, 2)

#define QUOR_SYNC_MODES(X)   \
    X(SYNC_USE_INTERNAL, 0)  \
    X(SYNC_USE_EXTERNAL, 1)  \
    X(SYNC_PROVIDE_EXTERNAL, 2)

#define QUOR_TRIG_DESTINATIONS(X) \
    X(TRIG_LINE_A, 0)             \
    X(TRIG_LINE_B, 1)

#define QUOR_PLATFORM_TYPES(X) \
    X(PcPlatform, 1)           \
    X(Vkt20, 2)                \
    X(Vkt50, 3)                \
    X(Vkt70, 4)                \
    X(Yv30, 5)                 \
    X(Yvs81p, 6)               \
    X(Yvs85p, 7)

#define QUOR_SYNC_SOURCES(X) \
    X(SyncInternal, 0)       \
    X(SyncDE9In, 1)          \
    X(SyncBncIn, 2)

#define QUOR_TRIG_POLARITIES(X) \
    X(PolarityRisingEdge, 0)    \
    X(PolarityFallingEdge, 1)

#define QUOR_TRIG_LINES(X) \
    X(TrigA, 0)            \
    X(TrigB, 1)

#define QUOR_CONFIG_STATES(X)          \
    X(NotConfigured, 0)                \
    X(DefaultConfiguration, 1)         \
    X(InvalidUserConfiguration, 2)     \
    X(ApplicableUserConfiguration, 3)  \
    X(CurrentConfiguration, 4)         \
    X(UserConfiguration, 5)

#define QUOR_ENUM_MEMBER(name, value) name = value,

namespace CindralLib {

enum _ECardType : LONG { QUOR_CARD_TYPES(QUOR_ENUM_MEMBER) };
enum _EUnitType : LONG { QUOR_UNIT_TYPES(QUOR_ENUM_MEMBER) };
enum _EModuleType : LONG { QUOR_MODULE_TYPES(QUOR_ENUM_MEMBER) };
enum _EModuleStatus : LONG { QUOR_MODULE_STATUSES(QUOR_ENUM_MEMBER) };
enum _EReservationStatus : LONG { QUOR_RESERVATION_STATUSES(QUOR_ENUM_MEMBER) };
enum _ESyncMode : LONG { QUOR_SYNC_MODES(QUOR_ENUM_MEMBER) };
enum _ETrigDestination : LONG { QUOR_TRIG_DESTINATIONS(QUOR_ENUM_MEMBER) };
using ECardType = _ECardType;
using EUnitType = _EUnitType;
using EModuleType = _EModuleType;
using EModuleStatus = _EModuleStatus;
using EReservationStatus = _EReservationStatus;
using ESyncMode = _ESyncMode;
using ETrigDestination = _ETrigDestination;

enum EPlatformType : LONG { QUOR_PLATFORM_TYPES(QUOR_ENUM_MEMBER) };
enum ESyncSource : LONG { QUOR_SYNC_SOURCES(QUOR_ENUM_MEMBER) };
enum ETrigPolarity : LONG { QUOR_TRIG_POLARITIES(QUOR_ENUM_MEMBER) };
enum ETrigLine : LONG { QUOR_TRIG_LINES(QUOR_ENUM_MEMBER) };
enum EConfigState : LONG { QUOR_CONFIG_STATES(QUOR_ENUM_MEMBER) };

inline constexpr GUID LIBID_CindralLib = "{FB67CBD5-4092-4F5C-A04E-F8395D8BDFE9}"_guid;

}  // namespace CindralLib

#undef QUOR_ENUM_MEMBER
