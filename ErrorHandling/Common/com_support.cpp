/*
 * Turns caught exceptions into an HRESULT plus COM error information, and raises ECOMErrors with
 * formatted text. In the second direction a thrower's Throw passes its arguments to ThrowWith,
 * which has the virtual Make build the error, logs it and throws it; the Make overrides differ in
 * where the text comes from.
 */
#include "ErrorHandling/Common/com_support.h"

#include <cstdio>

#include "ErrorHandling/Common/central_log.h"
#include "ErrorHandling/Common/message_text.h"
#include "platform/com/com_error.h"
#include "platform/com/module.h"

namespace QuorError {

namespace {

// The file that the throwers' records name.
constexpr char kThrowerSource[] = "ErrorHandling\\Common\\Src\\QuorErrorCom";
constexpr std::size_t kDescriptionBytes = 1024;

// Consumes the reference passed in: SetErrorInfo takes one of its own, so the Release here
// balances the one that GetErrorInfo added for its caller.
HRESULT SetThreadErrorInfo(IErrorInfo* info, HRESULT result) noexcept {
    SetErrorInfo(0, info);
    if (info) info->Release();
    return result;
}

std::string FormatBounded(const char* format, va_list* arguments) {
    char buffer[kDescriptionBytes];
    // Longer text is cut, not refused: 1023 characters and the terminator fit. A negative result
    // means the formatting failed and gives an empty string.
    const int written = std::vsnprintf(buffer, sizeof buffer, format, *arguments);
    return written < 0 ? std::string() : std::string(buffer);
}

}  // namespace

HRESULT ReturnErrorToCOM(const ECOMError& error) noexcept {
    return SetThreadErrorInfo(error.GetErrorInfo(), error.GetHResult());
}

HRESULT ReturnErrorToCOM(const _com_error& error) noexcept {
    return SetThreadErrorInfo(error.ErrorInfo(), error.Error());
}

HRESULT ReportMethodError(const ComMethod& method, const ECOMError& error) noexcept {
    LogException(&error, method.error_comment ? method.error_comment : "", method.file ? method.file : "",
                 method.line, 0);
    try {
        return quor::com::set_error_info(method.iid, method.source ? method.source : u"",
                                         FromAnsi(error.GetDescription()), error.GetHResult());
    } catch (...) {
        // If converting the text throws, the COM caller still gets the error's own HRESULT.
        return error.GetHResult();
    }
}

HRESULT ReportUnexpected(const ComMethod& method) noexcept {
    if (method.unexpected_sentence) CentralLogWrite(1, method.unexpected_sentence);
    return E_UNEXPECTED;
}

void CComErrorThrower::ThrowWith(const CComErrorThrower* thrower, ...) {
    va_list arguments;
    va_start(arguments, thrower);
    const ECOMError error = thrower->Make(&arguments);
    // The list has to be closed in the function that started it, and before the throw leaves it.
    va_end(arguments);
    LogException(&error, thrower->Comment(), kThrowerSource, __LINE__, static_cast<DWORD>(thrower->GetHResult()));
    throw error;
}

ECOMError CComErrorFormatThrower::Make(va_list* arguments) const {
    return ECOMError(GetHResult(), FormatBounded(format_.c_str(), arguments).c_str());
}

ECOMError CComErrorResourceThrower::Make(va_list* arguments) const {
    const std::u16string text = quor::com::load_string(quor::com::this_module(), id_);
    if (text.empty()) return ECOMError(GetHResult());
    std::string format = ToAnsi(text.c_str());
    if (format.size() > kDescriptionBytes) format.resize(kDescriptionBytes);
    return ECOMError(GetHResult(), FormatBounded(format.c_str(), arguments).c_str());
}

ECOMError CComErrorMessageThrower::Make(va_list* arguments) const {
    return ECOMError(GetHResult(), module_, arguments);
}

}  // namespace QuorError
