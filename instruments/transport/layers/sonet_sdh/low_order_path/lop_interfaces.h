/*
 * Describes the low-order path to COM as data: a list macro holds the values of an enumeration or
 * the methods of an interface, and the macro call after it turns that list into the type. List and
 * type share a name, so ELopErrorType goes with ELopErrorType_VALUES and ILopInjection with
 * ILopInjection_METHODS. The get and put entries of PathSignalLabel share the number 0x1D, as the
 * two halves of one property do. The marshalling objects at the end of each half name every
 * interface beside its event interface.
 */
#pragma once
// The low-order path's interfaces, each one list of its methods in slot
// order, their enumerations and classes: the transmitter's injection with
// its J2 trace and its overhead bytes with the V5 signal label.
#include "instruments/transport/layers/sonet_sdh/path/path_interfaces.h"

// The order counts, because the numbers are used bare elsewhere: LpErrorRateCap takes 0 as BIP,
// with two bits, and 1 as REI, with one. A new type goes at the end and also needs an entry in
// kErrorTypes, or the controller refuses it.
#define ELopErrorType_VALUES(V) V(LopErrorTypeBip) V(LopErrorTypeRei)
QUOR_LAYER_ENUM(ELopErrorType, GUID{}, "")
#define ELopAlarmType_VALUES(V)                                                                               \
    V(LopAlarmTypeAis) V(LopAlarmTypeRdi) V(LopAlarmTypeErdiVsd) V(LopAlarmTypeErdiVcd) V(LopAlarmTypeErdiVpd) \
    V(LopAlarmTypeRfi) V(LopAlarmTypeLop) V(LopAlarmTypeTim) V(LopAlarmTypePlm) V(LopAlarmTypeUneq)
QUOR_LAYER_ENUM(ELopAlarmType, GUID{}, "")
#define ELowOrderOhByte_VALUES(V) V(LowOrderOhByteV5) V(LowOrderOhByteJ2) V(LowOrderOhByteZ6N2) V(LowOrderOhByteZ7Z4)
QUOR_LAYER_ENUM(ELowOrderOhByte, GUID{}, "")
#define EVtSignalLabelSdh_VALUES(V)                                                                        \
    V(VtSignalLabelSdh_0) V(VtSignalLabelSdh_1) V(VtSignalLabelSdh_2) V(VtSignalLabelSdh_3) V(VtSignalLabelSdh_4) \
    V(VtSignalLabelSdh_5) V(VtSignalLabelSdh_6) V(VtSignalLabelSdh_7)
QUOR_LAYER_ENUM(EVtSignalLabelSdh, GUID{}, "")

inline constexpr CLSID CLSID_ComLopInjection = "{0F3841CC-0151-4814-8011-7839BDFC3E5D}"_guid;
inline constexpr CLSID CLSID_ComLowOrderOhInjection = "{AFD52D23-7189-4936-B0AF-5B3B984B98B3}"_guid;

// The list is shared with other traced injections and filled in with this path's two enumerations.
// The three strings name the parameters of the calls that take a generation mode first:
// GetAvailableErrorTypes, GetErrorType and SetErrorType.
#define ILopInjection_METHODS(X)                                                                  \
    QUOR_TRACED_INJECTION_METHODS(X, ELopErrorType, ELopAlarmType, "mode, ppErrorTypes", "mode, pErrorType", \
                                  "mode, errorType")
// This interface extends IBaseInjection, while the others here extend IBaseObject. By COM's rules
// an IID stands for one fixed order of slots, so a method added, moved or removed calls for a new
// IID; a client built against the old order would otherwise call the wrong slot.
QUOR_LAYER_INTERFACE(ILopInjection, IBaseInjection, "{617BD7B7-2B21-4A2D-B1EC-61FC41CFF229}"_guid,
                     ILopInjectionEvents, "{5B360C3F-3CF8-4B61-8E03-43FE737C9CAC}"_guid,
                     "")

