/*
 * Ties each E2 interface to its class id and its database record through the template arguments of
 * the shared PDH bases. Each class passes itself as the first argument, so the base can reach the
 * derived type without a virtual call, and adds only the methods its interface macro expands to.
 */
#pragma once
// The E2 layer's COM classes: the framing of either direction, the
// injection and the received statistics, each over its record.
#include "instruments/transport/layers/pdh/e2/db_e2_records.h"
#include "instruments/transport/layers/pdh/e2/e2_interfaces.h"

namespace quor::transport {

class ComE2ConfigurationTx : public ComPdhConfiguration<ComE2ConfigurationTx, CLSID_ComE2ConfigurationTx,
                                                        IE2ConfigurationTx, DbE2ConfigurationTx> {
public:
    QUOR_LAYER_METHODS(IE2ConfigurationTx)
};
class ComE2ConfigurationRx : public ComPdhConfiguration<ComE2ConfigurationRx, CLSID_ComE2ConfigurationRx,
                                                        IE2ConfigurationRx, DbE2ConfigurationRx> {
public:
    QUOR_LAYER_METHODS(IE2ConfigurationRx)
};
// Unlike the others it also names its error and alarm enumerations, error type first; swapping
// them would change the types.
class ComE2Injection : public ComPdhInjection<ComE2Injection, CLSID_ComE2Injection, IE2Injection, DbE2Injection,
                                              EE2ErrorType, EE2AlarmType> {
public:
    QUOR_LAYER_METHODS(IE2Injection)
};
class ComE2StatisticRx
    : public ComPdhStatistic<ComE2StatisticRx, CLSID_ComE2StatisticRx, IE2StatisticRx, DbE2StatisticRx> {
public:
    QUOR_LAYER_METHODS(IE2StatisticRx)
};

}  // namespace quor::transport

// Stands outside the namespace, hence the fully qualified names.
QUOR_LAYER_CLASS_TYPES(quor::transport::ComE2ConfigurationTx)
QUOR_LAYER_CLASS_TYPES(quor::transport::ComE2ConfigurationRx)
QUOR_LAYER_CLASS_TYPES(quor::transport::ComE2Injection)
QUOR_LAYER_CLASS_TYPES(quor::transport::ComE2StatisticRx)
