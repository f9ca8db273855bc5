/*
 * Binds the direction template to the transmit records, controllers and COM classes, and inherits
 * all its behaviour from there.
 */
#pragma once
// The external timing transmitter "ExtTimingTx" (106), following the
// receiver "ExtTimingRx".
#include "instruments/transport/layers/physical/timing/com_external_timing.h"
#include "instruments/transport/layers/physical/timing/sub_app_external_timing_host.h"

class SubAppExternalTimingTxHost final
    : public SubAppExternalTimingDirection<DbExternalTimingConfigurationTx, DbExternalTimingStatisticTx,
                                           SCtrlExternalTimingConfigurationTx, SCtrlExternalTimingStatisticTx,
                                           quor::transport::ComExternalTimingConfigurationTx,
                                           quor::transport::ComExternalTimingStatisticTx> {
public:
    // The partner string mirrors the receiver's default identifier name, "ExtTimingRx". A
    // transmitter whose partner string matches no started direction gets no controllers, since the
    // lookup of the other configuration is by that name.
    explicit SubAppExternalTimingTxHost(const ApfIdentifier& identifier = ApfIdentifier("ExtTimingTx", 106))
        : SubAppExternalTimingDirection(identifier, "ExtTimingRx") {}
};
