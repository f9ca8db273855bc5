/*
 * Binds the direction template to the receive records, controllers and COM classes, and inherits
 * all its behaviour from there.
 */
#pragma once
// The external timing receiver "ExtTimingRx" (107), following the
// transmitter "ExtTimingTx".
#include "instruments/transport/layers/physical/timing/com_external_timing.h"
#include "instruments/transport/layers/physical/timing/sub_app_external_timing_host.h"

class SubAppExternalTimingRxHost final
    : public SubAppExternalTimingDirection<DbExternalTimingConfigurationRx, DbExternalTimingStatisticRx,
                                           SCtrlExternalTimingConfigurationRx, SCtrlExternalTimingStatisticRx,
                                           quor::transport::ComExternalTimingConfigurationRx,
                                           quor::transport::ComExternalTimingStatisticRx> {
public:
    // The partner name must equal the name in the transmitter's identifier, because the
    // configuration controller finds the other record by it. Changing the default name on one side
    // means changing the partner string on the other.
    explicit SubAppExternalTimingRxHost(const ApfIdentifier& identifier = ApfIdentifier("ExtTimingRx", 107))
        : SubAppExternalTimingDirection(identifier, "ExtTimingTx") {}
};
