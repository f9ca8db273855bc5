#pragma once
// The external Ethernet link loss of either direction for a client: whatever
// type is asked for, a new item holding a copy of the one alarm, current
// from the module.
#include "instruments/transport/layers/common/layer_com.h"
#include "instruments/transport/layers/physical/ethernet/db_external_ethernet_statistic.h"
#include "instruments/transport/layers/physical/ethernet/external_ethernet_interfaces.h"

namespace quor::transport {

template <class T, CLSID Clsid, class Itf, class Db, class AlarmType>
class ComExternalEthernetStatistic : public LayerCom<T, Clsid, Itf, Db> {
public:
    HRESULT GetAlarm(AlarmType, IAlarm** alarm) override { return this->template HandOut<ComAlarm>(0, alarm); }
};

class ComExternalEthernetStatisticRx final
    : public ComExternalEthernetStatistic<ComExternalEthernetStatisticRx, CLSID_ComExternalEthernetStatisticRx,
                                          IExternalEthernetStatisticRx, DbExternalEthernetStatisticRx,
                                          EExternalEthernetAlarmTypeRx> {};
class ComExternalEthernetStatisticTx final
    : public ComExternalEthernetStatistic<ComExternalEthernetStatisticTx, CLSID_ComExternalEthernetStatisticTx,
                                          IExternalEthernetStatisticTx, DbExternalEthernetStatisticTx,
                                          EExternalEthernetAlarmTypeTx> {};

}  // namespace quor::transport

QUOR_LAYER_CLASS_TYPES(quor::transport::ComExternalEthernetStatisticRx)
QUOR_LAYER_CLASS_TYPES(quor::transport::ComExternalEthernetStatisticTx)
