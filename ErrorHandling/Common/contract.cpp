#include "ErrorHandling/Common/contract.h"

#include "ErrorHandling/Common/log_adaptors.h"

namespace QuorError {

void ContractCheck(bool condition, HRESULT hr, const char* expression, const char* file, LONG line) {
    if (condition) return;
    const ECOMError error(hr);
    LogException(&error, expression ? expression : "", file ? file : "", line, static_cast<DWORD>(hr));
    throw error;
}

HRESULT ContractCheckHResult(HRESULT result, const char* expression, const char* file, LONG line) {
    ContractCheck(SUCCEEDED(result), result, expression, file, line);
    return result;
}

void PreconditionCheck(bool condition, const char* expression, const std::string& sentence, HRESULT current,
                       const char* file, LONG line) {
    if (condition) return;
    const CPreConditionFailure failure(sentence);
    LogException(&failure, expression ? expression : "", file ? file : "", line, static_cast<DWORD>(current));
    throw failure;
}

}  // namespace QuorError
