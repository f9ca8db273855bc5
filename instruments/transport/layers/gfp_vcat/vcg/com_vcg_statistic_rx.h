/*
 * Gives a client the receive group's alarms, chosen by type, from the record that belongs to the
 * module.
 */
#pragma once
// The receive group's statistics for a client, over the module's
// DbVcgStatisticRx.
#include "instruments/transport/layers/gfp_vcat/vcg/db_vcg_statistic_rx.h"
#include "instruments/transport/layers/gfp_vcat/vcg/vcg_group_com.h"

namespace quor::transport {

class ComVcgStatisticRx
    : public LayerCom<ComVcgStatisticRx, CLSID_ComVcgStatisticRx, IVcgStatisticRx, DbVcgStatisticRx> {
public:
    QUOR_LAYER_METHODS(IVcgStatisticRx)
    HRESULT GetAlarm(EVcgAlarmType type, IAlarm** alarm) override {
        // The record is looked up inside the lambda, so a failure to find it is raised within
        // Frame, not ahead of it.
        return Frame(IVcgStatisticRx::iid,
                     [&] { return HandOutVcgAlarm(RequireDbObjectAs<DbVcgStatisticRx>(), type, alarm); });
    }
};

}  // namespace quor::transport

QUOR_LAYER_CLASS_TYPES(quor::transport::ComVcgStatisticRx)
