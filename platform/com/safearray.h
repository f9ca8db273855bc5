#pragma once
// SAFEARRAY with Automation's names and results.
//
// Dimensions: the bounds given to SafeArrayCreate, the indices given to
// Get/PutElement and PtrOfIndex, and nDim = 1.. of the bound queries all run
// from the left-most dimension, which varies fastest in memory. The
// descriptor keeps its bounds in the reverse order: psa->rgsabound[0] is the
// right-most dimension, the only one SafeArrayRedim changes (so data is kept
// and grows or shrinks at the end).
//
// The element type lives in a hidden header before the descriptor
// (FADF_HAVEVARTYPE). Element storage is capped at kSafeArrayMaxBytes.
// Null array or argument pointers give E_INVALIDARG; indices out of bounds
// DISP_E_BADINDEX; destroying, freeing the data of, or resizing a locked array
// DISP_E_ARRAYISLOCKED.
#include <vector>

#include "platform/com/automation_types.h"
#include "platform/com/hresult.h"

namespace quor::com {
inline constexpr ULONG kSafeArrayMaxBytes = 0x40000000u;  // 1 GiB of elements
}

// Element types: VT_I1, VT_UI1, VT_I2, VT_UI2, VT_I4, VT_UI4, VT_I8, VT_UI8,
// VT_INT, VT_UINT, VT_R4, VT_R8, VT_CY, VT_DATE, VT_BOOL, VT_ERROR, VT_BSTR,
// VT_DISPATCH, VT_UNKNOWN, VT_VARIANT, VT_DECIMAL. Null for anything else,
// for no dimensions or for bounds that would exceed the storage cap.
SAFEARRAY* SafeArrayCreate(VARTYPE vt, UINT dims, SAFEARRAYBOUND* bounds);
SAFEARRAY* SafeArrayCreateVector(VARTYPE vt, LONG lower_bound, ULONG elements);
namespace quor::com {
// A vector from index 0 holding a copy of `count` plain elements (numbers,
// dates, booleans: nothing the array would own) at `data`, made in one move
// without clearing its storage first. Null for an element type that owns
// its elements or that no array holds, past the storage cap, or when memory
// fails.
SAFEARRAY* safe_array_of(VARTYPE vt, const void* data, ULONG count);
}  // namespace quor::com
HRESULT SafeArrayDestroy(SAFEARRAY* array);
// Releases the elements (BSTRs, interfaces, VARIANTs) and frees the storage,
// keeping the descriptor.
HRESULT SafeArrayDestroyData(SAFEARRAY* array);

// Descriptor and storage in two steps: the caller sets cbElements (done by
// the Ex form) and the bounds in between.
HRESULT SafeArrayAllocDescriptor(UINT dims, SAFEARRAY** out);
HRESULT SafeArrayAllocDescriptorEx(VARTYPE vt, UINT dims, SAFEARRAY** out);
HRESULT SafeArrayAllocData(SAFEARRAY* array);

UINT SafeArrayGetDim(SAFEARRAY* array);
UINT SafeArrayGetElemsize(SAFEARRAY* array);
HRESULT SafeArrayGetLBound(SAFEARRAY* array, UINT dim, LONG* lower_bound);
HRESULT SafeArrayGetUBound(SAFEARRAY* array, UINT dim, LONG* upper_bound);
HRESULT SafeArrayGetVartype(SAFEARRAY* array, VARTYPE* vt);

// A lock keeps the storage in place; locks are counted (at most 65535).
HRESULT SafeArrayLock(SAFEARRAY* array);
HRESULT SafeArrayUnlock(SAFEARRAY* array);
HRESULT SafeArrayAccessData(SAFEARRAY* array, void** data);
HRESULT SafeArrayUnaccessData(SAFEARRAY* array);

// `value` is, by element type: a BSTR for VT_BSTR, the interface pointer for
// VT_UNKNOWN/VT_DISPATCH, a VARIANT* for VT_VARIANT, else a pointer to the
// value. PutElement stores a copy (AddRef for interfaces); GetElement hands
// out a copy the caller frees.
HRESULT SafeArrayPutElement(SAFEARRAY* array, LONG* indices, void* value);
HRESULT SafeArrayGetElement(SAFEARRAY* array, LONG* indices, void* value);
HRESULT SafeArrayPtrOfIndex(SAFEARRAY* array, LONG* indices, void** element);

// Changes the right-most dimension (psa->rgsabound[0]); elements cut off are
// released and new ones zeroed.
HRESULT SafeArrayRedim(SAFEARRAY* array, SAFEARRAYBOUND* new_bound);
// Deep copies; a null source gives a null copy.
HRESULT SafeArrayCopy(SAFEARRAY* source, SAFEARRAY** out);
// Replaces the target's elements with copies of the source's; both must have
// the same shape.
HRESULT SafeArrayCopyData(SAFEARRAY* source, SAFEARRAY* target);

namespace quor::com {
// The elements of a one-dimensional SAFEARRAY of VT_I4 (a list of handles,
// say), which it then destroys; a null array or one of another shape gives
// none.
std::vector<LONG> take_longs(SAFEARRAY* array);
}  // namespace quor::com
