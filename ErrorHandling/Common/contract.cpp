/*
 * Handles contract checks that fail: the exception is built first, logged with the check's text
 * and place, and then thrown, so record and catcher see the same description.
 */
#include "ErrorHandling/Common/contract.h"

#include "ErrorHandling/Common/log_adaptors.h"

namespace QuorError {

void ContractFailed(HRESULT hr, const char* expression, const char* file, LONG line) {
    const ECOMError error(hr);
    LogException(&error, expression ? expression : "", file ? file : "", line, static_cast<DWORD>(hr));
    throw error;
}

void PreconditionCheck(bool condition, const char* expression, const std::string& sentence, HRESULT current,
                       const char* file, LONG line) {
    // A sentence given as a literal has already become a std::string here, even when the check
    // holds.
    if (condition) return;
    const CPreConditionFailure failure(sentence);
    LogException(&failure, expression ? expression : "", file ? file : "", line, static_cast<DWORD>(current));
    throw failure;
}

}  // namespace QuorError
