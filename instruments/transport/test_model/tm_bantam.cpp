/*
 * Holds the constant row through which the Bantam connector describes itself to TmElectrical: node
 * types 28 and 45, each with one rule and one child entry.
 */
#include "instruments/transport/test_model/tm_bantam.h"

namespace {

constexpr TmConnectorRule kRules[] = {{28, 54, 55, 29}, {45, 88, 89, 29}};

constexpr TmConnectorChild kChildren[] = {
    {28, "E1OhRx", "E1OhTx", nullptr, false, 4, 6},
    {45, "Ds1OhRx", "Ds1OhTx", "Ds1OhRx2", false, 0, 5},
};

constexpr TmConnectorRow kRow{2,  "ElecConRxBantam1", "ElecConTxBantam1", "ElecConRxBantam2", 1, 1, 45, kRules,
                              kChildren};

}  // namespace

const TmConnectorRow& TmBantam::Row() { return kRow; }
