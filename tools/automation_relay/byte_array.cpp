/*
 * Holds a byte SAFEARRAY, owned or borrowed. A non-null data_ means one access lock is held, so
 * repeated Lock calls take no second one and a single Unlock gives it back.
 */
#include "tools/automation_relay/byte_array.h"

CByteArray::~CByteArray() {
    Unlock();
    if (owner_ && array_) SafeArrayDestroy(array_);
}

HRESULT CByteArray::Create(ULONG count, LONG lower_bound) {
    SAFEARRAY* made = SafeArrayCreateVector(VT_UI1, lower_bound, count);
    if (!made) return E_OUTOFMEMORY;
    // SafeArrayDestroy refuses a locked array, so the unlock comes first.
    Unlock();
    if (owner_ && array_) SafeArrayDestroy(array_);
    array_ = made;
    owner_ = true;
    return S_OK;
}

HRESULT CByteArray::Lock() {
    if (data_) return S_OK;
    void* data = nullptr;
    const HRESULT locked = SafeArrayAccessData(array_, &data);
    if (SUCCEEDED(locked)) data_ = static_cast<BYTE*>(data);
    return locked;
}

void CByteArray::Unlock() noexcept {
    if (!data_) return;
    SafeArrayUnaccessData(array_);
    data_ = nullptr;
}
