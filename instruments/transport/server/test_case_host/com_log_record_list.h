#pragma once
// A 1-based list of log record snapshots, in the order they were given.
#include <mutex>
#include <vector>

#include "instruments/transport/object_model/com_base.h"
#include "instruments/transport/server/test_case_host/test_logger_interfaces.h"
#include "instruments/transport/test_case/log_event_container.h"
#include "platform/com/com_ptr.h"

namespace quor::transport {

class ComLogRecordList final : public ComBase<ComLogRecordList, CLSID_ComLogRecordList, ILogRecordList> {
public:
    const char* GetProgId() override { return LayerProgId<ComLogRecordList>(); }

    // Each enumerated item is the record's ILogRecord as a VT_DISPATCH.
    HRESULT get__NewEnum(IUnknown** items) override;
    // E_INVALIDARG for an index outside 1 to Count.
    HRESULT get_Item(LONG index, ILogRecord** item) override;
    HRESULT get_Count(LONG* count) override;

    // One snapshot per record, in order; a failed creation fails the call.
    HRESULT SetRecords(const std::vector<LogEventContainer>& records);

private:
    std::recursive_mutex lock_;
    std::vector<CComPtr<ILogRecord>> records_;
};

}  // namespace quor::transport
