/*
 * Builds the exception thrown for a failed HRESULT and moves error-object references in and out of
 * it. The message text is worked out once, in the constructor, and copied along with the
 * exception, while Description, Source and their neighbours ask the error object on every call. A
 * _com_error owns one reference to its error object, if it has one: a constructor takes it and the
 * destructor gives it back.
 */
#include "platform/com/com_error.h"

#include <cstdio>
#include <utility>

#include "platform/com/bstr.h"
#include "platform/com/format_message.h"

namespace {

constexpr std::uint32_t kFirstDispatchCode = 0x80040200;
constexpr std::uint32_t kLastDispatchCode = 0x8004FFFF;

std::u16string error_message(HRESULT result) {
    // Throwing must not disturb the thread's last error.
    const DWORD last_error = GetLastError();
    const auto text = quor::com::system_message_text(result);
    SetLastError(last_error);
    if (text) return *text;
    char fallback[40];
    // Code 0 means "not in the dispatch range": 0x80040205 reads "IDispatch error #5", while
    // 0x80040200 itself maps to 0 and reads "Unknown error 0x80040200".
    if (const WORD code = _com_error::HRESULTToWCode(result))
        std::snprintf(fallback, sizeof fallback, "IDispatch error #%u", static_cast<unsigned>(code));
    else
        std::snprintf(fallback, sizeof fallback, "Unknown error 0x%0X", static_cast<unsigned>(result));
    return quor::com::to_utf16(fallback);
}

}  // namespace

_com_error::_com_error(HRESULT result, IErrorInfo* error, bool add_ref)
    : result_(result), error_(error), message_(error_message(result)) {
    if (error_ && add_ref) error_->AddRef();
}

_com_error::_com_error(const _com_error& other)
    : result_(other.result_), error_(other.error_), message_(other.message_) {
    if (error_) error_->AddRef();
}

_com_error& _com_error::operator=(const _com_error& other) {
    if (this != &other) {
        // Everything that can throw happens in this copy, before any member changes. After the
        // swaps its destructor releases the old error object.
        _com_error copy(other);
        std::swap(result_, copy.result_);
        std::swap(error_, copy.error_);
        std::swap(message_, copy.message_);
    }
    return *this;
}

_com_error::~_com_error() {
    if (error_) error_->Release();
}

IErrorInfo* _com_error::ErrorInfo() const noexcept {
    if (error_) error_->AddRef();
    return error_;
}

_bstr_t _com_error::text(HRESULT (IErrorInfo::*get)(BSTR*)) const {
    BSTR value = nullptr;
    // A getter that fails gives an empty string too, just like a missing error object.
    if (!error_ || FAILED((error_->*get)(&value))) return {};
    return _bstr_t(value, false);
}

_bstr_t _com_error::Description() const { return text(&IErrorInfo::GetDescription); }
_bstr_t _com_error::Source() const { return text(&IErrorInfo::GetSource); }
_bstr_t _com_error::HelpFile() const { return text(&IErrorInfo::GetHelpFile); }

DWORD _com_error::HelpContext() const noexcept {
    DWORD context = 0;
    if (error_) error_->GetHelpContext(&context);
    return context;
}

::GUID _com_error::GUID() const noexcept {
    ::GUID guid = GUID_NULL;
    if (error_) error_->GetGUID(&guid);
    return guid;
}

HRESULT _com_error::WCodeToHRESULT(WORD code) noexcept {
    // 0xFDFF is the last code that fits, giving 0x8004FFFF. Larger codes would run past the range,
    // so they all share that value and come back as 0xFDFF.
    return static_cast<HRESULT>(code >= 0xFE00 ? kLastDispatchCode : kFirstDispatchCode + code);
}

WORD _com_error::HRESULTToWCode(HRESULT result) noexcept {
    const auto code = static_cast<std::uint32_t>(result);
    return code >= kFirstDispatchCode && code <= kLastDispatchCode ? static_cast<WORD>(code - kFirstDispatchCode) : 0;
}

void _com_issue_error(HRESULT result) { throw _com_error(result); }

void _com_issue_errorex(HRESULT result, IUnknown* object, REFIID riid) {
    IErrorInfo* error = nullptr;
    ISupportErrorInfo* support = nullptr;
    if (object && SUCCEEDED(object->QueryInterface(&support))) {
        // Only S_OK delivers an object. Its reference passes to the exception below, which
        // therefore adds none.
        if (support->InterfaceSupportsErrorInfo(riid) == S_OK && GetErrorInfo(0, &error) != S_OK) error = nullptr;
        support->Release();
    }
    throw _com_error(result, error);
}
