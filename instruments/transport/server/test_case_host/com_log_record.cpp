/*
 * Gives clients the fields of one log entry. Make creates the object, stores the record in it and
 * hands it out as ILogRecord; after that each getter passes a function that converts one stored
 * field to its COM type.
 */
#include "instruments/transport/server/test_case_host/com_log_record.h"

#include "instruments/transport/object_model/com_conversions.h"
#include "platform/com/com_ptr.h"

namespace quor::transport {

namespace {
using Record = LogEventContainer;
}  // namespace

HRESULT ComLogRecord::get_Identifier(LONG* identifier) {
    return Answer(identifier, [](const Record& record) { return static_cast<LONG>(record.GetIdentifier()); });
}

HRESULT ComLogRecord::get_Status(EAlarmState* status) {
    // Whatever the stored state, only these two values can come out.
    return Answer(status, [](const Record& record) {
        return record.GetState() ? EAlarmState::AlarmStatePresent : EAlarmState::AlarmStateAbsent;
    });
}

HRESULT ComLogRecord::get_Time(LONG* time) {
    return Answer(time, [](const Record& record) { return static_cast<LONG>(record.GetTime()); });
}

HRESULT ComLogRecord::get_Type(ELogRecordType* type) {
    return Answer(type, [](const Record& record) {
        // Checked before the cast, so that no kind above the last known one reaches a client: 2
        // passes, 3 throws.
        if (record.GetType() > LogEventContainer::ELogRecordTypeInstant) ComInstrumentErrorInfo::Throw(E_INVALIDARG);
        return static_cast<ELogRecordType>(record.GetType());
    });
}

HRESULT ComLogRecord::get_Field(BSTR* field) {
    // By the COM rule for returned strings, the client frees this one.
    return Answer(field, [](const Record& record) { return StringToBstr(record.GetEvent()); });
}

HRESULT ComLogRecord::get_Source(BSTR* source) {
    return Answer(source, [](const Record& record) { return StringToBstr(record.GetSource()); });
}

HRESULT ComLogRecord::get_Count(VARIANT* count) {
    return AnswerCount(count, [](const Record& record) { return record.GetCount(); });
}

HRESULT ComLogRecord::get_Rate(double* rate) {
    return Answer(rate, [](const Record& record) { return record.GetRate(); });
}

HRESULT ComLogRecord::get_Duration(LONG* duration) {
    return Answer(duration, [](const Record& record) { return static_cast<LONG>(record.GetDuration()); });
}

// The made pointer must not be null, since it is cleared without a check.
HRESULT ComLogRecord::Make(const LogEventContainer& record, ILogRecord** made) {
    *made = nullptr;
    CComPtr<ComLogRecord> snapshot;
    const HRESULT created = CreateInstance(&snapshot.p);
    if (FAILED(created)) return created;
    snapshot->SetRecord(record);
    // The query takes the caller's reference, and the smart pointer gives up its own on return. If
    // the query fails, that release frees the object.
    return snapshot->QueryInterface(ILogRecord::iid, reinterpret_cast<void**>(made));
}

}  // namespace quor::transport
