/*
 * Declares the four E3 COM classes as thin shells over the shared PDH bases. The template
 * arguments select the class id, the interface and the database record, and the class passes
 * itself first so the base can work on the derived type. What a class adds is the set of methods
 * expanded from its interface's list.
 */
#pragma once
// The E3 layer's COM classes: the framing of either direction, the
// injection and the received statistics, each over its record.
#include "instruments/transport/layers/pdh/e3/db_e3_records.h"
#include "instruments/transport/layers/pdh/e3/e3_interfaces.h"

namespace quor::transport {

class ComE3ConfigurationTx : public ComPdhConfiguration<ComE3ConfigurationTx, CLSID_ComE3ConfigurationTx,
                                                        IE3ConfigurationTx, DbE3ConfigurationTx> {
public:
    QUOR_LAYER_METHODS(IE3ConfigurationTx)
};
class ComE3ConfigurationRx : public ComPdhConfiguration<ComE3ConfigurationRx, CLSID_ComE3ConfigurationRx,
                                                        IE3ConfigurationRx, DbE3ConfigurationRx> {
public:
    QUOR_LAYER_METHODS(IE3ConfigurationRx)
};
// The injection base also needs the layer's enumerations, with the error type before the alarm
// type.
class ComE3Injection : public ComPdhInjection<ComE3Injection, CLSID_ComE3Injection, IE3Injection, DbE3Injection,
                                              EE3ErrorType, EE3AlarmType> {
public:
    QUOR_LAYER_METHODS(IE3Injection)
};
class ComE3StatisticRx
    : public ComPdhStatistic<ComE3StatisticRx, CLSID_ComE3StatisticRx, IE3StatisticRx, DbE3StatisticRx> {
public:
    QUOR_LAYER_METHODS(IE3StatisticRx)
};

}  // namespace quor::transport

// Used at global scope, so the class names carry their namespace.
QUOR_LAYER_CLASS_TYPES(quor::transport::ComE3ConfigurationTx)
QUOR_LAYER_CLASS_TYPES(quor::transport::ComE3ConfigurationRx)
QUOR_LAYER_CLASS_TYPES(quor::transport::ComE3Injection)
QUOR_LAYER_CLASS_TYPES(quor::transport::ComE3StatisticRx)
