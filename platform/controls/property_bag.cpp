/*
 * Keeps named values in a map, converting them on reading to the type the caller asks for, and
 * copies lists of page ids into task memory.
 */
#include "platform/controls/property_bag.h"

#include <cstring>

#include "platform/com/task_memory.h"

namespace quor::controls {

HRESULT PropertyBag::Read(LPCOLESTR name, VARIANT* value, IErrorLog*) {
    if (!name || !value) return E_POINTER;
    const auto found = values_.find(name);
    if (found == values_.end()) return E_INVALIDARG;
    // The request is saved first because VariantInit resets the type. It frees nothing, so the
    // caller's variant must not own a value.
    const VARTYPE wanted = value->vt;
    VariantInit(value);
    if (wanted == VT_EMPTY) return VariantCopy(value, &found->second);
    return VariantChangeType(value, &found->second, 0, wanted);
}

HRESULT PropertyBag::Write(LPCOLESTR name, VARIANT* value) {
    if (!name || !value) return E_POINTER;
    values_[name] = CComVariant(*value);
    return S_OK;
}

HRESULT AnswerPages(std::span<const CLSID> clsids, CAUUID* pages) {
    if (!pages) return E_POINTER;
    // Zeroed before the allocation, so a failure reports an empty list.
    pages->cElems = 0;
    pages->pElems = static_cast<GUID*>(CoTaskMemAlloc(clsids.size() * sizeof(GUID)));
    if (!pages->pElems) return E_OUTOFMEMORY;
    for (const CLSID& clsid : clsids) pages->pElems[pages->cElems++] = clsid;
    return S_OK;
}

}  // namespace quor::controls
