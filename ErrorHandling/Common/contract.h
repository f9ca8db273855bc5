#pragma once
// Design-by-contract checks. Every precondition and every outside call is
// checked at its site; a failed check logs a record naming the expression,
// the file, the line and the HRESULT, then throws.
//
//     DBC_CHECK(pVal != NULL, E_POINTER);                  // condition form
//     DBC_CHECK_HRESULT(pBroker.CreateInstance(clsid));    // call form: fails on a negative result
//     DBC_PRECONDITION(m_pPlatform != NULL, "No platform object.", hr);
//
// The condition and call forms throw ECOMError with the HRESULT (its
// description comes from the message tables); the precondition form throws
// CPreConditionFailure with the sentence. The _TEXT forms take the
// expression's text explicitly, for sites whose logged text is fixed.
#include <string>

#include "ErrorHandling/Common/exceptions.h"

namespace QuorError {

// Logs ECOMError(hr) and throws it: a failed check.
[[noreturn]] void ContractFailed(HRESULT hr, const char* expression, const char* file, LONG line);
// Throws ECOMError(hr) after logging it, when `condition` does not hold.
// Checks sit on hot paths: one that holds costs only its test.
inline void ContractCheck(bool condition, HRESULT hr, const char* expression, const char* file, LONG line) {
    if (!condition) [[unlikely]]
        ContractFailed(hr, expression, file, line);
}
// The same for a failure HRESULT (negative); success codes, S_FALSE
// included, pass. Returns the result.
inline HRESULT ContractCheckHResult(HRESULT result, const char* expression, const char* file, LONG line) {
    ContractCheck(SUCCEEDED(result), result, expression, file, line);
    return result;
}
// Throws CPreConditionFailure(sentence) after logging it with `current` as
// the record's code, when `condition` does not hold.
void PreconditionCheck(bool condition, const char* expression, const std::string& sentence, HRESULT current,
                       const char* file, LONG line);

}  // namespace QuorError

#define DBC_CHECK(condition, hr) \
    ::QuorError::ContractCheck(static_cast<bool>(condition), (hr), #condition, __FILE__, __LINE__)
#define DBC_CHECK_TEXT(condition, hr, text) \
    ::QuorError::ContractCheck(static_cast<bool>(condition), (hr), (text), __FILE__, __LINE__)
#define DBC_CHECK_HRESULT(call) ::QuorError::ContractCheckHResult((call), #call, __FILE__, __LINE__)
#define DBC_CHECK_HRESULT_TEXT(call, text) ::QuorError::ContractCheckHResult((call), (text), __FILE__, __LINE__)
#define DBC_PRECONDITION(condition, sentence, current) \
    ::QuorError::PreconditionCheck(static_cast<bool>(condition), #condition, (sentence), (current), __FILE__, __LINE__)
