/*
 * Checks a stream's frame field by field, in the order SaveStreamHeader writes it, and stops at
 * the first failure. On success the stream stands at the first byte of the class's own data.
 */
#include "instruments/pmd/helpers/persist_stream_init_impl.h"

#include <cstring>
#include <memory>
#include <new>

namespace SelvarTools {
namespace {

// The bytes start as zero, so a read that succeeds but falls short yields zeros for the missing
// ones. Bytes 0B 00 00 00 give 11.
HRESULT ReadWord(IStream* stream, ULONG* value) {
    BYTE bytes[4] = {};
    const HRESULT read = stream->Read(bytes, sizeof bytes, nullptr);
    *value = ULONG{bytes[0]} | ULONG{bytes[1]} << 8 | ULONG{bytes[2]} << 16 | ULONG{bytes[3]} << 24;
    return read;
}

}  // namespace

HRESULT LoadStreamHeader(IStream* stream, const char* signature, ULONG major, ULONG minor, LONG* loaded_minor) {
    if (!stream) return E_POINTER;
    // The NUL is counted, as in the stream: "PERSISTENT" has 10 characters, so its length word
    // must be 11.
    const ULONG expected = static_cast<ULONG>(std::strlen(signature) + 1);
    ULONG length = 0;
    HRESULT hr = ReadWord(stream, &length);
    if (FAILED(hr)) return hr;
    // Checked before anything is allocated for it.
    if (length != expected) return CS_E_INVALID_VERSION;
    std::unique_ptr<char[]> text(new (std::nothrow) char[length]);
    if (!text) return E_OUTOFMEMORY;
    std::memset(text.get(), 0, length);
    hr = stream->Read(text.get(), length, nullptr);
    if (FAILED(hr)) return hr;
    // Compares the characters without the final NUL.
    if (std::memcmp(text.get(), signature, length - 1) != 0) return CS_E_INVALID_VERSION;
    ULONG read_major = 0;
    hr = ReadWord(stream, &read_major);
    if (FAILED(hr)) return hr;
    if (read_major != major) return CS_E_INVALID_VERSION;
    ULONG read_minor = 0;
    hr = ReadWord(stream, &read_minor);
    if (FAILED(hr)) return hr;
    if (static_cast<LONG>(read_minor) > static_cast<LONG>(minor)) return CS_E_INVALID_VERSION;
    *loaded_minor = static_cast<LONG>(read_minor);
    return S_OK;
}

}  // namespace SelvarTools
