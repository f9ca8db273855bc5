/*
 * Declares the COM interfaces a client uses to configure the GFP channel layer, inject errors and
 * header fields into it, and read its statistics. Each interface is a macro list whose rows give a
 * kind, a dispatch id, a name and types; the QUOR_LAYER_INTERFACE line after a list adds the base,
 * the ids and the help text. Get and Put rows quote the member they work on, while Item rows take
 * a type from one of the enumerations here and hand out an alarm, error or counter object. The
 * rule for those types, kGfpItemKeys, comes from gfp_interfaces.h, and gfp_classes.cpp makes the
 * classes and adds the enumerations to the type library.
 */
#pragma once
// The GFP channel layer's interfaces, each one list of its methods in slot
// order (layer_interface.h), their enumerations and classes: the channel
// configuration of both directions and the channel statistics.
#include "instruments/transport/layers/gfp_vcat/gfp/gfp_interfaces.h"

// QUOR_LAYER_ENUM is handed the enumeration's name but not this list, so the list is found by that
// name with the suffix _VALUES. Renaming one without the other breaks the pair. V is applied to
// each name in turn, which lets the one list be expanded in more than one way without being
// written twice.
#define EGfpChannelAlarmTypeRx_VALUES(V) V(GfpChannelAlarmTypeRxLocs) V(GfpChannelAlarmTypeRxReservedCmf)
// The GUID identifies the enumeration in the type library and has to stay as it is for clients
// built against it. Being declared here does not put an enumeration into the library:
// gfp_classes.cpp names each one in its LayerEnums list, so a new enumeration needs an entry there
// too.
QUOR_LAYER_ENUM(EGfpChannelAlarmTypeRx, "{6EE48355-2937-4782-88A6-F1E67AA40FDD}"_guid,
                "Generic Framing Procedure channel alarm types for the RX direction.")
#define EGfpChannelErrorTypeRx_VALUES(V) \
    V(GfpChannelErrorTypeRxTHecCorrectable) V(GfpChannelErrorTypeRxEHecCorrectable) V(GfpChannelErrorTypeRxFcs)
QUOR_LAYER_ENUM(EGfpChannelErrorTypeRx, "{858E0C2A-99F4-4BBF-BA08-1924CC57081F}"_guid,
                "Generic Framing Procedure channel error types for the RX direction.")
#define EGfpChannelCounterTypeRx_VALUES(V)                                                                     \
    V(GfpChannelCounterTypeRxClientDataFrame) V(GfpChannelCounterTypeRxClientDataByte)                         \
    V(GfpChannelCounterTypeRxDataByte) V(GfpChannelCounterTypeRxClientMgtFrame)                                \
    V(GfpChannelCounterTypeRxClientMgtByte) V(GfpChannelCounterTypeRxReservedPtiFrame)                         \
    V(GfpChannelCounterTypeRxReservedPtiByte) V(GfpChannelCounterTypeRxPfiMismatch)
QUOR_LAYER_ENUM(EGfpChannelCounterTypeRx, "{BAD182D9-3E6F-47B9-A3C6-35BAA7B9C3BF}"_guid,
                "Generic Framing Procedure channel counter type for the RX direction.")
#define EGfpChannelCounterTypeTx_VALUES(V)                                                                     \
    V(GfpChannelCounterTypeTxClientDataFrame) V(GfpChannelCounterTypeTxClientDataByte)                         \
    V(GfpChannelCounterTypeTxDataByte) V(GfpChannelCounterTypeTxClientMgtFrame)                                \
    V(GfpChannelCounterTypeTxClientMgtByte)
QUOR_LAYER_ENUM(EGfpChannelCounterTypeTx, "{244A1027-C858-4516-8B02-C2FEBED24C99}"_guid,
                "Generic Framing Procedure channel counter type for the TX direction.")

