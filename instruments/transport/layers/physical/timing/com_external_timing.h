/*
 * Exposes the external timing records to COM clients, with one class for each pairing of
 * configuration or statistic with receive or transmit. The bases do the common work and are told
 * the class itself, its CLSID, its interface and its record as template arguments. What remains
 * here are the methods that differ between the statistics.
 */
#pragma once
// The external timing classes for a client: the configurations own their
// records, so that what a client puts is sent (and runs both directions'
// controllers); the statistics give their rates as VT_CY and their alarms
// as snapshots, by exact type.
#include "instruments/transport/layers/common/layer_com.h"
#include "instruments/transport/layers/physical/electrical/com_physical_statistic.h"
#include "instruments/transport/layers/physical/timing/db_external_timing_configuration_coupled.h"
#include "instruments/transport/layers/physical/timing/db_external_timing_statistic.h"
#include "instruments/transport/layers/physical/timing/external_timing_interfaces.h"

namespace quor::transport {

class ComExternalTimingConfigurationRx final
    : public LayerCom<ComExternalTimingConfigurationRx, CLSID_ComExternalTimingConfigurationRx,
                      IExternalTimingConfigurationRx, DbExternalTimingConfigurationRx, LayerComKind::Owner> {
public:
    // Names the same interface as the base's arguments above; the two have to change together.
    QUOR_LAYER_METHODS(IExternalTimingConfigurationRx)
};

class ComExternalTimingConfigurationTx final
    : public LayerCom<ComExternalTimingConfigurationTx, CLSID_ComExternalTimingConfigurationTx,
                      IExternalTimingConfigurationTx, DbExternalTimingConfigurationTx, LayerComKind::Owner> {
public:
    QUOR_LAYER_METHODS(IExternalTimingConfigurationTx)
};

// Offers alarms and three frequency readings; the transmit statistic below has alarms only.
class ComExternalTimingStatisticRx final
    : public ComPhysicalStatistic<ComExternalTimingStatisticRx, CLSID_ComExternalTimingStatisticRx,
                                  IExternalTimingStatisticRx, DbExternalTimingStatisticRx> {
public:
    HRESULT GetAlarm(EExternalTimingAlarmTypeRx type, IAlarm** alarm) override { return Snapshot<ComAlarm>(type, alarm); }
    // The record's member is chosen by this text, so it must match the member's name exactly; the
    // compiler does not check it.
    HRESULT get_Frequency(VARIANT* value) override { return ReadRate("Frequency", value); }
    HRESULT get_NominalFrequency(VARIANT* value) override { return ReadRate("NominalFrequency", value); }
    // Takes no member name, unlike the two rates above.
    HRESULT get_FrequencyOffset(VARIANT* value) override { return ReadOffset(value); }
};

class ComExternalTimingStatisticTx final
    : public ComPhysicalStatistic<ComExternalTimingStatisticTx, CLSID_ComExternalTimingStatisticTx,
                                  IExternalTimingStatisticTx, DbExternalTimingStatisticTx> {
public:
    HRESULT GetAlarm(EExternalTimingAlarmTypeTx type, IAlarm** alarm) override { return Snapshot<ComAlarm>(type, alarm); }
};

}  // namespace quor::transport

// These lines stand outside the namespace, so the classes are named in full. A class added above
// needs its own line here.
QUOR_LAYER_CLASS_TYPES(quor::transport::ComExternalTimingConfigurationRx)
QUOR_LAYER_CLASS_TYPES(quor::transport::ComExternalTimingConfigurationTx)
QUOR_LAYER_CLASS_TYPES(quor::transport::ComExternalTimingStatisticRx)
QUOR_LAYER_CLASS_TYPES(quor::transport::ComExternalTimingStatisticTx)
