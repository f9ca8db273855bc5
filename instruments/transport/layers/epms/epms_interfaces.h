#pragma once
// The interface of the error performance counters of one standard and end
// of a receive layer, read-only: one list of its properties in slot order
// (layer_interface.h), with its (empty) own event interface, and the
// identity of the class that implements it.
#include "instruments/transport/object_model/object_model_interfaces.h"
#include "instruments/transport/layers/common/layer_interface.h"
#include "platform/com/dispatch.h"
#include "platform/com/marshal_table.h"

inline constexpr CLSID CLSID_ComEpmsStatisticRx = "{CDC64324-A3BA-4BFC-8EEA-15987A9E996D}"_guid;

// The counts as VT_CY holding the raw count, the seconds as their 32 bits.
#define IEpmsStatisticRx_METHODS(X)                                                                                   \
    X(Get, (0x19, "The Error Count. Value is stored in the 64-bit currency field."), Ec, VARIANT, "Ec")               \
    X(Get, (0x1A, "The Errored Seconds."), Es, LONG, "Es")                                                            \
    X(Get, (0x1B, "The Severely Errored Seconds."), Ses, LONG, "Ses")                                                 \
    X(Get, (0x1C, "The Error Free Seconds."), Efs, LONG, "Efs")                                                       \
    X(Get, (0x1D, "The Available Seconds."), As, LONG, "As")                                                          \
    X(Get, (0x1E, "The Unavailable Seconds."), Uas, LONG, "Uas")                                                      \
    X(Get, (0x1F, "The Errored Seconds Ratio."), Esr, double, "Esr")                                                  \
    X(Get, (0x20, "The Severely Errored Seconds Ratio."), Sesr, double, "Sesr")                                       \
    X(Get, (0x21, "The Background Block Errors. Value is stored in the 64-bit currency field."), Bbe, VARIANT, "Bbe") \
    X(Get, (0x22, "The Background Block Errors Ratio."), Bber, double, "Bber")                                        \
    X(Get, (0x23, "The Severely Errored Period."), Sep, LONG, "Sep")                                                  \
    X(Get, (0x24, "The Severely Errored Period Intensity."), Sepi, double, "Sepi")                                    \
    X(Get, (0x25, "The Degraded Minutes."), Dm, LONG, "Dm")
QUOR_LAYER_INTERFACE(IEpmsStatisticRx, IBaseObject, "{8C3C2716-11FB-4B69-AC1A-C39D5C73481D}"_guid,
                     IEpmsStatisticRxEvents, "{F7DA28A2-BDC3-480E-B967-CD0CEE8E28A3}"_guid,
                     "Provides the statistics for the EPMS for the RX direction.")

inline const quor::com::MarshalledInterfaces<IEpmsStatisticRx, IEpmsStatisticRxEvents> kEpmsInterfaces;