#define EGfpChannelErrorTypeTx_VALUES(V)                                                                       \
    V(GfpChannelErrorTypeTxTHecCorrectable) V(GfpChannelErrorTypeTxTHecUncorrectable)                          \
    V(GfpChannelErrorTypeTxEHecCorrectable) V(GfpChannelErrorTypeTxEHecUncorrectable) V(GfpChannelErrorTypeTxFcs)
QUOR_LAYER_ENUM(EGfpChannelErrorTypeTx, "{8CEA4589-AFED-44BB-BB2F-43C3C6ECEC82}"_guid, "")
#define EGfpChannelCmfUpi_VALUES(V) V(GfpChannelCmfUpiCsfLossOfSignal) V(GfpChannelCmfUpiUserDefined)
QUOR_LAYER_ENUM(EGfpChannelCmfUpi, "{FF84B615-2AE1-4078-A7AC-9B87479474CA}"_guid, "")

inline constexpr CLSID CLSID_ComGfpChannelOhInjection = "{A489BDB1-035F-4BD5-B3F6-339366D29EB5}"_guid;
// The interface of this class rests on IBaseObject, so its list has to spell out the manual and
// automated error rows itself, 0x19 to 0x1D. IGfpInjection rests on IBaseInjection instead and
// lists no such rows, so the two injection lists cannot be swapped or merged, although both offer
// GetErrorType and SetErrorType.
inline constexpr CLSID CLSID_ComGfpChannelInjection = "{61CA9ABB-23D1-4C31-808A-14BB1B4763A0}"_guid;
// Receive and transmit have a class id each even though their interfaces expand the same rows. A
// client picks the direction by the class it asks for, not by an argument to a method.
inline constexpr CLSID CLSID_ComGfpChannelConfigurationRx = "{6CD30119-377A-442F-9B60-02ED307A4C57}"_guid;
// A class id is what clients store and ask COM for, so a changed value makes creation fail for
// every client that still holds the old one.
inline constexpr CLSID CLSID_ComGfpChannelConfigurationTx = "{2B436E5F-26AB-46A4-9D19-C506DCD2F370}"_guid;
// The receive statistics hand out alarms, errors and counters, the transmit statistics counters
// only. Their ids therefore do not line up: 0x19 is GetAlarm on the receive interface but
// GetCounter on the transmit one, and the receive counters are at 0x1B. A late-bound caller must
// not reuse an id from one direction in the other.
inline constexpr CLSID CLSID_ComGfpChannelStatisticRx = "{449EE7AA-F557-4105-8F17-DEEFC94B8E51}"_guid;
inline constexpr CLSID CLSID_ComGfpChannelStatisticTx = "{3682B8AC-BD25-4C4D-A736-9388E2DC73E0}"_guid;

// The channel configuration both directions share.
#define QUOR_GFP_CHANNEL_CONFIGURATION_METHODS(X)                                                              \
    X(Get, 0x32, Cid, LONG, "Cid")                                                                             \
    X(CustomPut, 0x32, Cid, LONG)                                                                              \
    X(Get, 0x33, ClientDataPfiGenerationStatus, VARIANT_BOOL, "ClientDataPfiGenerationStatus")                 \
    X(Put, 0x33, ClientDataPfiGenerationStatus, VARIANT_BOOL, "ClientDataPfiGenerationStatus")                 \
    X(Get, 0x34, ClientMgtPfiGenerationStatus, VARIANT_BOOL, "ClientMgtPfiGenerationStatus")                   \
    X(Put, 0x34, ClientMgtPfiGenerationStatus, VARIANT_BOOL, "ClientMgtPfiGenerationStatus")
