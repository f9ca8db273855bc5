/*
 * Converts stored strings into BSTR or VARIANT elements, with matching steps to prepare and free
 * each target.
 */
#include "instruments/transport/object_model/generic_copy.h"

#include "instruments/transport/object_model/com_conversions.h"
#include "platform/com/bstr.h"
#include "platform/com/com_error.h"
#include "platform/com/storage_enumerator.h"
#include "platform/com/variant.h"

namespace quor::transport {

// A failed conversion leaves the target null, which destroy accepts because SysFreeString ignores
// null.
HRESULT GenericCopy<BSTR, std::string>::copy(BSTR* target, const std::string* source) {
    try {
        *target = StringToBstr(*source);
        return S_OK;
    } catch (const _com_error& error) {
        *target = nullptr;
        return error.Error();
    }
}

void GenericCopy<BSTR, std::string>::destroy(BSTR* target) {
    SysFreeString(*target);
    *target = nullptr;
}

// Makes the target VT_EMPTY, so destroy may clear it even if no copy followed.
void GenericCopy<VARIANT, std::string>::init(VARIANT* target) { VariantInit(target); }

HRESULT GenericCopy<VARIANT, std::string>::copy(VARIANT* target, const std::string* source) {
    // The enumerator over a collection's storage converts the same way.
    com::detail::element_to_variant(*source, target);
    return S_OK;
}

// VariantClear frees what the VARIANT owns and leaves it VT_EMPTY.
void GenericCopy<VARIANT, std::string>::destroy(VARIANT* target) { VariantClear(target); }

}  // namespace quor::transport
