/*
 * Joins each E4 class identifier, interface and record into one COM class at compile time. A class
 * passes itself as the first argument to its common PDH base, and QUOR_LAYER_METHODS adds the
 * methods of its interface.
 */
#pragma once
// The E4 layer's COM classes: the framing of either direction, the
// injection and the received statistics, each over its record.
#include "instruments/transport/layers/pdh/e4/db_e4_records.h"
#include "instruments/transport/layers/pdh/e4/e4_interfaces.h"

namespace quor::transport {

class ComE4ConfigurationTx : public ComPdhConfiguration<ComE4ConfigurationTx, CLSID_ComE4ConfigurationTx,
                                                        IE4ConfigurationTx, DbE4ConfigurationTx> {
public:
    QUOR_LAYER_METHODS(IE4ConfigurationTx)
};
class ComE4ConfigurationRx : public ComPdhConfiguration<ComE4ConfigurationRx, CLSID_ComE4ConfigurationRx,
                                                        IE4ConfigurationRx, DbE4ConfigurationRx> {
public:
    QUOR_LAYER_METHODS(IE4ConfigurationRx)
};
// Beyond what its neighbours pass, the injection names its two enumerations, the error type before
// the alarm type.
class ComE4Injection : public ComPdhInjection<ComE4Injection, CLSID_ComE4Injection, IE4Injection, DbE4Injection,
                                              EE4ErrorType, EE4AlarmType> {
public:
    QUOR_LAYER_METHODS(IE4Injection)
};
class ComE4StatisticRx
    : public ComPdhStatistic<ComE4StatisticRx, CLSID_ComE4StatisticRx, IE4StatisticRx, DbE4StatisticRx> {
public:
    QUOR_LAYER_METHODS(IE4StatisticRx)
};

}  // namespace quor::transport

// These lines stand outside the namespace, so the classes are named in full.
QUOR_LAYER_CLASS_TYPES(quor::transport::ComE4ConfigurationTx)
QUOR_LAYER_CLASS_TYPES(quor::transport::ComE4ConfigurationRx)
QUOR_LAYER_CLASS_TYPES(quor::transport::ComE4Injection)
QUOR_LAYER_CLASS_TYPES(quor::transport::ComE4StatisticRx)
