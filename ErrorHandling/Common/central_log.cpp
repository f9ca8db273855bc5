#include "ErrorHandling/Common/central_log.h"

#include "ErrorHandling/Common/message_text.h"
#include "platform/com/ccombstr.h"

namespace QuorError {

CentralEventLog& CentralLog() noexcept {
    static CentralEventLog log;
    return log;
}

void CentralLogWrite(LONG event_type, const std::string& text) noexcept {
    try {
        CentralEventLog& central = CentralLog();
        if (central.use_count.load() == 0 || !central.log) return;
        const CComBSTR sentence(std::u16string_view(FromAnsi(text)));
        if (!sentence) return;
        central.log->LogMessage(event_type, 0, sentence);
    } catch (...) {
    }
}

}  // namespace QuorError
