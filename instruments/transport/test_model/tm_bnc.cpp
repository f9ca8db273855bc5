/*
 * Holds the constant row through which the BNC connector describes itself to TmElectrical.
 */
#include "instruments/transport/test_model/tm_bnc.h"

namespace {

constexpr TmConnectorRule kRules[] = {
    {56, 66, 67, 0}, {57, 64, 65, 0}, {54, 28, 29, 0}, {55, 26, 27, 0},
    {44, 84, 85, 29}, {28, 54, 55, 29}, {26, 50, 51, 29}, {25, 48, 49, 29},
};

// Names the same eight node types as kRules but in another order, so entries must be paired by
// type and not by index. Only type 44 names a second receiver.
constexpr TmConnectorChild kChildren[] = {
    {56, "SdhRsRx", "SdhRsTx", nullptr, true, 26, 4},
    {57, "SdhRsRx", "SdhRsTx", nullptr, true, 12, 4},
    {54, "SdhRsRx", "SdhRsTx", nullptr, true, 26, 3},
    {55, "SdhRsRx", "SdhRsTx", nullptr, true, 12, 3},
    {25, "E4OhRx", "E4OhTx", nullptr, false, 10, 6},
    {26, "E3OhRx", "E3OhTx", nullptr, false, 8, 6},
    {28, "E1OhRx", "E1OhTx", nullptr, false, 4, 6},
    {44, "Ds3OhRx", "Ds3OhTx", "Ds3OhRx2", false, 2, 5},
};

constexpr TmConnectorRow kRow{4, "ElecConRxBNC1", "ElecConTxBNC1", "ElecConRxBNC2", 1, 1, 44, kRules, kChildren};

}  // namespace

const TmConnectorRow& TmBnc::Row() { return kRow; }
