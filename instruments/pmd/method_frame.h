#pragma once
// The frame of the PMD analyser's interface methods: a COM error of the
// error library gives its HRESULT, any other exception E_UNEXPECTED; no
// error information is set. A method that names a log text writes it to
// the central event log when it fails.
#include <new>

#include "ErrorHandling/Common/central_log.h"
#include "ErrorHandling/Common/exceptions.h"

namespace Quellis {

// What a use of a missing component or direct-access object raises.
struct MissingObject {};

template <class Body>
HRESULT RunMethod(const char* log_text, Body&& body) noexcept {
    HRESULT result = S_OK;
    try {
        body();
    } catch (const QuorError::ECOMError& error) {
        result = error.GetHResult();
    } catch (...) {
        result = E_UNEXPECTED;
    }
    if (FAILED(result) && log_text) QuorError::CentralLogWrite(0, log_text);
    return result;
}

template <class Body>
HRESULT RunMethod(Body&& body) noexcept {
    return RunMethod(nullptr, std::forward<Body>(body));
}

}  // namespace Quellis
