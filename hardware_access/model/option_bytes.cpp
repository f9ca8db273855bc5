/*
 * Fills the array in one block copy between locking and unlocking its data.
 */
#include "hardware_access/model/option_bytes.h"

#include <cstring>

#include "common/report_error/report_error.h"

SAFEARRAY* OptionBytesArray(const std::vector<BYTE>& bytes) {
    if (bytes.empty()) return nullptr;
    SAFEARRAY* array = SafeArrayCreateVector(VT_UI1, 0, ULONG(bytes.size()));
    if (!array) QuorReportError::RaiseError(E_OUTOFMEMORY);
    void* data = nullptr;
    if (FAILED(SafeArrayAccessData(array, &data))) {
        // Nothing else holds the array yet, so it must be freed before the error is raised.
        SafeArrayDestroy(array);
        QuorReportError::RaiseError(E_OUTOFMEMORY);
    }
    std::memcpy(data, bytes.data(), bytes.size());
    SafeArrayUnaccessData(array);
    return array;
}