// The shared rows get a name of their own for each direction, because QUOR_LAYER_INTERFACE is told
// only the interface's name and reaches the rows through it. An edit to the shared list changes
// the receive and the transmit interface together, ids and slots alike.
#define IGfpChannelConfigurationRx_METHODS(X) QUOR_GFP_CHANNEL_CONFIGURATION_METHODS(X)
// A method meant for transmit alone belongs in this macro, after the shared rows. Placed there it
// leaves the slots of the shared methods where they are, whereas a row put into the shared list
// would also appear on the receive interface.
#define IGfpChannelConfigurationTx_METHODS(X) QUOR_GFP_CHANNEL_CONFIGURATION_METHODS(X)
// The first GUID names the interface, the second its events interface. Row order is slot order, so
// inserting or moving a row shifts the later methods under clients that are already built. A
// property's Get and Put share an id because automation tells them apart by the kind of call:
// reading Cid and writing Cid both use 0x32. Cid is written through a CustomPut row, which quotes
// no member, while the two PFI properties use plain Put rows that do. An id must not be used twice
// on an interface, counting those it inherits.
QUOR_LAYER_INTERFACE(IGfpChannelConfigurationRx, IBaseConfiguration, "{F343C92E-1DF6-4A16-BCEF-F4F815DCD60B}"_guid,
                     IGfpChannelConfigurationRxEvents, "{785CF99A-A5B6-4752-9059-6BC308712407}"_guid,
                     "")
QUOR_LAYER_INTERFACE(IGfpChannelConfigurationTx, IBaseConfiguration, "{1013C36E-A974-4DF3-A202-3F3727F1CD9B}"_guid,
                     IGfpChannelConfigurationTxEvents, "{F06F6C7E-6674-4A77-9137-8B66F8C9D3E3}"_guid,
                     "")

// Its rate put is the member's own check (0xC0040404), unlike the GFP
// global injection's.
#define IGfpChannelInjection_METHODS(X)                                                                        \
    X(CustomPut, 0x19, ManualErrorGenerationStatus, VARIANT_BOOL)                                              \
    X(Get, 0x19, ManualErrorGenerationStatus, VARIANT_BOOL, "ManualErrorGenerationStatus")                     \
    X(CustomGet, 0x1A, AutomatedErrorGenerationStatus, VARIANT_BOOL)                                           \
    X(CustomPut, 0x1A, AutomatedErrorGenerationStatus, VARIANT_BOOL)                                           \
    X(CustomGet, 0x1B, AutomatedErrorContinuousModeStatus, VARIANT_BOOL)                                       \
    X(CustomPut, 0x1B, AutomatedErrorContinuousModeStatus, VARIANT_BOOL)                                       \
    X(CustomGet, 0x1C, AmountOfManualErrors, LONG)                                                             \
    X(CustomPut, 0x1C, AmountOfManualErrors, LONG)                                                             \
    X(CustomGet, 0x1D, AutomatedErrorRate, DOUBLE)                                                             \
    X(CustomPut, 0x1D, AutomatedErrorRate, DOUBLE)                                                             \
    X(Method, 0x1E, GetAvailableErrorTypes, EErrorGenerationMode, IErrorTypeList**)                            \
    X(Method, 0x1F, GetErrorType, EErrorGenerationMode, EGfpChannelErrorTypeTx*)                               \
    X(Method, 0x20, SetErrorType, EErrorGenerationMode, EGfpChannelErrorTypeTx)                                \
    X(Available, 0x21, GetAvailableChannelCmfUpis, quor::transport::ComGfpChannelCmfUpiList,                   \
      "ClientManagementFrameUpiValue")                                                                         \
    X(Get, 0x22, ManagementFrameStatus, VARIANT_BOOL, "ClientManagementFrameStatus")                           \
    X(CustomPut, 0x22, ManagementFrameStatus, VARIANT_BOOL)                                                    \
    X(Get, 0x23, ManagementFrameUpiValue, EGfpChannelCmfUpi, "ClientManagementFrameUpiValue")                  \
    X(Put, 0x23, ManagementFrameUpiValue, EGfpChannelCmfUpi, "ClientManagementFrameUpiValue")                  \
    X(Get, 0x24, ManagementFrameUserDefinedUpiValue, LONG, "ClientManagementFrameUserDefinedUpiValue")         \
    X(CustomPut, 0x24, ManagementFrameUserDefinedUpiValue, LONG)                                               \
    X(Get, 0x25, ManagementFrameInterval, LONG, "ClientManagementFrameInterval")                               \
    X(CustomPut, 0x25, ManagementFrameInterval, LONG)
