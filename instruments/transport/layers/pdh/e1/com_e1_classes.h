/*
 * Ties each E1 interface to the record that holds its data. Every class hands itself, its class
 * ID, its interface and its record type to a shared PDH base template, and one macro declares the
 * interface's methods in it.
 */
#pragma once
// The E1 layer's COM classes: the framing of either direction, the
// injection and the received statistics, each over its record.
#include "instruments/transport/layers/pdh/e1/db_e1_records.h"
#include "instruments/transport/layers/pdh/e1/e1_interfaces.h"

namespace quor::transport {

class ComE1ConfigurationTx : public ComPdhConfiguration<ComE1ConfigurationTx, CLSID_ComE1ConfigurationTx,
                                                        IE1ConfigurationTx, DbE1ConfigurationTx> {
public:
    QUOR_LAYER_METHODS(IE1ConfigurationTx)
};
class ComE1ConfigurationRx : public ComPdhConfiguration<ComE1ConfigurationRx, CLSID_ComE1ConfigurationRx,
                                                        IE1ConfigurationRx, DbE1ConfigurationRx> {
public:
    QUOR_LAYER_METHODS(IE1ConfigurationRx)
};
// Beside the four usual arguments, the injection names its error and alarm enumerations, which the
// other three bases do not take.
class ComE1Injection : public ComPdhInjection<ComE1Injection, CLSID_ComE1Injection, IE1Injection, DbE1Injection,
                                              EE1ErrorType, EE1AlarmType> {
public:
    QUOR_LAYER_METHODS(IE1Injection)
};
class ComE1StatisticRx
    : public ComPdhStatistic<ComE1StatisticRx, CLSID_ComE1StatisticRx, IE1StatisticRx, DbE1StatisticRx> {
public:
    QUOR_LAYER_METHODS(IE1StatisticRx)
};

}  // namespace quor::transport

// These stand outside the namespace, so the class names are written in full.
QUOR_LAYER_CLASS_TYPES(quor::transport::ComE1ConfigurationTx)
QUOR_LAYER_CLASS_TYPES(quor::transport::ComE1ConfigurationRx)
QUOR_LAYER_CLASS_TYPES(quor::transport::ComE1Injection)
QUOR_LAYER_CLASS_TYPES(quor::transport::ComE1StatisticRx)
