#include "remote/settings/central_log_use.h"

#include "ErrorHandling/Common/central_log.h"
#include "platform/com/activation.h"

namespace quor::lindrel {

namespace {

// The event log switched to centralised logging, or null.
CComPtr<QUORLOGLib::IEventLog> OpenCentralLog() {
    CComPtr<QUORLOGLib::IEventLog> log;
    if (FAILED(log.CoCreateInstance(QUORLOGLib::EventLog::clsid, nullptr, CLSCTX_ALL)) || !log) return nullptr;
    CComPtr<QUORLOGLib::ICentralizedEventLog> central;
    if (FAILED(log.QueryInterface(&central)) || !central || FAILED(central->put_UseCentralizedLog(TRUE))) return nullptr;
    return log;
}

}  // namespace

// An object made after a failed opening tries again.
void TakeCentralLog() { QuorError::CentralLog().Take(&OpenCentralLog); }

void GiveBackCentralLog() noexcept { QuorError::CentralLog().GiveBack(); }

}  // namespace quor::lindrel
