/*
 * Turns a failing HRESULT into a thrown Failure carrying the code and a UTF-8 text.
 */
#include "tools/config_utility/failure.h"

#include "platform/com/bstr.h"
#include "platform/com/com_error.h"
#include "platform/com/com_ptr.h"
#include "platform/com/errorinfo.h"

namespace quor::config_utility {

void Check(HRESULT result) {
    if (SUCCEEDED(result)) return;
    IErrorInfo* info = nullptr;
    // GetErrorInfo also clears the thread's error object, so later failures do not pick it up
    // again.
    if (GetErrorInfo(0, &info) != S_OK) info = nullptr;
    const _com_error error(result, info);
    std::string text = com::to_utf8(static_cast<const OLECHAR*>(error.Description()));
    if (text.empty()) text = com::to_utf8(error.ErrorMessage());
    throw Failure{static_cast<LONG>(result), text};
}

}  // namespace quor::config_utility
