#pragma once
// How the settings server's methods fail.
//
// A failed check (LINDREL_CHECK, LINDREL_CHECK_HRESULT) writes the error
// library's exception record, naming the check's text and the source file
// that the calling file declares as `kSourceFile`, and throws the library's
// COM error exception. The method's frame (Guarded) turns that exception
// into its HRESULT with COM error information (the class's ProgID, the
// interface, the exception's description); every other exception, among
// them the platform's COM error that a failing XML DOM call or variant
// conversion raises (ThrowIfFailed), gives E_UNEXPECTED without error
// information of its own.
#include "ErrorHandling/Common/contract.h"
#include "platform/com/com_error.h"
#include "platform/com/unknown.h"

namespace quor::lindrel {

// Who reports: the versioned ProgID of the class and the interface named in
// the error information.
struct ErrorSource {
    const OLECHAR* prog_id;
    const IID& iid;
};

// Sets the thread's error information for `error` and returns its HRESULT.
HRESULT ReportComError(const ErrorSource& source, const QuorError::ECOMError& error) noexcept;

template <class Body>
HRESULT Guarded(const ErrorSource& source, Body&& body) noexcept {
    try {
        return body();
    } catch (const QuorError::ECOMError& error) {
        return ReportComError(source, error);
    } catch (...) {
        return E_UNEXPECTED;
    }
}

// The platform's COM error exception for a failed call.
inline void ThrowIfFailed(HRESULT result) {
    if (FAILED(result)) _com_issue_error(result);
}

}  // namespace quor::lindrel

#define LINDREL_CHECK(condition, hr, text) \
    ::QuorError::ContractCheck(static_cast<bool>(condition), (hr), (text), kSourceFile, __LINE__)
#define LINDREL_CHECK_HRESULT(call, text) ::QuorError::ContractCheckHResult((call), (text), kSourceFile, __LINE__)
