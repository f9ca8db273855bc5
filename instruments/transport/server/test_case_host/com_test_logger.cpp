/*
 * Serves the test log to clients in two ways: on request it copies records out of the bound
 * DbTestLogger, and on a notification it fires an event, with a snapshot of the record where one
 * is concerned. Both list calls meet in MakeList, which holds the logger's key only while copying
 * and builds the COM list afterwards. Update works from the notification alone and does not read
 * the logger.
 */
#include "instruments/transport/server/test_case_host/com_test_logger.h"

#include "instruments/transport/object_model/com_conversions.h"
#include "instruments/transport/test_case/db_test_logger.h"
#include "instruments/transport/server/test_case_host/com_log_record.h"
#include "instruments/transport/server/test_case_host/com_log_record_list.h"
#include "instruments/transport/test_case/log_notif.h"

namespace quor::transport {

HRESULT ComTestLogger::GetMemberMinValue(BSTR memberId, VARIANT* value) {
    return Frame(IBaseObject::iid, [&] {
        // The cast only tests what kind of object is bound; the limit itself comes from the base
        // class.
        if (!value || !dynamic_cast<DbTestLogger*>(GetDbObject())) return E_POINTER;
        return ComBaseObject::GetMemberMinValue(memberId, value);
    });
}

HRESULT ComTestLogger::GetMemberMaxValue(BSTR memberId, VARIANT* value) {
    return Frame(IBaseObject::iid, [&] {
        if (!value || !dynamic_cast<DbTestLogger*>(GetDbObject())) return E_POINTER;
        return ComBaseObject::GetMemberMaxValue(memberId, value);
    });
}

HRESULT ComTestLogger::MakeList(bool all, std::uint32_t first, std::uint32_t last, ILogRecordList** records) {
    return Frame(ITestLogger::iid, [&]() -> HRESULT {
        DbTestLogger* logger = RequireDbObjectAs<DbTestLogger>();
        if (!records) ComInstrumentErrorInfo::Throw(E_POINTER);
        *records = nullptr;
        std::unique_ptr<DbTestLogger::RecordList> copied;
        {
            DbObjectKey key(logger);
            copied = all ? logger->GetAllRecords() : logger->GetRecordsInRange(first, last);
        }
        // Null has two meanings here: for a range the logger refused the bounds, while for the
        // whole log there is nothing to copy and the new list stays empty.
        if (!copied && !all) ComInstrumentErrorInfo::Throw(E_INVALIDARG);
        CComPtr<ComLogRecordList> list;
        const HRESULT made = ComLogRecordList::CreateInstance(&list.p);
        if (FAILED(made)) return made;
        if (copied) {
            const HRESULT filled = list->SetRecords(copied->GetList());
            if (FAILED(filled)) return filled;
        }
        // QueryInterface adds the client's reference and CComPtr drops its own on return, which
        // leaves the client as the owner.
        return list->QueryInterface(ILogRecordList::iid, reinterpret_cast<void**>(records));
    });
}

HRESULT ComTestLogger::GetRecordsInRange(LONG beginID, LONG endID, ILogRecordList** records) {
    // Client identifiers start at 1 and the logger's positions at 0, so 1 to 5 becomes 0 to 4. An
    // identifier of 0 wraps to 4294967295, a position past the end of the log.
    return MakeList(false, static_cast<std::uint32_t>(beginID) - 1, static_cast<std::uint32_t>(endID) - 1, records);
}

HRESULT ComTestLogger::get_LogRecordList(ILogRecordList** records) { return MakeList(true, 0, 0, records); }

HRESULT ComTestLogger::get_Count(LONG* count) {
    return Frame(ITestLogger::iid, [&] {
        DbTestLogger* logger = RequireDbObjectAs<DbTestLogger>();
        if (!count) ComInstrumentErrorInfo::Throw(E_POINTER);
        DbObjectKey key(logger);
        *count = static_cast<LONG>(logger->GetRecordCount());
    });
}

HRESULT ComTestLogger::get_LogFullStatus(VARIANT_BOOL* full) {
    return Frame(ITestLogger::iid, [&] {
        DbTestLogger* logger = RequireDbObjectAs<DbTestLogger>();
        if (!full) ComInstrumentErrorInfo::Throw(E_POINTER);
        DbObjectKey key(logger);
        *full = ToVariantBool(logger->GetLogFullAlarm().GetCurrentState() == AlarmStatePresent);
    });
}

void ComTestLogger::Update(Subject*, Argument* argument) {
    const auto* notification = dynamic_cast<const LogNotif*>(argument);
    if (!notification) return;
    const std::uint8_t code = notification->GetCode();
    if (code == LogNotif::LogCleared) {
        Fire_LogCleared();
        return;
    }
    // Both remaining events carry a record, so a notification without one is dropped, as is one
    // with another code. LogCleared needs no record and is therefore handled earlier.
    if ((code != LogNotif::RecordAdded && code != LogNotif::RecordUpdated) || !notification->GetRecord()) return;
    CComPtr<ILogRecord> record;
    const HRESULT made = ComLogRecord::Make(*notification->GetRecord(), &record.p);
    // Update returns nothing, so a failed snapshot is reported by throwing, and no event is fired.
    if (FAILED(made)) throw ExceptionUnexpectedFailure("Cannot create a log record", "ComTestLogger", __LINE__);
    if (code == LogNotif::RecordAdded)
        Fire_LogRecordAdded(record);
    else
        Fire_LogRecordUpdated(record);
}

}  // namespace quor::transport
