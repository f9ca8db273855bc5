/*
 * Keeps snapshots of log records in the order given and serves them by enumerator, index and
 * count. SetRecords fills the list, and every method takes the same lock before it touches the
 * records.
 */
#include "instruments/transport/server/test_case_host/com_log_record_list.h"

#include "instruments/transport/server/test_case_host/com_log_record.h"
#include "platform/com/storage_enumerator.h"

namespace quor::transport {

HRESULT ComLogRecordList::get__NewEnum(IUnknown** items) {
    if (!items) return E_POINTER;
    std::lock_guard<std::recursive_mutex> hold(lock_);
    // The enumerator is given the list's lock and identity with the records. The mutex is
    // recursive, so this thread may take it again while it is held here.
    return com::CreateStorageEnumerator(GetUnknown(), records_, &lock_, items);
}

HRESULT ComLogRecordList::get_Item(LONG index, ILogRecord** item) {
    if (!item) return E_POINTER;
    *item = nullptr;
    std::lock_guard<std::recursive_mutex> hold(lock_);
    // Counts from 1: with three records, 1 gives the first, 3 the last, and 0 or 4 E_INVALIDARG.
    if (index < 1 || static_cast<std::size_t>(index) > records_.size()) return E_INVALIDARG;
    *item = records_[static_cast<std::size_t>(index) - 1];
    (*item)->AddRef();
    return S_OK;
}

HRESULT ComLogRecordList::get_Count(LONG* count) {
    if (!count) return E_POINTER;
    std::lock_guard<std::recursive_mutex> hold(lock_);
    *count = static_cast<LONG>(records_.size());
    return S_OK;
}

HRESULT ComLogRecordList::SetRecords(const std::vector<LogEventContainer>& records) {
    return Frame(ILogRecordList::iid, [&]() -> HRESULT {
        std::lock_guard<std::recursive_mutex> hold(lock_);
        // New records go behind those already held: two held and three given make five.
        records_.reserve(records_.size() + records.size());
        for (const LogEventContainer& record : records) {
            CComPtr<ILogRecord> snapshot;
            const HRESULT made = ComLogRecord::Make(record, &snapshot.p);
            if (FAILED(made)) ComInstrumentErrorInfo::Throw(made);
            records_.push_back(snapshot);
        }
        return S_OK;
    });
}

}  // namespace quor::transport
