#include "remote/settings/central_log_use.h"

#include <mutex>

#include "ErrorHandling/Common/central_log.h"
#include "platform/com/activation.h"

namespace quor::lindrel {

namespace {

// Opening and closing are serialised across the module's objects.
std::mutex& OpeningLock() {
    static std::mutex lock;
    return lock;
}

// The event log switched to centralised logging, or null.
CComPtr<QUORLOGLib::IEventLog> OpenCentralLog() {
    CComPtr<QUORLOGLib::IEventLog> log;
    if (FAILED(log.CoCreateInstance(QUORLOGLib::EventLog::clsid, nullptr, CLSCTX_ALL)) || !log) return nullptr;
    CComPtr<QUORLOGLib::ICentralizedEventLog> central;
    if (FAILED(log.QueryInterface(&central)) || !central || FAILED(central->put_UseCentralizedLog(TRUE))) return nullptr;
    return log;
}

}  // namespace

void TakeCentralLog() {
    std::lock_guard hold(OpeningLock());
    QuorError::CentralEventLog& central = QuorError::CentralLog();
    // An object made after a failed opening tries again.
    if (!central.log) central.log = OpenCentralLog();
    ++central.use_count;
}

void GiveBackCentralLog() noexcept {
    try {
        std::lock_guard hold(OpeningLock());
        QuorError::CentralEventLog& central = QuorError::CentralLog();
        if (central.use_count.load() > 0 && --central.use_count == 0) central.log.Release();
    } catch (...) {
    }
}

}  // namespace quor::lindrel
