#pragma once
// A snapshot of one log record, made when it is handed out.
#include "instruments/transport/object_model/com_statistic_item.h"
#include "instruments/transport/server/test_case_host/test_logger_interfaces.h"
#include "instruments/transport/test_case/log_event_container.h"

namespace quor::transport {

class ComLogRecord final : public ComStatisticItem<ComLogRecord, CLSID_ComLogRecord, ILogRecord, LogEventContainer> {
public:
    HRESULT get_Identifier(LONG* identifier) override;
    HRESULT get_Status(EAlarmState* status) override;
    HRESULT get_Time(LONG* time) override;
    // A stored kind other than 0, 1 or 2: E_INVALIDARG.
    HRESULT get_Type(ELogRecordType* type) override;
    HRESULT get_Field(BSTR* field) override;
    HRESULT get_Source(BSTR* source) override;
    HRESULT get_Count(VARIANT* count) override;
    HRESULT get_Rate(double* rate) override;
    HRESULT get_Duration(LONG* duration) override;

    // A new snapshot of `record`, with one reference for the caller.
    static HRESULT Make(const LogEventContainer& record, ILogRecord** made);
};

}  // namespace quor::transport
