#include "remote/parser/central_log_hold.h"

#include <mutex>

#include "ErrorHandling/Common/central_log.h"
#include "ErrorHandling/Common/contract.h"
#include "platform/com/activation.h"

namespace quor::remote {

namespace {

// Holds are taken and given back one at a time, so that creating and
// releasing the log never overlap.
std::mutex& HoldLock() {
    static std::mutex lock;
    return lock;
}

void OpenCentralLog(QuorError::CentralEventLog& central) {
    DBC_CHECK_HRESULT_TEXT(central.log.CoCreateInstance(QUORLOGLib::EventLog::clsid, nullptr, CLSCTX_ALL),
                           "quorLogMacros_pEventLog.CoCreateInstance ( __uuidof(QUORLOGLib::EventLog), NULL, "
                           "CLSCTX_ALL)");
    CComPtr<QUORLOGLib::ICentralizedEventLog> switched;
    HRESULT hr = central.log.QueryInterface(&switched);
    if (SUCCEEDED(hr)) hr = switched->put_UseCentralizedLog(TRUE);
    DBC_CHECK_HRESULT_TEXT(hr, "pCentralizedEventLog->put_UseCentralizedLog (TRUE)");
}

void Release(QuorError::CentralEventLog& central) noexcept {
    if (central.use_count.load() > 0 && --central.use_count == 0) central.log.Release();
}

}  // namespace

bool TakeCentralLogHold() noexcept {
    try {
        std::lock_guard hold(HoldLock());
        QuorError::CentralEventLog& central = QuorError::CentralLog();
        if (++central.use_count > 1) return true;
        try {
            OpenCentralLog(central);
            return true;
        } catch (...) {
            // The contract check has logged the failure.
            Release(central);
            return false;
        }
    } catch (...) {
        return false;
    }
}

void GiveBackCentralLogHold() noexcept {
    try {
        std::lock_guard hold(HoldLock());
        Release(QuorError::CentralLog());
    } catch (...) {
    }
}

}  // namespace quor::remote
