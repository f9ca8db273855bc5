/*
 * Gives tests one place that runs the two directions through their life cycle in a workable order.
 * Start and Stop take the same pair, and the caller owns both hosts and the application.
 */
#pragma once
// Both external timing directions started and stopped as the server does
// with its sub-applications: each stage for both before the next.
#include "instruments/transport/application/apf_application.h"
#include "instruments/transport/layers/physical/timing/sub_app_external_timing_rx_host.h"
#include "instruments/transport/layers/physical/timing/sub_app_external_timing_tx_host.h"

namespace timing_testing {

// The descriptions are set first because the COM objects are entered under them. The records of
// both hosts are then made before any controller, since each configuration controller needs the
// other host's record.
inline void Start(SubAppExternalTimingTxHost& tx, SubAppExternalTimingRxHost& rx, ApfApplication& application) {
    tx.SetDescription("/Pirrow/ExternalTimingTx/");
    rx.SetDescription("/Pirrow/ExternalTimingRx/");
    SubAppExternalTimingHost* const hosts[] = {&tx, &rx};
    for (SubAppExternalTimingHost* host : hosts) {
        host->SetMainApp(&application);
        host->CreateDbObjects();
    }
    for (SubAppExternalTimingHost* host : hosts) host->CreateComObjects();
    for (SubAppExternalTimingHost* host : hosts) host->CreateControllers();
    for (SubAppExternalTimingHost* host : hosts) host->Activate();
}

inline void Stop(SubAppExternalTimingTxHost& tx, SubAppExternalTimingRxHost& rx) {
    SubAppExternalTimingHost* const hosts[] = {&tx, &rx};
    // Controllers of both hosts go before any record, because each configuration controller was
    // built on records from both sides.
    for (SubAppExternalTimingHost* host : hosts) host->DestroyControllers();
    for (SubAppExternalTimingHost* host : hosts) host->DestroyComObjects();
    for (SubAppExternalTimingHost* host : hosts) host->DestroyDbObjects();
}

}  // namespace timing_testing
