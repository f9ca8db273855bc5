#pragma once
// OpenSSL's libcrypto for the images' ed25519 signatures, loaded the first
// time a signature is made or checked: the instrument's process, which
// checks one only when it updates a module's firmware, does not map and
// relocate it at its start.
#include <string>

#include "platform/win/library.h"

namespace firmware_crypto {

quor::win::DelayLoadedLibrary& Library();
void NoCrypto(const quor::win::DelayLoadFailure& failure);
// Why this thread's last use of libcrypto could not run ("" when it ran):
// the library that could not be loaded and why, or the function it lacks.
const std::string& Unavailable();
void ClearUnavailable();

// `work`'s answer, or `otherwise` (with a trace, and Unavailable() saying
// why) when libcrypto or one of its functions is missing.
template <class Work, class Answer>
Answer Using(Work work, Answer otherwise) {
    ClearUnavailable();
    try {
        return work();
    } catch (const quor::win::DelayLoadFailure& failure) {
        NoCrypto(failure);
        return otherwise;
    }
}

}  // namespace firmware_crypto

// The libcrypto function of that name, typed by its declaration.
#define FIRMWARE_CRYPTO(name) (::firmware_crypto::Library().function<decltype(name)>(#name))
