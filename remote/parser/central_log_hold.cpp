#include "remote/parser/central_log_hold.h"

#include "ErrorHandling/Common/central_log.h"
#include "ErrorHandling/Common/contract.h"
#include "platform/com/activation.h"

namespace quor::remote {

namespace {

// The event log switched to centralised logging; a failure is thrown (the
// contract check logs it).
CComPtr<QUORLOGLib::IEventLog> OpenCentralLog() {
    CComPtr<QUORLOGLib::IEventLog> log;
    DBC_CHECK_HRESULT_TEXT(log.CoCreateInstance(QUORLOGLib::EventLog::clsid, nullptr, CLSCTX_ALL),
                           "quorLogMacros_pEventLog.CoCreateInstance ( __uuidof(QUORLOGLib::EventLog), NULL, "
                           "CLSCTX_ALL)");
    CComPtr<QUORLOGLib::ICentralizedEventLog> switched;
    HRESULT hr = log.QueryInterface(&switched);
    if (SUCCEEDED(hr)) hr = switched->put_UseCentralizedLog(TRUE);
    DBC_CHECK_HRESULT_TEXT(hr, "pCentralizedEventLog->put_UseCentralizedLog (TRUE)");
    return log;
}

}  // namespace

bool TakeCentralLogHold() noexcept {
    QuorError::CentralEventLog& central = QuorError::CentralLog();
    try {
        if (central.Take(&OpenCentralLog)) return true;
        central.GiveBack();
    } catch (...) {
        // Not taken; the contract check has logged the failure.
    }
    return false;
}

void GiveBackCentralLogHold() noexcept { QuorError::CentralLog().GiveBack(); }

}  // namespace quor::remote
