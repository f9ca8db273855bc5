/*
 * Lends one shared event log to counted holders and writes text through it. Take opens the log if
 * there is none and counts a use, InUse hands a writer a reference of its own while the count is
 * above zero, and GiveBack ends a use.
 */
#include "ErrorHandling/Common/central_log.h"

#include "ErrorHandling/Common/message_text.h"
#include "platform/com/activation.h"
#include "platform/com/ccombstr.h"

namespace QuorError {

bool CentralEventLog::Take(const std::function<CComPtr<QUORLOGLib::IEventLog>()>& open) {
    std::lock_guard hold(lock);
    if (!log) log = open();
    ++use_count;
    return log != nullptr;
}

void CentralEventLog::GiveBack() noexcept {
    CComPtr<QUORLOGLib::IEventLog> last;
    {
        std::lock_guard hold(lock);
        // The zero test comes first, so an extra call cannot push the count below zero. After two
        // Takes, the first GiveBack leaves 1 and returns; the second reaches 0 and goes on.
        if (use_count.load() == 0 || --use_count != 0) return;
        last.Attach(log.Detach());
    }
    // Released outside the lock: the log's teardown may write again.
}

CComPtr<QUORLOGLib::IEventLog> OpenCentralizedEventLog() {
    CComPtr<QUORLOGLib::IEventLog> log;
    if (FAILED(log.CoCreateInstance(QUORLOGLib::EventLog::clsid, nullptr, CLSCTX_ALL)) || !log) return nullptr;
    CComPtr<QUORLOGLib::ICentralizedEventLog> central;
    if (FAILED(log.QueryInterface(&central)) || !central || FAILED(central->put_UseCentralizedLog(TRUE))) return nullptr;
    return log;
}

CComPtr<QUORLOGLib::IEventLog> CentralEventLog::InUse() noexcept {
    std::lock_guard hold(lock);
    if (use_count.load() == 0) return nullptr;
    return log;
}

CentralEventLog& CentralLog() noexcept {
    static CentralEventLog log;
    return log;
}

void CentralLogWrite(LONG event_type, const std::string& text) noexcept {
    try {
        const CComPtr<QUORLOGLib::IEventLog> log = CentralLog().InUse();
        if (!log) return;
        // The converted text is a temporary that lives to the end of this statement, so the view
        // stays valid during the construction.
        const CComBSTR sentence(std::u16string_view(FromAnsi(text)));
        if (!sentence) return;
        log->LogMessage(event_type, 0, sentence);
    } catch (...) {
    }
}

}  // namespace QuorError
