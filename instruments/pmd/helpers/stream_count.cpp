/*
 * Lets a Save run against a byte counter; the reported count equals the requested size, so the
 * writer sees full writes.
 */
#include "instruments/pmd/helpers/stream_count.h"

namespace SelvarTools {

HRESULT CStreamCount::QueryInterface(REFIID riid, void** object) {
    if (!object) return E_POINTER;
    if (riid != IID_IStream && riid != IUnknown::iid) {
        *object = nullptr;
        return E_NOINTERFACE;
    }
    *object = static_cast<IStream*>(this);
    // No reference is taken, as AddRef and Release here do not govern the object's life.
    return S_OK;
}

HRESULT CStreamCount::Write(const void*, ULONG size, ULONG* written) {
    count_ += size;
    if (written) *written = size;
    return S_OK;
}

}  // namespace SelvarTools
