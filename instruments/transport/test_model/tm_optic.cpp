/*
 * Holds the optical connector's constant tables and hands them out through Row, both to the
 * TmOptic constructor and to code that needs the application names without a node.
 */
#include "instruments/transport/test_model/tm_optic.h"

namespace {

constexpr TmConnectorRule kRules[] = {{32, 62, 63, 0}, {31, 60, 61, 0}, {30, 58, 59, 0},
                                      {9, 24, 25, 0},  {8, 22, 23, 0},  {7, 20, 21, 0}};

// The test node sets the recovered reference when it makes the connector.
constexpr TmConnectorChild kChildren[] = {
    {7, "SdhRsRx", "SdhRsTx", nullptr, true, -1, 3},  {8, "SdhRsRx", "SdhRsTx", nullptr, true, -1, 3},
    {9, "SdhRsRx", "SdhRsTx", nullptr, true, -1, 3},  {30, "SdhRsRx", "SdhRsTx", nullptr, true, -1, 4},
    {31, "SdhRsRx", "SdhRsTx", nullptr, true, -1, 4}, {32, "SdhRsRx", "SdhRsTx", nullptr, true, -1, 4},
};

// The null name stands for no second receiver; TmSavedTest skips it when it gathers names.
constexpr TmConnectorRow kRow{6, "OptConRx", "OptConTx", nullptr, 2, 2, -1, kRules, kChildren};

}  // namespace

const TmConnectorRow& TmOptic::Row() { return kRow; }