QUOR_LAYER_INTERFACE(IGfpChannelInjection, IBaseObject, "{D37D18C7-5BC8-4E9E-B977-2D75932C6DBE}"_guid,
                     IGfpChannelInjectionEvents, "{859CAB11-F277-4F06-A8BC-4BA0B908A919}"_guid,
                     "Manages the channel injection functionalities for the Generic Framing Procedure.")

#define QUOR_GFP_OH_FIELD_METHODS(X, id, name) X(CustomGet, id, name, LONG) X(CustomPut, id, name, LONG)
#define IGfpChannelOhInjection_METHODS(X)                                                                      \
    QUOR_GFP_OH_FIELD_METHODS(X, 0x19, Pti) QUOR_GFP_OH_FIELD_METHODS(X, 0x1A, Pfi)                            \
    QUOR_GFP_OH_FIELD_METHODS(X, 0x1B, Exi) QUOR_GFP_OH_FIELD_METHODS(X, 0x1C, Upi)                            \
    QUOR_GFP_OH_FIELD_METHODS(X, 0x1D, Cid) QUOR_GFP_OH_FIELD_METHODS(X, 0x1E, Spare)                          \
    X(Method, 0x1F, RestoreToConfiguredOh)
QUOR_LAYER_INTERFACE(IGfpChannelOhInjection, IBaseObject, "{83143D5A-8210-4666-846D-7F872BEF37FD}"_guid,
                     IGfpChannelOhInjectionEvents, "{19D40B3B-0F9F-47DF-883C-52C8A377D1AF}"_guid,
                     "Manages the channel overhead injection functionalities for the Generic Framing Procedure.")

#define IGfpChannelStatisticRx_METHODS(X)                                                                          \
    X(Item,                                                                                                        \
      (0x19, "Retrieves an interface containing the properties of an alarm (current state, history state and "     \
             "alarmed seconds).", "AlarmType"),                                                                    \
      GetAlarm, EGfpChannelAlarmTypeRx, quor::transport::ComAlarm, kGfpItemKeys)                                   \
    X(Item,                                                                                                        \
      (0x1A, "Retrieves an interface containing the properties of an error (current state, history state, "        \
             "errored seconds, count and rate).", "errorType"),                                                    \
      GetError, EGfpChannelErrorTypeRx, quor::transport::ComError, kGfpItemKeys)                                   \
    X(Item,                                                                                                        \
      (0x1B, "Retrieves an interface containing the properties of a counter (total count and last second count).", \
       "counterType"),                                                                                             \
      GetCounter, EGfpChannelCounterTypeRx, quor::transport::ComCounter, kGfpItemKeys)
QUOR_LAYER_INTERFACE(IGfpChannelStatisticRx, IBaseObject, "{FD34B1CF-44D7-4CAC-B5E8-4552E54B792C}"_guid,
                     IGfpChannelStatisticRxEvents, "{E3AD5E35-A1DF-4EBC-BC53-2D34B40FC0F7}"_guid,
                     "Provides the channel statistics for the Generic Framing Procedure for the RX direction.")
#define IGfpChannelStatisticTx_METHODS(X)                                                                          \
    X(Item,                                                                                                        \
      (0x19, "Retrieves an interface containing the properties of a counter (total count and last second count).", \
       "counterType"),                                                                                             \
      GetCounter, EGfpChannelCounterTypeTx, quor::transport::ComCounter, kGfpItemKeys)
QUOR_LAYER_INTERFACE(IGfpChannelStatisticTx, IBaseObject, "{5B919284-6F33-4858-B5BC-07B1D1D34101}"_guid,
                     IGfpChannelStatisticTxEvents, "{DA406EB0-70F6-43B7-8E34-71EA1543EF42}"_guid,
                     "Provides the channel statistics for the Generic Framing Procedure for the TX direction.")
