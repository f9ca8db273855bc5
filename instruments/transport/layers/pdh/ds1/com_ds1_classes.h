/*
 * Binds the DS1 interfaces to their class identifiers and database records through the shared PDH
 * templates, adding no logic in this layer. Each class hands itself to its template as the first
 * argument, and the macro in its body names the interface whose methods it supplies. The
 * transmitter and receiver descriptions pass these classes to MakeLayerComOf, which ties each one
 * to the record made for the same part.
 */
#pragma once
// The DS1 layer's COM classes: the framing of either direction, the
// injection and the received statistics, each over its record.
#include "instruments/transport/layers/pdh/ds1/db_ds1_records.h"
#include "instruments/transport/layers/pdh/ds1/ds1_interfaces.h"

namespace quor::transport {

class ComDs1ConfigurationTx : public ComPdhConfiguration<ComDs1ConfigurationTx, CLSID_ComDs1ConfigurationTx,
                                                        IDs1ConfigurationTx, DbDs1ConfigurationTx> {
public:
    QUOR_LAYER_METHODS(IDs1ConfigurationTx)
};
class ComDs1ConfigurationRx : public ComPdhConfiguration<ComDs1ConfigurationRx, CLSID_ComDs1ConfigurationRx,
                                                        IDs1ConfigurationRx, DbDs1ConfigurationRx> {
public:
    QUOR_LAYER_METHODS(IDs1ConfigurationRx)
};
// Only the injection template also takes the enumerations, error types before alarm types.
// IDs1Injection_METHODS keeps that order, while the statistics' method list puts alarms first.
class ComDs1Injection : public ComPdhInjection<ComDs1Injection, CLSID_ComDs1Injection, IDs1Injection, DbDs1Injection,
                                              EDs1ErrorType, EDs1AlarmType> {
public:
    QUOR_LAYER_METHODS(IDs1Injection)
};
class ComDs1StatisticRx
    : public ComPdhStatistic<ComDs1StatisticRx, CLSID_ComDs1StatisticRx, IDs1StatisticRx, DbDs1StatisticRx> {
public:
    QUOR_LAYER_METHODS(IDs1StatisticRx)
};

}  // namespace quor::transport

// These lines stand outside the namespace, so the class names are written in full.
QUOR_LAYER_CLASS_TYPES(quor::transport::ComDs1ConfigurationTx)
QUOR_LAYER_CLASS_TYPES(quor::transport::ComDs1ConfigurationRx)
QUOR_LAYER_CLASS_TYPES(quor::transport::ComDs1Injection)
QUOR_LAYER_CLASS_TYPES(quor::transport::ComDs1StatisticRx)
