/*
 * Binds the DS3 COM classes to a CLSID, an interface and a database record by passing each class
 * to a shared PDH base template. The working code lives in those bases; a class here adds the
 * method list of its interface. The transmitter and receiver hosts name these classes in their
 * part tables, next to the record and the control of the same part.
 */
#pragma once
// The DS3 layer's COM classes: the framing of either direction, the
// injection and the received statistics, each over its record.
#include "instruments/transport/layers/pdh/ds3/db_ds3_records.h"
#include "instruments/transport/layers/pdh/ds3/ds3_interfaces.h"

namespace quor::transport {

class ComDs3ConfigurationTx : public ComPdhConfiguration<ComDs3ConfigurationTx, CLSID_ComDs3ConfigurationTx,
                                                         IDs3ConfigurationTx, DbDs3ConfigurationTx> {
public:
    QUOR_LAYER_METHODS(IDs3ConfigurationTx)
};
class ComDs3ConfigurationRx : public ComPdhConfiguration<ComDs3ConfigurationRx, CLSID_ComDs3ConfigurationRx,
                                                         IDs3ConfigurationRx, DbDs3ConfigurationRx> {
public:
    QUOR_LAYER_METHODS(IDs3ConfigurationRx)
};
// The error enumeration comes before the alarm enumeration, as in the method list of
// IDs3Injection.
class ComDs3Injection : public ComPdhInjection<ComDs3Injection, CLSID_ComDs3Injection, IDs3Injection, DbDs3Injection,
                                               EDs3ErrorType, EDs3AlarmType> {
public:
    QUOR_LAYER_METHODS(IDs3Injection)
};
class ComDs3StatisticRx
    : public ComPdhStatistic<ComDs3StatisticRx, CLSID_ComDs3StatisticRx, IDs3StatisticRx, DbDs3StatisticRx> {
public:
    QUOR_LAYER_METHODS(IDs3StatisticRx)
};

}  // namespace quor::transport

QUOR_LAYER_CLASS_TYPES(quor::transport::ComDs3ConfigurationTx)
QUOR_LAYER_CLASS_TYPES(quor::transport::ComDs3ConfigurationRx)
QUOR_LAYER_CLASS_TYPES(quor::transport::ComDs3Injection)
QUOR_LAYER_CLASS_TYPES(quor::transport::ComDs3StatisticRx)
