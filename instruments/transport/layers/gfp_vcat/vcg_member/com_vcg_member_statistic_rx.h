/*
 * Serves one receive member's statistics record to a COM client, adding only the choice of an
 * alarm by type to what the shared layer base provides.
 */
#pragma once
// The receive member's statistics for a client, over the module's
// DbVcgMemberStatisticRx.
#include "instruments/transport/layers/gfp_vcat/vcg/vcg_group_com.h"
#include "instruments/transport/layers/gfp_vcat/vcg_member/db_vcg_member_statistic_rx.h"
#include "instruments/transport/layers/gfp_vcat/vcg_member/vcg_member_interfaces.h"

namespace quor::transport {

class ComVcgMemberStatisticRx : public LayerCom<ComVcgMemberStatisticRx, CLSID_ComVcgMemberStatisticRx,
                                                IVcgMemberStatisticRx, DbVcgMemberStatisticRx> {
public:
    QUOR_LAYER_METHODS(IVcgMemberStatisticRx)
    HRESULT GetAlarm(EVcgMemberAlarmType type, IAlarm** alarm) override {
        // The record is fetched inside the callback, so that step runs under Frame like the
        // handing out. A type without an alarm, such as 9, gives E_INVALIDARG and leaves the
        // client's pointer null.
        return Frame(IVcgMemberStatisticRx::iid,
                     [&] { return HandOutVcgAlarm(RequireDbObjectAs<DbVcgMemberStatisticRx>(), type, alarm); });
    }
};

}  // namespace quor::transport

QUOR_LAYER_CLASS_TYPES(quor::transport::ComVcgMemberStatisticRx)
