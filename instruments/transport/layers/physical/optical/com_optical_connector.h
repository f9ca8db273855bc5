#pragma once
// The optical connector's classes for a client: the configuration and the
// injection own their records, so that what a client puts is sent; the
// injection offers the receive alarm alone (no error members); the
// statistics read their records, the receiver's rates as VT_CY with their
// bounds as VT_CY too and the power's as VT_R8, and its alarms as
// snapshots by exact type (E_INVALIDARG and no item for another).
#include <string_view>

#include "instruments/transport/layers/common/layer_named_rows.h"
#include "instruments/transport/layers/physical/electrical/com_physical_statistic.h"
#include "instruments/transport/layers/physical/optical/db_op_conn_configuration_tx.h"
#include "instruments/transport/layers/physical/optical/db_op_conn_injection.h"
#include "instruments/transport/layers/physical/optical/db_op_conn_statistic_rx.h"
#include "instruments/transport/layers/physical/optical/db_op_conn_statistic_tx.h"
#include "instruments/transport/layers/physical/optical/optical_interfaces.h"

namespace quor::transport {

class ComOpticalConnectorConfigurationTx final
    : public LayerCom<ComOpticalConnectorConfigurationTx, CLSID_ComOpticalConnectorConfigurationTx,
                      IOpticalConnectorConfigurationTx, DbOpConnConfigurationTx, LayerComKind::Owner> {
public:
    QUOR_LAYER_METHODS(IOpticalConnectorConfigurationTx)
};

// The injection's members are the base injection's own fields.
class ComOpticalConnectorInjection final
    : public LayerNamedRows<LayerCom<ComOpticalConnectorInjection, CLSID_ComOpticalConnectorInjection,
                                     IOpticalConnectorInjection, DbOpConnInjection, LayerComKind::Owner>,
                            IOpticalConnectorInjection::iid> {
public:
    QUOR_LAYER_METHODS(IOpticalConnectorInjection)
};

class ComOpticalConnectorStatisticTx final
    : public LayerCom<ComOpticalConnectorStatisticTx, CLSID_ComOpticalConnectorStatisticTx,
                      IOpticalConnectorStatisticTx, DbOpConnStatisticTx> {
public:
    QUOR_LAYER_METHODS(IOpticalConnectorStatisticTx)
};

class ComOpticalConnectorStatisticRx final
    : public ComPhysicalStatistic<ComOpticalConnectorStatisticRx, CLSID_ComOpticalConnectorStatisticRx,
                                  IOpticalConnectorStatisticRx, DbOpConnStatisticRx> {
public:
    QUOR_LAYER_METHODS(IOpticalConnectorStatisticRx)
    HRESULT GetAlarm(EOpticalConnAlarmTypeRx type, IAlarm** alarm) override { return Snapshot<ComAlarm>(type, alarm); }
    HRESULT get_Frequency(VARIANT* value) override { return ReadRate("Frequency", value); }
    HRESULT get_NominalFrequency(VARIANT* value) override { return ReadRate("NominalFrequency", value); }
    HRESULT get_FrequencyPositiveOffset(VARIANT* value) override { return ReadRate("FrequencyPositiveOffset", value); }
    HRESULT get_FrequencyNegativeOffset(VARIANT* value) override { return ReadRate("FrequencyNegativeOffset", value); }
    HRESULT get_FrequencyOffset(VARIANT* value) override { return ReadOffset(value); }

protected:
    // The rates' bounds but the offset's, which the template answers.
    bool OwnBound(DbOpConnStatisticRx& record, const std::string& member, bool maximum, VARIANT* value) override;
};

}  // namespace quor::transport

QUOR_LAYER_CLASS_TYPES(quor::transport::ComOpticalConnectorConfigurationTx)
QUOR_LAYER_CLASS_TYPES(quor::transport::ComOpticalConnectorInjection)
QUOR_LAYER_CLASS_TYPES(quor::transport::ComOpticalConnectorStatisticTx)
QUOR_LAYER_CLASS_TYPES(quor::transport::ComOpticalConnectorStatisticRx)
