#pragma once
// The electrical connector's classes for a client: the configurations own
// their records, so that what a client puts is sent; the injection is the
// sections' (an unknown mode is "Unknown error injection mode"); the
// receiver's alarms and errors are snapshots; the transmitter keeps no
// alarm, so its GetAlarm hands out none.
#include "instruments/transport/layers/common/layer_injection_com.h"
#include "instruments/transport/layers/physical/electrical/com_physical_statistic.h"
#include "instruments/transport/layers/physical/electrical/db_elec_conn_configuration_coupled.h"
#include "instruments/transport/layers/physical/electrical/db_elec_conn_injection.h"
#include "instruments/transport/layers/physical/electrical/db_elec_conn_statistic_rx.h"
#include "instruments/transport/layers/physical/electrical/db_elec_conn_statistic_tx.h"
#include "instruments/transport/layers/physical/electrical/electrical_interfaces.h"

namespace quor::transport {

class ComElectricalConnectorConfigurationRx final
    : public LayerCom<ComElectricalConnectorConfigurationRx, CLSID_ComElectricalConnectorConfigurationRx,
                      IElectricalConnectorConfigurationRx, DbElecConnConfigurationRx, LayerComKind::Owner> {
public:
    QUOR_LAYER_METHODS(IElectricalConnectorConfigurationRx)
};

class ComElectricalConnectorConfigurationTx final
    : public LayerCom<ComElectricalConnectorConfigurationTx, CLSID_ComElectricalConnectorConfigurationTx,
                      IElectricalConnectorConfigurationTx, DbElecConnConfigurationTx, LayerComKind::Owner> {
public:
    QUOR_LAYER_METHODS(IElectricalConnectorConfigurationTx)
};

class ComElectricalConnectorInjection final
    : public LayerInjectionCom<ComElectricalConnectorInjection, CLSID_ComElectricalConnectorInjection,
                               IElectricalConnectorInjection, DbElecConnInjection, EElectricalConnErrorType,
                               EElectricalConnAlarmTypeRx> {};

class ComElectricalConnectorStatisticRx final
    : public ComPhysicalStatistic<ComElectricalConnectorStatisticRx, CLSID_ComElectricalConnectorStatisticRx,
                                  IElectricalConnectorStatisticRx, DbElecConnStatisticRx> {
public:
    QUOR_LAYER_METHODS(IElectricalConnectorStatisticRx)
    HRESULT GetAlarm(EElectricalConnAlarmTypeRx type, IAlarm** alarm) override { return Snapshot<ComAlarm>(type, alarm); }
    HRESULT GetError(EElectricalConnErrorType type, IError** error) override { return Snapshot<ComError>(type, error); }
    HRESULT get_Frequency(VARIANT* value) override { return ReadRate("Frequency", value); }
    HRESULT get_NominalFrequency(VARIANT* value) override { return ReadRate("NominalFrequency", value); }
    HRESULT get_FrequencyOffset(VARIANT* value) override { return ReadOffset(value); }
    HRESULT get_FrequencyPositiveOffset(VARIANT* value) override { return ReadRate("FrequencyPositiveOffset", value); }
    HRESULT get_FrequencyNegativeOffset(VARIANT* value) override { return ReadRate("FrequencyNegativeOffset", value); }
};

class ComElectricalConnectorStatisticTx final
    : public LayerCom<ComElectricalConnectorStatisticTx, CLSID_ComElectricalConnectorStatisticTx,
                      IElectricalConnectorStatisticTx, DbElecConnStatisticTx> {
public:
    QUOR_LAYER_METHODS(IElectricalConnectorStatisticTx)
    // Answered S_OK with no item: the out pointer is cleared rather than
    // left where a client might use it.
    HRESULT GetAlarm(EElectricalConnAlarmTypeTx, IAlarm** alarm) override {
        return Frame(IElectricalConnectorStatisticTx::iid, [&] {
            Require(alarm);
            *alarm = nullptr;
        });
    }
};

}  // namespace quor::transport

QUOR_LAYER_CLASS_TYPES(quor::transport::ComElectricalConnectorConfigurationRx)
QUOR_LAYER_CLASS_TYPES(quor::transport::ComElectricalConnectorConfigurationTx)
QUOR_LAYER_CLASS_TYPES(quor::transport::ComElectricalConnectorInjection)
QUOR_LAYER_CLASS_TYPES(quor::transport::ComElectricalConnectorStatisticRx)
QUOR_LAYER_CLASS_TYPES(quor::transport::ComElectricalConnectorStatisticTx)
