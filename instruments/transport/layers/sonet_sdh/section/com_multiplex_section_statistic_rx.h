#pragma once
// The multiplex section receiver's alarms (AIS, RDI) and errors (B2, REI)
// for a client, over the application's DbMsStatisticRx: each call hands out
// a new item holding a copy of the member, current from the module. A type
// whose low byte names no member is E_UNEXPECTED and adds nothing.
#include "instruments/transport/framework/com/com_base_object.h"
#include "instruments/transport/framework/com/com_record_bounds.h"
#include "instruments/transport/layers/sonet_sdh/section/db_ms_statistic_rx.h"
#include "instruments/transport/layers/sonet_sdh/section/section_interfaces.h"

namespace quor::transport {

class ComMultiplexSectionStatisticRx
    : public ComRecordBounds<ComBaseObject<ComMultiplexSectionStatisticRx, CLSID_ComMultiplexSectionStatisticRx,
                                           IMultiplexSectionStatisticRx>,
                             DbMsStatisticRx> {
public:
    HRESULT GetAlarm(EMultiplexSectionAlarmType type, IAlarm** alarm) override;
    HRESULT GetError(EMultiplexSectionErrorType type, IError** error) override;
};

}  // namespace quor::transport