#define ILowOrderOhInjection_METHODS(X)                                                                          \
    X(Byte, (0x19, "", "ohByte, pOhByte"), GetOhByte, ELowOrderOhByte)                                           \
    X(Method, (0x1A, "", "ohByte, ohByteValue"), SetOhByte, ELowOrderOhByte, LONG)                               \
    X(Method, 0x1B, RestoreDefaultOhBytes)                                                                       \
    X(Available, (0x1C, "", "ppPathSignalLabels"), GetAvailablePathSignalLabels,                                 \
      quor::transport::ComPathSignalLabelList, "PathSignalLabel")                                                \
    X(Get, 0x1D, PathSignalLabel, EVtSignalLabelSdh, "PathSignalLabel")                                          \
    X(CustomPut, 0x1D, PathSignalLabel, EVtSignalLabelSdh)
QUOR_LAYER_INTERFACE(ILowOrderOhInjection, IBaseObject, "{94571BBA-8AF8-4CDC-A963-78D56E2DCB3B}"_guid,
                     ILowOrderOhInjectionEvents, "{DEAAFF04-DC06-4B45-8C95-388C64CA4766}"_guid,
                     "")

inline const quor::com::MarshalledInterfaces<ILopInjection, ILopInjectionEvents, ILowOrderOhInjection,
                                             ILowOrderOhInjectionEvents>
    kLowOrderPathInterfaces;

// ---- the receiver ----
inline constexpr CLSID CLSID_ComLopInjectionRx = "{72E07D05-355C-44C9-947C-2D097E347E8D}"_guid;
inline constexpr CLSID CLSID_ComLopStatisticRx = "{DCDDADA1-1314-4ABF-A63D-160C9D08B2D1}"_guid;
inline constexpr CLSID CLSID_ComLowOrderOhStatisticRx = "{AD13F821-FAAC-42F4-B711-D11E00957639}"_guid;

// The label's type admits 0 to 7, but the receiver's valid set holds 1 to 6 only. A client's 0 or
// 7 therefore compiles and is refused when the call runs.
#define ILopInjectionRx_METHODS(X) QUOR_PATH_INJECTION_RX_METHODS(X, Get, Put, Available, EVtSignalLabelSdh)
QUOR_LAYER_INTERFACE(ILopInjectionRx, IBaseObject, "{CAE3B071-19E0-4E8C-BE8D-B17E32346FA5}"_guid,
                     ILopInjectionRxEvents, "{FA58DD9C-AFE0-455C-B124-15AF5B1A1AA9}"_guid,
                     "")

#define ILopStatisticRx_METHODS(X) \
    QUOR_PATH_STATISTIC_RX_METHODS(X, Get, ELopAlarmType, ELopErrorType, EVtSignalLabelSdh, 0x19, 0x1A)
QUOR_LAYER_INTERFACE(ILopStatisticRx, IBaseObject, "{DC9ACD28-F4F7-4516-A3BF-FA6008AFB49D}"_guid,
                     ILopStatisticRxEvents, "{46BD043B-FC83-4278-B4BB-7383E7BA375E}"_guid,
                     "")

#define ILowOrderOhStatisticRx_METHODS(X) X(Byte, 0x19, GetOhByte, ELowOrderOhByte)
QUOR_LAYER_INTERFACE(ILowOrderOhStatisticRx, IBaseObject, "{339BE5CE-45C5-4BCD-9721-566EA949FA5A}"_guid,
                     ILowOrderOhStatisticRxEvents, "{9EC4A29D-C575-4B83-AF33-325A2BDBA82E}"_guid,
                     "")

inline const quor::com::MarshalledInterfaces<ILopInjectionRx, ILopInjectionRxEvents, ILopStatisticRx,
                                             ILopStatisticRxEvents, ILowOrderOhStatisticRx,
                                             ILowOrderOhStatisticRxEvents>
    kLowOrderPathRxInterfaces;
