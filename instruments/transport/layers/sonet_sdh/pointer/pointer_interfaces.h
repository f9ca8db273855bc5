/*
 * Declares the three COM interfaces of pointer adjustment from X-macro lists: each list names its
 * methods once, and QUOR_LAYER_INTERFACE pairs it with an interface id, an events interface with
 * its own id, and a help text. A read and a write of one property are two entries under one
 * dispatch id, as 28 to 31 of the injection show. The statistics lists hold read entries alone, so
 * what a client can change here is confined to the injection. The table at the end names the three
 * interfaces and their events interfaces for marshalling, so an interface added above needs its
 * place there too.
 */
#pragma once
// The pointer adjustment interfaces, each one list of its methods in slot
// order, and their classes: what the receiver counts, what a client injects
// and the pointer the transmitter sends.
#include "instruments/transport/layers/common/layer_interface.h"
#include "instruments/transport/object_model/object_model_interfaces.h"
#include "instruments/transport/layers/common/layer_types.h"
#include "platform/com/marshal_table.h"

// A class id is how COM clients find the class, so a change of its value cuts off clients built
// against the old one. As an inline constant it has one definition, however many sources include
// this header.
inline constexpr CLSID CLSID_ComPointerAdjustmentStatisticRx = "{6321E13F-795A-4750-91E6-C680E0096415}"_guid;
// The class id differs from the id of the interface the class offers, which is given with its
// method list below. Neither can stand in for the other.
inline constexpr CLSID CLSID_ComPointerAdjustmentInjection = "{5FAD9366-1207-4485-A804-F3FF009F98E7}"_guid;
// This class offers the pointer value alone; the progress of an injection, which the same record
// holds, has no entry in its method list.
inline constexpr CLSID CLSID_ComPointerAdjustmentStatisticTx = "{1FAD64EB-D86D-40FA-BD0A-752101D92138}"_guid;

// The four counters by their key: increments, decrements, pointers with a
// new data flag, normal new data flags.
#define IPointerAdjustmentStatisticRx_METHODS(X)                                                                      \
    X(Get, (0x19, "The current pointer value.", "pPointerValue"), CurrentPointerValue, LONG, "CurrentPointerValue")    \
    X(Get, (0x1A, "The cumulative pointer offset.", "pPointerOffset"), CumulativePointerOffset, LONG, "CumulativePointerOffset") \
    X(ErrorCount, (0x1B, "The pointer increment count.", "pIncrementCount"), PointerIncrementCount, 0)                 \
    X(ErrorSeconds, (0x1C, "The pointer increment seconds.", "pIncrementSeconds"), PointerIncrementSeconds, 0)         \
    X(ErrorCount, (0x1D, "The pointer decrement count.", "pDecrementCount"), PointerDecrementCount, 1)                 \
    X(ErrorSeconds, (0x1E, "The pointer decrement seconds.", "pDecrementSeconds"), PointerDecrementSeconds, 1)         \
    X(ErrorCount, (0x1F, "The pointer with NDF count.", "pPointerWithNDFCount"), PointerWithNDFCount, 2)               \
    X(ErrorSeconds, (0x20, "The pointer with NDF seconds.", "pPointerWithNDFSeconds"), PointerWithNDFSeconds, 2)       \
    X(ErrorCount, (0x21, "The normal new data flag count.", "pPointerWithNormalNDFCount"), PointerWithNormalNDFCount, 3) \
    X(ErrorSeconds, (0x22, "The normal new data flag seconds.", "pPointerWithNormalNDFSeconds"), PointerWithNormalNDFSeconds, 3)
// The last number of a counter entry picks the counter, and a count and its seconds share it: key
// 1 serves both PointerDecrementCount and PointerDecrementSeconds. A wrong key would still compile
// and report another counter's numbers. The dispatch ids run from 0x19 to 0x22, that is 25 to 34,
// without a gap.
QUOR_LAYER_INTERFACE(IPointerAdjustmentStatisticRx, IBaseObject, "{282CCDF8-6B8A-47AB-9CCE-8F6A6B6AF411}"_guid,
                     IPointerAdjustmentStatisticRxEvents, "{56E368F5-6E0D-44A5-8D2F-853C8FE4E281}"_guid,
                     "Provides the Rx statistics of pointer adjustments.")

#define IPointerAdjustmentInjection_METHODS(X)                                                              \
    X(Method, (25, "Sends a pointer increment."), SendPointerIncrement)                                     \
    X(Method, (26, "Sends a pointer decrement."), SendPointerDecrement)                                     \
    X(Method, (27, "Sends a new pointer value."), SendNewPointerValue)                                      \
    X(Get, (28, "The pointer increment count."), PointerIncrementCount, LONG, "PointerIncrementCountValue") \
    X(CustomPut, (28, "The pointer increment count."), PointerIncrementCount, LONG)                         \
    X(Get, (29, "The pointer decrement count."), PointerDecrementCount, LONG, "PointerDecrementCountValue") \
    X(CustomPut, (29, "The pointer decrement count."), PointerDecrementCount, LONG)                         \
    X(Get, (30, "The new pointer value."), NewPointerValue, LONG, "NewPointerValue")                        \
    X(CustomPut, (30, "The new pointer value."), NewPointerValue, LONG)                                     \
    X(Get, (31, "The new data flag status."), NewDataFlagStatus, VARIANT_BOOL, "NewDataFlagStatus")         \
    X(CustomPut, (31, "The new data flag status."), NewDataFlagStatus, VARIANT_BOOL)
QUOR_LAYER_INTERFACE(IPointerAdjustmentInjection, IBaseObject, "{58E93C43-AAA5-4CEC-B32B-0A04D199BEE4}"_guid,
                     IPointerAdjustmentInjectionEvents, "{A24889C1-DBAB-481B-ADA8-34565D22B62F}"_guid,
                     "Manages the injection of pointer adjustments.")

#define IPointerAdjustmentStatisticTx_METHODS(X) \
    X(Get, (25, "The current pointer value."), CurrentPointerValue, LONG, "CurrentPointerValue")
QUOR_LAYER_INTERFACE(IPointerAdjustmentStatisticTx, IBaseObject, "{20EA7FE5-AEBA-40ED-837C-6FCACC20936D}"_guid,
                     IPointerAdjustmentStatisticTxEvents, "{D1274CAA-BC9B-43E8-AE81-99EF3B7C2880}"_guid,
                     "Provides the Tx statistics of pointer adjustments.")

inline const quor::com::MarshalledInterfaces<IPointerAdjustmentStatisticRx, IPointerAdjustmentStatisticRxEvents,
                                             IPointerAdjustmentInjection, IPointerAdjustmentInjectionEvents,
                                             IPointerAdjustmentStatisticTx, IPointerAdjustmentStatisticTxEvents>
    kPointerInterfaces;
