/*
 * Holds the one libcrypto handle, created at its first use, and a per-thread text of why the last
 * use failed, which Using clears before each call and NoCrypto fills from the load failure.
 */
#include "instruments/transport/link/firmware/crypto_library.h"

#include "instruments/transport/runtime/trace.h"

namespace firmware_crypto {

namespace {

thread_local std::string unavailable;

}  // namespace

quor::win::DelayLoadedLibrary& Library() {
    static quor::win::DelayLoadedLibrary library(QUOR_CRYPTO_LIBRARY);
    return library;
}

void NoCrypto(const quor::win::DelayLoadFailure& failure) {
    // An empty function name means that the library itself did not load.
    unavailable = failure.function().empty()
                      ? failure.library() + " could not be loaded (" + failure.reason() + ")"
                      : failure.library() + " lacks " + failure.function();
    TraceError("No image signature without libcrypto: %s", unavailable.c_str());
}

const std::string& Unavailable() { return unavailable; }

void ClearUnavailable() { unavailable.clear(); }

}  // namespace firmware_crypto
