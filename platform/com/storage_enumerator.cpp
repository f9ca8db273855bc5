/*
 * Turns one collection element into a VARIANT its receiver must clear: text becomes a new BSTR, an
 * object gains a reference.
 */
#include "platform/com/storage_enumerator.h"

#include "platform/com/codepage.h"

namespace quor::com::detail {

void element_to_variant(const std::string& text, VARIANT* out) {
    const int length = static_cast<int>(text.size());
    // Empty text skips the conversion, which fails for zero length, and still yields an empty
    // BSTR.
    const int units = length ? MultiByteToWideChar(CP_ACP, 0, text.data(), length, nullptr, 0) : 0;
    BSTR made = SysAllocStringLen(nullptr, static_cast<UINT>(units));
    if (!made) {
        out->vt = VT_ERROR;
        out->scode = E_OUTOFMEMORY;
        return;
    }
    if (units) MultiByteToWideChar(CP_ACP, 0, text.data(), length, made, units);
    out->vt = VT_BSTR;
    out->bstrVal = made;
}

void element_to_variant(IDispatch* object, VARIANT* out) {
    if (object) object->AddRef();
    out->vt = VT_DISPATCH;
    out->pdispVal = object;
}

}  // namespace quor::com::detail
