/*
 * Reports a caught library exception as COM error information plus its HRESULT; a throw while
 * doing so still returns that HRESULT, without fresh information.
 */
#include "remote/settings/method_frame.h"

#include "ErrorHandling/Common/message_text.h"
#include "platform/com/errorinfo.h"

namespace quor::lindrel {

HRESULT ReportComError(const ErrorSource& source, const QuorError::ECOMError& error) noexcept {
    try {
        return com::set_error_info(source.iid, source.prog_id, QuorError::FromAnsi(error.GetDescription()),
                                   error.GetHResult());
    } catch (...) {
        return error.GetHResult();
    }
}

}  // namespace quor::lindrel
