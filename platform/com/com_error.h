#pragma once
// _com_error: the exception that the wrappers (_bstr_t, _variant_t) and
// _com_issue_error throw for a failed HRESULT, with the error object that
// came with it, if any.
//
// ErrorMessage() is the system text of the code (without its line end),
// else "IDispatch error #N" for 0x80040201..0x8004FFFF (N = code -
// 0x80040200), else "Unknown error 0xXXXXXXXX". It is UTF-16 and lives as
// long as the exception object.
#include <string>

#include "platform/com/bstr_t.h"
#include "platform/com/errorinfo.h"

class _com_error {
public:
    // Takes over the caller's reference to `error`, or adds one when
    // `add_ref` is true.
    explicit _com_error(HRESULT result, IErrorInfo* error = nullptr, bool add_ref = false);
    _com_error(const _com_error& other);
    _com_error& operator=(const _com_error& other);
    virtual ~_com_error();

    HRESULT Error() const noexcept { return result_; }
    WORD WCode() const noexcept { return HRESULTToWCode(result_); }
    // The error object with a reference for the caller, or null.
    IErrorInfo* ErrorInfo() const noexcept;

    // From the error object; empty (and 0, GUID_NULL) without one.
    _bstr_t Description() const;
    _bstr_t Source() const;
    _bstr_t HelpFile() const;
    DWORD HelpContext() const noexcept;
    ::GUID GUID() const noexcept;

    const OLECHAR* ErrorMessage() const noexcept { return message_.c_str(); }

    // The codes that IDispatch exceptions (EXCEPINFO::wCode) map onto.
    static HRESULT WCodeToHRESULT(WORD code) noexcept;
    static WORD HRESULTToWCode(HRESULT result) noexcept;

private:
    _bstr_t text(HRESULT (IErrorInfo::*get)(BSTR*)) const;

    HRESULT result_;
    IErrorInfo* error_;
    std::u16string message_;
};

[[noreturn]] void _com_issue_error(HRESULT result);
// Throws with the thread's error object when `object` says, through
// ISupportErrorInfo, that its interface `riid` leaves one.
[[noreturn]] void _com_issue_errorex(HRESULT result, IUnknown* object, REFIID riid);
