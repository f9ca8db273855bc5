/*
 * Describes the adapter's COM interfaces as macro lists, from which the layer macros make the
 * enumerations and interfaces. Each list bears the name of its enumeration or interface with
 * _VALUES or _METHODS added, so the two must be renamed together. The statistics interfaces fetch
 * a counter by its enumeration value, and the configuration interface reads and writes the packet
 * size.
 */
#pragma once
// The GFP-F adapter's interfaces, each one list of its methods in slot
// order (layer_interface.h), their enumerations and classes.
#include "instruments/transport/layers/gfp_vcat/gfp/gfp_interfaces.h"

// One value, matching the single name in the receiver record's counter list.
#define EGfpFAdapterCounterTypeRx_VALUES(V) V(GfpFAdapterCountTypeRxDiscardedFrame)
QUOR_LAYER_ENUM(EGfpFAdapterCounterTypeRx, GUID{}, "")
#define EGfpFAdapterCounterTypeTx_VALUES(V) V(GfpFAdapterCountTypeTxDiscardedPacket)
QUOR_LAYER_ENUM(EGfpFAdapterCounterTypeTx, GUID{}, "")

inline constexpr CLSID CLSID_ComGfpFAdapterStatisticRx = "{C0D47C68-A3F7-4E9E-A90E-194B39181655}"_guid;
inline constexpr CLSID CLSID_ComGfpFAdapterStatisticTx = "{6B89FD4E-D84F-48BC-ABC4-5FCDF3479778}"_guid;
// The matching interface carries the packet size as a LONG, which holds the record's largest
// value, 65531; a signed 16-bit type would not.
inline constexpr CLSID CLSID_ComGfpFAdapterConfigurationTx = "{DA8D339B-9C1D-4593-9DEF-B751C16E7BEE}"_guid;

// COM clients call by slot position, so inserting or reordering entries would make clients already
// built call the wrong method.
#define IGfpFAdapterStatisticRx_METHODS(X) \
    X(Item, (0x19, , "counterType"), GetCounter, EGfpFAdapterCounterTypeRx, quor::transport::ComCounter, kGfpOnlyItem)
// The first identifier belongs to the interface and the second to its events interface. Clients
// bind to these values, so a changed method list calls for a new identifier.
QUOR_LAYER_INTERFACE(IGfpFAdapterStatisticRx, IBaseObject, "{AF20E090-42F4-41BA-A02F-19B52C02949B}"_guid,
                     IGfpFAdapterStatisticRxEvents, "{F4BBE951-084A-48EC-9213-67EDBB2C3B29}"_guid,
                     "")

#define IGfpFAdapterStatisticTx_METHODS(X) \
    X(Item, (0x19, , "counterType"), GetCounter, EGfpFAdapterCounterTypeTx, quor::transport::ComCounter, kGfpOnlyItem)
QUOR_LAYER_INTERFACE(IGfpFAdapterStatisticTx, IBaseObject, "{1F2A3BDB-22D8-469C-8E76-5AB42AD553BA}"_guid,
                     IGfpFAdapterStatisticTxEvents, "{9284EF21-F15F-4B85-ACEB-4875FFC0BA3E}"_guid,
                     "")

#define IGfpFAdapterConfigurationTx_METHODS(X)                                                                 \
    X(Get, 0x32, InternalPacketSize, LONG, "InternalPacketSize")                                               \
    X(CustomPut, 0x32, InternalPacketSize, LONG)
QUOR_LAYER_INTERFACE(IGfpFAdapterConfigurationTx, IBaseConfiguration, "{D63AFC7E-2066-469A-90C9-9DBE52167FCB}"_guid,
                     IGfpFAdapterConfigurationTxEvents, "{E6DCC2DF-04F2-46C8-B283-0916E36B19E0}"_guid,
                     "")
