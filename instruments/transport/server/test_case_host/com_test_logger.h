#pragma once
// The client's view of the test log: its records by identifier range, the
// count, whether it is full, and events as records are added, ended or
// the log is cleared. The events come only while some client is connected
// to IBaseObjectEvents, which is what makes the object observe the logger.
#include "instruments/transport/object_model/com_base_object.h"
#include "instruments/transport/server/test_case_host/test_logger_interfaces.h"

namespace quor::transport {

template <class T>
class CProxyITestLoggerEvents : public CProxyBaseEvents<T, ITestLoggerEvents> {
public:
    void Fire_LogRecordAdded(ILogRecord* record) {
        this->Point().fire(ITestLoggerEvents::DISPID_LogRecordAdded, static_cast<IDispatch*>(record));
    }
    void Fire_LogRecordUpdated(ILogRecord* record) {
        this->Point().fire(ITestLoggerEvents::DISPID_LogRecordUpdated, static_cast<IDispatch*>(record));
    }
    void Fire_LogCleared() { this->Point().fire(ITestLoggerEvents::DISPID_LogCleared); }

protected:
    ~CProxyITestLoggerEvents() = default;
};

class ComTestLogger
    : public ComBaseObject<ComTestLogger, CLSID_ComTestLogger, ITestLogger, ITestLogger::iid, LIBID_PirrowLib,
                           ITestLoggerEvents>,
      public CProxyITestLoggerEvents<ComTestLogger> {
public:
    // E_POINTER unless bound to the logger.
    HRESULT GetMemberMinValue(BSTR memberId, VARIANT* value) override;
    HRESULT GetMemberMaxValue(BSTR memberId, VARIANT* value) override;
    // E_INVALIDARG unless 1 <= beginID <= endID <= Count.
    HRESULT GetRecordsInRange(LONG beginID, LONG endID, ILogRecordList** records) override;
    // An empty log gives an empty list.
    HRESULT get_LogRecordList(ILogRecordList** records) override;
    HRESULT get_Count(LONG* count) override;
    HRESULT get_LogFullStatus(VARIANT_BOOL* full) override;

    // The logger's posted notifications, in the notification thread.
    void Update(Subject* subject, Argument* argument) override;

private:
    // Copies of the records first to last (0-based), or all of them.
    HRESULT MakeList(bool all, std::uint32_t first, std::uint32_t last, ILogRecordList** records);
};

}  // namespace quor::transport
