/*
 * Expands the table macro once for each E1 interface.
 */
#include "instruments/transport/layers/pdh/e1/e1_interfaces.h"

QUOR_LAYER_TABLE(IE1ConfigurationTx)
QUOR_LAYER_TABLE(IE1Injection)
QUOR_LAYER_TABLE(IE1ConfigurationRx)
QUOR_LAYER_TABLE(IE1StatisticRx)
