#include "instruments/transport/link/firmware/crypto_library.h"

#include "instruments/transport/runtime/trace.h"

namespace firmware_crypto {

quor::win::DelayLoadedLibrary& Library() {
    static quor::win::DelayLoadedLibrary library(QUOR_CRYPTO_LIBRARY);
    return library;
}

void NoCrypto(const quor::win::DelayLoadFailure& failure) {
    TraceError("No image signature without %s%s%s", failure.library().c_str(), failure.function().empty() ? "" : ": ",
               failure.function().c_str());
}

}  // namespace firmware_crypto
