#pragma once
// Copies the elements of an array's first dimension, from its lower to its
// upper bound, to the end of a vector of 8- or 16-bit values. A missing
// array or one whose elements are of another width gives E_INVALIDARG and
// appends nothing; the data access is ended on every path. The array stays
// the caller's.
#include <cstdint>
#include <type_traits>
#include <vector>

#include "platform/com/safearray.h"

namespace Quellis {

template <class T>
HRESULT SafeArrayToVector(SAFEARRAY* psa, std::vector<T>& v) {
    static_assert(std::is_same_v<T, std::uint8_t> || std::is_same_v<T, std::uint16_t>);
    if (!psa || SafeArrayGetDim(psa) < 1 || SafeArrayGetElemsize(psa) != sizeof(T)) return E_INVALIDARG;
    LONG lower = 0, upper = -1;
    if (FAILED(SafeArrayGetLBound(psa, 1, &lower)) || FAILED(SafeArrayGetUBound(psa, 1, &upper)))
        return E_INVALIDARG;
    if (upper < lower) return S_OK;
    void* data = nullptr;
    const HRESULT accessed = SafeArrayAccessData(psa, &data);
    if (FAILED(accessed)) return accessed;
    const T* first = static_cast<const T*>(data);
    v.insert(v.end(), first, first + (static_cast<std::int64_t>(upper) - lower + 1));
    SafeArrayUnaccessData(psa);
    return S_OK;
}

extern template HRESULT SafeArrayToVector<std::uint8_t>(SAFEARRAY*, std::vector<std::uint8_t>&);
extern template HRESULT SafeArrayToVector<std::uint16_t>(SAFEARRAY*, std::vector<std::uint16_t>&);

}  // namespace Quellis
