/*
 * Converts texts and booleans between their C++ forms and the automation types that cross the COM
 * boundary. Texts pass through a UTF-16 form in both directions, and ownership moves with them:
 * StringToBstr gives the caller a new BSTR to free, while BstrToString consumes the one it
 * receives. The boolean pair is a plain mapping, and no function here keeps any state.
 */
#include "instruments/transport/object_model/com_conversions.h"

#include "instruments/transport/runtime/ansi_text.h"
#include "platform/com/bstr.h"
#include "platform/com/com_error.h"

namespace quor::transport {

// The allocation goes by length, not by a terminator, so embedded null characters survive. An
// empty text still yields an allocated BSTR of length 0, which leaves a null result to mean
// failure alone. Since that failure is thrown rather than returned, a caller that answers an
// HRESULT has to translate the exception before it reaches the client.
BSTR StringToBstr(std::string_view text) {
    const std::u16string wide = AnsiToWide(text);
    BSTR result = SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
    if (!result) throw _com_error(E_OUTOFMEMORY);
    return result;
}

// The narrow copy is made before the free because the view reads the BSTR's own buffer. Afterwards
// the caller's pointer is dangling and must be neither read nor freed again, so pass a BSTR the
// caller owns, not one lent by a client as an input parameter. SysFreeString accepts null, so that
// case needs no branch.
std::string BstrToString(BSTR text) {
    std::string narrow = WideToAnsi(quor::com::bstr_view(text));
    SysFreeString(text);
    return narrow;
}

// VARIANT_TRUE is -1, with all 16 bits set, whereas a C++ true converts to 1. A plain cast would
// therefore produce a value that FromVariantBool reads as false.
VARIANT_BOOL ToVariantBool(bool value) { return value ? VARIANT_TRUE : VARIANT_FALSE; }

// The comparison is exact, not a test for nonzero: -1 gives true, while 0, 1 and 2 all give false.
bool FromVariantBool(VARIANT_BOOL value) { return value == VARIANT_TRUE; }

}  // namespace quor::transport
