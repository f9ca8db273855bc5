#pragma once
// Interface rows for a layer with several spare-bit groups. A layer lists
// its groups once, each G(X, Name, ValueId, MaskId), as a macro taking
// (G, X); the rows name the records' members "SpareBits<Name>" and
// "SpareBits<Name>Mask" and the properties "SpareBit<Name>" and
// "SpareBit<Name>Mask". Every value comes first, then every mask:
//
//     #define E1_GROUPS(G, X) G(X, Si0, 0x37, 0x3F) G(X, Si1, 0x38, 0x40)
//     E1_GROUPS(QUOR_PDH_SPARE_VALUE, X) E1_GROUPS(QUOR_PDH_SPARE_MASK, X)
#include "instruments/transport/layers/pdh/common/pdh_com.h"

// Read through its mask and written within its range (transmit). A group
// may add the help of its value and mask.
#define QUOR_PDH_SPARE_VALUE(X, Name, Id, MaskId, ...)                                                          \
    X(MaskedMemberGet, (Id, "" __VA_ARGS__), SpareBit##Name, LONG, "SpareBits" #Name, "SpareBits" #Name "Mask") \
    X(BoundedPut, (Id, "" __VA_ARGS__), SpareBit##Name, LONG, "SpareBits" #Name)
// Read through its mask (receive).
#define QUOR_PDH_SPARE_RECEIVED(X, Name, Id, MaskId, ...) \
    X(MaskedMemberGet, (Id, "" __VA_ARGS__), SpareBit##Name, LONG, "SpareBits" #Name, "SpareBits" #Name "Mask")
// The mask alone, which only the module and the controller write.
#define QUOR_PDH_SPARE_MASK(X, Name, Id, MaskId, ...) \
    X(Get, (MaskId, "" __VA_ARGS__), SpareBit##Name##Mask, LONG, "SpareBits" #Name "Mask")
