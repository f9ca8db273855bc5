/*
 * Creates, indexes, locks, resizes, copies and destroys SAFEARRAYs, with ownership of BSTRs,
 * interfaces and VARIANTs decided by the descriptor's feature flags. Element calls find an address
 * through element_pointer, then copy through assign_element under a lock; teardown and shrinking
 * go through release_element. Elements live in a block of their own or, for vectors, at the tail
 * of the descriptor's block, and data_embedded tells which before storage is freed or reallocated.
 * The lock count in the descriptor is shared state: while it is above zero, destroying and
 * resizing are refused. Bounds must be set before storage is allocated, since element_count sizes
 * it from them.
 */
#include "platform/com/safearray.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "platform/com/bstr.h"
#include "platform/com/unknown.h"
#include "platform/com/variant.h"
#include "platform/com/vartype.h"

namespace {

using quor::com::detail::find_vartype;

// The hidden header before each descriptor we allocate; its last four bytes
// hold the element type.
constexpr std::size_t kHeaderBytes = 16;
// Memory under these flags is treated as belonging to someone else: destroying releases the
// elements but frees neither data nor descriptor, and SafeArrayRedim refuses the array.
constexpr USHORT kForeignStorage = FADF_AUTO | FADF_STATIC | FADF_EMBEDDED;
constexpr ULONG kMaxLocks = 0xFFFF;
// A vector made by SafeArrayCreateVector (or safe_array_of) keeps its
// elements in the block of its descriptor, one allocation for both: the flag
// and the data's address tell such storage from a block of its own.
constexpr USHORT kCreateVector = 0x2000;
// Rounded up to a multiple of 16, so the elements are 16-byte aligned whenever the block is. With
// rgsabound at offset 24 and 8-byte bounds, (16 + 24 + 8 + 15) / 16 * 16 = 48.
constexpr std::size_t kVectorDataOffset =
    (kHeaderBytes + offsetof(SAFEARRAY, rgsabound) + sizeof(SAFEARRAYBOUND) + 15) / 16 * 16;

// Reaches into the four bytes before the descriptor, so it is valid only for descriptors allocated
// here or flagged FADF_HAVEVARTYPE.
DWORD* hidden_vartype(SAFEARRAY* array) { return reinterpret_cast<DWORD*>(array) - 1; }

// The flag alone is not enough: once SafeArrayRedim has moved a vector's elements out,
// kCreateVector stays set but pvData no longer matches, and the new block has to be freed
// separately.
bool data_embedded(SAFEARRAY* array) {
    return (array->fFeatures & kCreateVector) &&
           array->pvData == reinterpret_cast<unsigned char*>(array) - kHeaderBytes + kVectorDataOffset;
}

SAFEARRAYBOUND* bounds(SAFEARRAY* array) { return array->rgsabound; }

// How each element is owned; chosen by the descriptor's feature flags.
enum class Ownership { plain, bstr, object, variant };

// VT_UNKNOWN and VT_DISPATCH share one kind because both need only IUnknown's AddRef and Release.
// With no matching flag the elements are handled as bytes.
Ownership ownership(const SAFEARRAY* array) {
    if (array->fFeatures & FADF_BSTR) return Ownership::bstr;
    if (array->fFeatures & (FADF_UNKNOWN | FADF_DISPATCH)) return Ownership::object;
    if (array->fFeatures & FADF_VARIANT) return Ownership::variant;
    return Ownership::plain;
}

// Plain types get FADF_HAVEVARTYPE and nothing else; safe_array_of compares against exactly that
// value to turn away owned types.
USHORT features_for(VARTYPE vt) {
    switch (vt) {
        case VT_BSTR: return FADF_HAVEVARTYPE | FADF_BSTR;
        case VT_UNKNOWN: return FADF_HAVEVARTYPE | FADF_UNKNOWN;
        case VT_DISPATCH: return FADF_HAVEVARTYPE | FADF_DISPATCH;
        case VT_VARIANT: return FADF_HAVEVARTYPE | FADF_VARIANT;
        default: return FADF_HAVEVARTYPE;
    }
}

// Leaves the slot empty, so a second pass over the same storage releases nothing twice. That
// matters for foreign storage, which stays attached after SafeArrayDestroyData.
void release_element(Ownership kind, void* element) {
    switch (kind) {
        case Ownership::bstr: {
            auto* text = static_cast<BSTR*>(element);
            SysFreeString(*text);
            *text = nullptr;
            break;
        }
        case Ownership::object: {
            auto* object = static_cast<IUnknown**>(element);
            if (*object) (*object)->Release();
            *object = nullptr;
            break;
        }
        case Ownership::variant: VariantClear(static_cast<VARIANT*>(element)); break;
        case Ownership::plain: break;
    }
}

// Replaces the element at `dest` (a valid element, possibly zeroed) by a copy
// of the element at `source`.
HRESULT assign_element(Ownership kind, void* dest, const void* source, std::size_t size) {
    switch (kind) {
        case Ownership::bstr: {
            const BSTR text = *static_cast<const BSTR*>(source);
            // Copies by byte length, not up to a terminator, so embedded nulls and odd byte counts
            // survive. A null BSTR stays null.
            BSTR copy = text ? SysAllocStringByteLen(reinterpret_cast<LPCSTR>(text), SysStringByteLen(text)) : nullptr;
            if (text && !copy) return E_OUTOFMEMORY;
            // The old string goes only once the copy exists, so a failed allocation leaves dest
            // unchanged and source may even be the same slot.
            SysFreeString(*static_cast<BSTR*>(dest));
            *static_cast<BSTR*>(dest) = copy;
            return S_OK;
        }
        case Ownership::object: {
            IUnknown* object = *static_cast<IUnknown* const*>(source);
            // AddRef must precede the old object's Release: when both slots hold the same object,
            // releasing first could destroy it. The slot is also updated before Release, which may
            // run outside code.
            if (object) object->AddRef();
            IUnknown* old = *static_cast<IUnknown**>(dest);
            *static_cast<IUnknown**>(dest) = object;
            if (old) old->Release();
            return S_OK;
        }
        case Ownership::variant:
            return VariantCopy(static_cast<VARIANT*>(dest), static_cast<const VARIANT*>(source));
        case Ownership::plain: std::memmove(dest, source, size); return S_OK;
    }
    return E_UNEXPECTED;
}

// Counts the elements the bounds describe and checks that every upper bound
// fits a LONG and the storage stays under the cap.
HRESULT element_count(const SAFEARRAY* array, std::size_t& count) {
    std::uint64_t total = 1;
    for (UINT d = 0; d < array->cDims; ++d) {
        const SAFEARRAYBOUND& bound = array->rgsabound[d];
        // Summed in 64 bits because the result can pass a LONG: a lower bound of 2147483647 is
        // accepted with one element and rejected with two. An empty dimension has no last index to
        // check.
        if (bound.cElements > 0 &&
            std::int64_t{bound.lLbound} + bound.cElements - 1 > std::numeric_limits<LONG>::max())
            return E_INVALIDARG;
        total *= bound.cElements;
        // Checking after each dimension prevents overflow: total is at most 2^30 before it is
        // multiplied by a 32-bit count, so the product stays below 2^62.
        if (total > quor::com::kSafeArrayMaxBytes) return E_OUTOFMEMORY;
    }
    if (total * array->cbElements > quor::com::kSafeArrayMaxBytes) return E_OUTOFMEMORY;
    count = static_cast<std::size_t>(total);
    return S_OK;
}

// Bounds that element_count rejects are taken as holding no elements, so loops over them do
// nothing.
std::size_t count_or_zero(const SAFEARRAY* array) {
    std::size_t count = 0;
    return SUCCEEDED(element_count(array, count)) ? count : 0;
}

unsigned char* element_at(SAFEARRAY* array, std::size_t index) {
    return static_cast<unsigned char*>(array->pvData) + index * array->cbElements;
}

// Indices run from the left-most dimension, the last in the descriptor.
HRESULT element_pointer(SAFEARRAY* array, const LONG* indices, void** out) {
    if (!array || !indices || !out) return E_INVALIDARG;
    std::size_t count = 0;
    // Bounds are public fields a caller can edit, so they are checked again before the offset
    // arithmetic relies on them.
    if (FAILED(element_count(array, count)) || !array->pvData) return E_UNEXPECTED;
    // The stride starts at the left-most dimension and grows by each dimension's size. In a 3 by 4
    // array, indices (2, 1) give 2 * 1 + 1 * 3 = element 5.
    std::size_t offset = 0, stride = 1;
    for (UINT d = 0; d < array->cDims; ++d) {
        const SAFEARRAYBOUND& bound = array->rgsabound[array->cDims - 1 - d];
        // The 64-bit difference cannot overflow: index 2147483647 with lower bound -1 gives
        // 2147483648. An empty dimension rejects every index.
        const std::int64_t relative = std::int64_t{indices[d]} - bound.lLbound;
        if (relative < 0 || relative >= std::int64_t{bound.cElements}) return DISP_E_BADINDEX;
        offset += static_cast<std::size_t>(relative) * stride;
        stride *= bound.cElements;
    }
    *out = element_at(array, offset);
    return S_OK;
}

void release_all(SAFEARRAY* array) {
    const Ownership kind = ownership(array);
    if (kind == Ownership::plain || !array->pvData) return;
    const std::size_t count = count_or_zero(array);
    for (std::size_t i = 0; i < count; ++i) release_element(kind, element_at(array, i));
}

// Holds a lock for the length of one element operation.
class ScopedLock {
public:
    // Remembers whether the lock was taken, so the destructor never gives back a lock held by
    // someone else. Users must test locked() before touching the element.
    explicit ScopedLock(SAFEARRAY* array) : array_(array), locked_(SUCCEEDED(SafeArrayLock(array))) {}
    ~ScopedLock() {
        if (locked_) SafeArrayUnlock(array_);
    }
    bool locked() const { return locked_; }
    ScopedLock(const ScopedLock&) = delete;
    ScopedLock& operator=(const ScopedLock&) = delete;

private:
    SAFEARRAY* array_;
    bool locked_;
};

// Lower bounds are not compared, only element counts, sizes and ownership, so a vector from index
// 0 matches an equally long one from index 1.
bool same_shape(const SAFEARRAY* a, const SAFEARRAY* b) {
    if (a->cDims != b->cDims || a->cbElements != b->cbElements) return false;
    for (UINT d = 0; d < a->cDims; ++d)
        if (a->rgsabound[d].cElements != b->rgsabound[d].cElements) return false;
    return ownership(a) == ownership(b);
}

// A one-dimensional array with its elements in the descriptor's block: a
// copy of `source` when given, zeroed otherwise. Null for a type no array
// holds, past the storage cap, or when memory fails.
SAFEARRAY* new_vector(VARTYPE vt, LONG lower_bound, ULONG elements, const void* source) {
    const auto* info = find_vartype(vt);
    if (!info || !info->in_array) return nullptr;
    // A local descriptor lets element_count check the size before anything is allocated; it then
    // becomes the real descriptor, with a zero lock count.
    SAFEARRAY shape{};
    shape.cDims = 1;
    shape.cbElements = static_cast<ULONG>(info->size);
    shape.rgsabound[0] = SAFEARRAYBOUND{elements, lower_bound};
    std::size_t count = 0;
    if (FAILED(element_count(&shape, count))) return nullptr;
    const std::size_t bytes = count * shape.cbElements;
    // Never a null block, so an empty array still has storage to lock.
    auto* block = static_cast<unsigned char*>(std::malloc(kVectorDataOffset + (bytes > 0 ? bytes : 1)));
    if (!block) return nullptr;
    // Clears only the header and descriptor; the element bytes are written once, by the copy or
    // the zeroing further down.
    std::memset(block, 0, kVectorDataOffset);
    auto* array = reinterpret_cast<SAFEARRAY*>(block + kHeaderBytes);
    *array = shape;
    array->fFeatures = features_for(vt) | kCreateVector;
    array->pvData = block + kVectorDataOffset;
    *hidden_vartype(array) = vt;
    if (source)
        std::memcpy(array->pvData, source, bytes);
    else
        std::memset(array->pvData, 0, bytes > 0 ? bytes : 1);
    return array;
}

// Storage of `new_count` elements for a resized array, the first elements
// kept: a vector's storage in its descriptor's block moves to a block of
// its own.
void* resized_storage(SAFEARRAY* array, std::size_t old_count, std::size_t new_count) {
    const std::size_t bytes = (new_count > 0 ? new_count : 1) * array->cbElements;
    // On failure realloc leaves the old block valid, which SafeArrayRedim depends on. Embedded
    // data must not reach it, as that address did not come from malloc.
    if (!data_embedded(array)) return std::realloc(array->pvData, bytes);
    void* data = std::malloc(bytes);
    // Ownership moves with the bytes, so no BSTR is duplicated and no AddRef is needed. The old
    // bytes stay unused in the descriptor's block until that is freed.
    if (data) std::memcpy(data, array->pvData, std::min(old_count, new_count) * array->cbElements);
    return data;
}

}  // namespace

HRESULT SafeArrayAllocDescriptor(UINT dims, SAFEARRAY** out) {
    if (!out) return E_INVALIDARG;
    *out = nullptr;
    // The upper limit is the largest count that fits cDims, a USHORT.
    if (dims == 0 || dims > 0xFFFF) return E_INVALIDARG;
    const std::size_t size = kHeaderBytes + offsetof(SAFEARRAY, rgsabound) + dims * sizeof(SAFEARRAYBOUND);
    // Zeroed memory means no features, no locks, empty bounds and a null pvData, which
    // SafeArrayAllocData requires.
    auto* block = static_cast<unsigned char*>(std::calloc(1, size));
    if (!block) return E_OUTOFMEMORY;
    auto* array = reinterpret_cast<SAFEARRAY*>(block + kHeaderBytes);
    array->cDims = static_cast<USHORT>(dims);
    *out = array;
    return S_OK;
}

HRESULT SafeArrayAllocDescriptorEx(VARTYPE vt, UINT dims, SAFEARRAY** out) {
    const auto* info = find_vartype(vt);
    if (!out) return E_INVALIDARG;
    *out = nullptr;
    if (!info || !info->in_array) return E_INVALIDARG;
    const HRESULT result = SafeArrayAllocDescriptor(dims, out);
    if (FAILED(result)) return result;
    (*out)->fFeatures = features_for(vt);
    (*out)->cbElements = static_cast<ULONG>(info->size);
    *hidden_vartype(*out) = vt;
    return S_OK;
}

HRESULT SafeArrayAllocData(SAFEARRAY* array) {
    if (!array || array->cbElements == 0) return E_INVALIDARG;
    // Existing storage is refused, since overwriting the pointer would leak it.
    if (array->pvData) return E_UNEXPECTED;
    // The zero bytes from calloc are valid empty elements: null BSTRs, null interfaces and
    // VT_EMPTY variants. Later assignments can therefore release the old element without a special
    // case.
    std::size_t count = 0;
    const HRESULT result = element_count(array, count);
    if (FAILED(result)) return result;
    // Never a null block, so an empty array still has storage to lock.
    array->pvData = std::calloc(count > 0 ? count : 1, array->cbElements);
    return array->pvData ? S_OK : E_OUTOFMEMORY;
}

SAFEARRAY* SafeArrayCreate(VARTYPE vt, UINT dims, SAFEARRAYBOUND* given) {
    if (!given || dims == 0) return nullptr;
    SAFEARRAY* array = nullptr;
    if (FAILED(SafeArrayAllocDescriptorEx(vt, dims, &array))) return nullptr;
    // Reverses the caller's order: for bounds of 3 then 4 elements, rgsabound[1] gets 3 and
    // rgsabound[0] gets 4.
    for (UINT d = 0; d < dims; ++d) bounds(array)[dims - 1 - d] = given[d];
    if (FAILED(SafeArrayAllocData(array))) {
        SafeArrayDestroy(array);
        return nullptr;
    }
    return array;
}

SAFEARRAY* SafeArrayCreateVector(VARTYPE vt, LONG lower_bound, ULONG elements) {
    return new_vector(vt, lower_bound, elements, nullptr);
}

SAFEARRAY* quor::com::safe_array_of(VARTYPE vt, const void* data, ULONG count) {
    // Only plain elements are copied as bytes: an owned element would be
    // shared, not copied.
    if (features_for(vt) != FADF_HAVEVARTYPE || (count > 0 && data == nullptr)) return nullptr;
    // new_vector takes a null source as a request for zeroed elements, so an empty vector passes a
    // valid address from which no bytes are copied.
    static const unsigned char kNothing = 0;
    return new_vector(vt, 0, count, count > 0 ? data : &kNothing);
}

HRESULT SafeArrayDestroyData(SAFEARRAY* array) {
    if (!array) return E_INVALIDARG;
    if (array->cLocks > 0) return DISP_E_ARRAYISLOCKED;
    release_all(array);
    // Once pvData is null, SafeArrayAllocData can give the descriptor new storage. That block lies
    // at another address, so data_embedded is then false and it is freed normally.
    if (data_embedded(array)) {
        array->pvData = nullptr;  // the storage goes with the descriptor
    } else if (!(array->fFeatures & kForeignStorage)) {
        std::free(array->pvData);
        array->pvData = nullptr;
    }
    return S_OK;
}

// Null counts as success here. A locked array is left whole, because the descriptor is freed only
// after its data was destroyed.
HRESULT SafeArrayDestroy(SAFEARRAY* array) {
    if (!array) return S_OK;
    const HRESULT result = SafeArrayDestroyData(array);
    if (FAILED(result)) return result;
    // Steps back over the hidden header to the address the allocation returned; vectors and
    // ordinary descriptors both start kHeaderBytes into their block.
    if (!(array->fFeatures & kForeignStorage)) std::free(reinterpret_cast<unsigned char*>(array) - kHeaderBytes);
    return S_OK;
}

UINT SafeArrayGetDim(SAFEARRAY* array) { return array ? array->cDims : 0; }
UINT SafeArrayGetElemsize(SAFEARRAY* array) { return array ? array->cbElements : 0; }

HRESULT SafeArrayGetLBound(SAFEARRAY* array, UINT dim, LONG* lower_bound) {
    if (!array || !lower_bound) return E_INVALIDARG;
    // Dimensions count from 1 at the left, which is the last stored bound: with two dimensions,
    // dim 1 reads rgsabound[1] and dim 2 reads rgsabound[0].
    if (dim < 1 || dim > array->cDims) return DISP_E_BADINDEX;
    *lower_bound = bounds(array)[array->cDims - dim].lLbound;
    return S_OK;
}

HRESULT SafeArrayGetUBound(SAFEARRAY* array, UINT dim, LONG* upper_bound) {
    if (!array || !upper_bound) return E_INVALIDARG;
    if (dim < 1 || dim > array->cDims) return DISP_E_BADINDEX;
    // An empty dimension reports one below its lower bound, so lower bound 0 with no elements
    // gives -1.
    const SAFEARRAYBOUND& bound = bounds(array)[array->cDims - dim];
    *upper_bound = static_cast<LONG>(std::int64_t{bound.lLbound} + bound.cElements - 1);
    return S_OK;
}

HRESULT SafeArrayGetVartype(SAFEARRAY* array, VARTYPE* vt) {
    if (!array || !vt) return E_INVALIDARG;
    // Without the flag nothing says the bytes before the descriptor hold a type, so it is inferred
    // from the ownership flags. Plain arrays then have no answer and give E_INVALIDARG.
    if (array->fFeatures & FADF_HAVEVARTYPE) {
        *vt = static_cast<VARTYPE>(*hidden_vartype(array));
        return S_OK;
    }
    constexpr struct {
        USHORT feature;
        VARTYPE vt;
    } kByFeature[] = {{FADF_BSTR, VT_BSTR}, {FADF_UNKNOWN, VT_UNKNOWN}, {FADF_DISPATCH, VT_DISPATCH}, {FADF_VARIANT, VT_VARIANT}};
    for (const auto& entry : kByFeature) {
        if (array->fFeatures & entry.feature) {
            *vt = entry.vt;
            return S_OK;
        }
    }
    return E_INVALIDARG;
}

HRESULT SafeArrayLock(SAFEARRAY* array) {
    if (!array) return E_INVALIDARG;
    std::atomic_ref<ULONG> locks(array->cLocks);
    ULONG current = locks.load();
    // A failed exchange reloads current, so the limit is tested against the latest count on each
    // try. A plain atomic increment could step past it.
    do {
        if (current >= kMaxLocks) return E_UNEXPECTED;
    } while (!locks.compare_exchange_weak(current, current + 1));
    return S_OK;
}

HRESULT SafeArrayUnlock(SAFEARRAY* array) {
    if (!array) return E_INVALIDARG;
    std::atomic_ref<ULONG> locks(array->cLocks);
    ULONG current = locks.load();
    do {
        // Refusing at zero keeps an unmatched unlock from wrapping the count to its maximum, which
        // would leave the array locked.
        if (current == 0) return E_UNEXPECTED;
    } while (!locks.compare_exchange_weak(current, current - 1));
    return S_OK;
}

HRESULT SafeArrayAccessData(SAFEARRAY* array, void** data) {
    if (!array || !data) return E_INVALIDARG;
    // The pointer is read only after the lock is held, since an unlocked array may be resized and
    // its storage moved.
    const HRESULT result = SafeArrayLock(array);
    *data = SUCCEEDED(result) ? array->pvData : nullptr;
    return result;
}

HRESULT SafeArrayUnaccessData(SAFEARRAY* array) { return SafeArrayUnlock(array); }

HRESULT SafeArrayPtrOfIndex(SAFEARRAY* array, LONG* indices, void** element) {
    return element_pointer(array, indices, element);
}

HRESULT SafeArrayPutElement(SAFEARRAY* array, LONG* indices, void* value) {
    if (!array) return E_INVALIDARG;
    const Ownership kind = ownership(array);
    // A null BSTR or interface pointer is a legal element and clears the slot; for the other kinds
    // value is an address to read from.
    if (!value && (kind == Ownership::plain || kind == Ownership::variant)) return E_INVALIDARG;
    void* element = nullptr;
    const HRESULT found = element_pointer(array, indices, &element);
    if (FAILED(found)) return found;
    // While this lock is held, a resize or destroy attempted from the old element's Release fails
    // with DISP_E_ARRAYISLOCKED instead of pulling the storage away.
    ScopedLock lock(array);
    if (!lock.locked()) return E_UNEXPECTED;
    // A BSTR or an interface is passed as itself, the rest by address.
    const bool by_value = kind == Ownership::bstr || kind == Ownership::object;
    return assign_element(kind, element, by_value ? static_cast<const void*>(&value) : value, array->cbElements);
}

// The buffer must have room for cbElements bytes. It is cleared before the assignment, which would
// otherwise release whatever it held as an old element; a value already there is overwritten, not
// freed.
HRESULT SafeArrayGetElement(SAFEARRAY* array, LONG* indices, void* value) {
    if (!array || !value) return E_INVALIDARG;
    void* element = nullptr;
    const HRESULT found = element_pointer(array, indices, &element);
    if (FAILED(found)) return found;
    ScopedLock lock(array);
    if (!lock.locked()) return E_UNEXPECTED;
    std::memset(value, 0, array->cbElements);  // an empty element of every kind
    return assign_element(ownership(array), value, element, array->cbElements);
}

HRESULT SafeArrayRedim(SAFEARRAY* array, SAFEARRAYBOUND* new_bound) {
    if (!array || !new_bound) return E_INVALIDARG;
    if (array->cLocks > 0) return DISP_E_ARRAYISLOCKED;
    if (!array->pvData || (array->fFeatures & (kForeignStorage | FADF_FIXEDSIZE))) return E_INVALIDARG;
    std::size_t old_count = 0, new_count = 0;
    HRESULT result = element_count(array, old_count);
    if (FAILED(result)) return result;
    const SAFEARRAYBOUND old_bound = bounds(array)[0];
    // The new bound is tried in place so element_count can judge it, and the saved one is put back
    // if it is rejected.
    bounds(array)[0] = *new_bound;
    result = element_count(array, new_count);
    if (FAILED(result)) {
        bounds(array)[0] = old_bound;
        return result;
    }
    const Ownership kind = ownership(array);
    // Elements cut off are released before the storage shrinks, while they can still be reached.
    // Going from 3 by 4 to 3 by 2 releases elements 6 to 11; growing releases none.
    for (std::size_t i = new_count; i < old_count; ++i) release_element(kind, element_at(array, i));
    void* data = resized_storage(array, old_count, new_count);
    if (!data) {
        // Growth that fails restores the old bound, and the untouched old block still matches it.
        // A failed shrink keeps the new bound, as the cut elements are already gone.
        if (new_count > old_count) {
            bounds(array)[0] = old_bound;
            return E_OUTOFMEMORY;
        }
        return S_OK;  // the old, larger block still serves
    }
    array->pvData = data;
    // Neither realloc nor malloc clears memory, and leftover bytes in an owned slot would later be
    // released as pointers.
    if (new_count > old_count)
        std::memset(element_at(array, old_count), 0, (new_count - old_count) * array->cbElements);
    return S_OK;
}

HRESULT SafeArrayCopyData(SAFEARRAY* source, SAFEARRAY* target) {
    if (!source || !target || !source->pvData || !target->pvData) return E_INVALIDARG;
    if (source == target) return S_OK;
    if (!same_shape(source, target)) return E_INVALIDARG;
    const Ownership kind = ownership(source);
    const std::size_t count = count_or_zero(source);
    if (kind == Ownership::plain) {
        std::memcpy(target->pvData, source->pvData, count * source->cbElements);
        return S_OK;
    }
    // Not all or nothing: on failure the elements before i are already replaced and the rest keep
    // their old values.
    for (std::size_t i = 0; i < count; ++i) {
        const HRESULT result = assign_element(kind, element_at(target, i), element_at(source, i), source->cbElements);
        if (FAILED(result)) return result;
    }
    return S_OK;
}

HRESULT SafeArrayCopy(SAFEARRAY* source, SAFEARRAY** out) {
    if (!out) return E_INVALIDARG;
    *out = nullptr;
    if (!source) return S_OK;
    SAFEARRAY* copy = nullptr;
    HRESULT result = SafeArrayAllocDescriptor(source->cDims, &copy);
    if (FAILED(result)) return result;
    // The copy owns separately allocated storage, so flags for foreign, fixed-size or in-block
    // storage must not carry over. The lock count is not copied either.
    copy->fFeatures = source->fFeatures & ~(kForeignStorage | FADF_FIXEDSIZE | kCreateVector);
    copy->cbElements = source->cbElements;
    *hidden_vartype(copy) = (source->fFeatures & FADF_HAVEVARTYPE) ? *hidden_vartype(source) : 0;
    // Both descriptors keep bounds in the same reversed order, so they are copied straight across,
    // lower bounds included.
    std::memcpy(bounds(copy), bounds(source), source->cDims * sizeof(SAFEARRAYBOUND));
    // A source without storage gives a descriptor without storage. Otherwise the new elements
    // start zeroed, so after a partial copy SafeArrayDestroy can release them all.
    if (source->pvData) {
        result = SafeArrayAllocData(copy);
        if (SUCCEEDED(result)) result = SafeArrayCopyData(source, copy);
        if (FAILED(result)) {
            SafeArrayDestroy(copy);
            return result;
        }
    }
    *out = copy;
    return S_OK;
}

std::vector<LONG> quor::com::take_longs(SAFEARRAY* array) {
    std::vector<LONG> values;
    VARTYPE type = VT_EMPTY;
    LONG lower = 0;
    LONG upper = -1;
    void* data = nullptr;
    // SafeArrayAccessData comes last in the chain, so the lock is held exactly when the body runs.
    // The type must be VT_I4 itself; VT_INT is not accepted.
    if (array && SafeArrayGetDim(array) == 1 && SUCCEEDED(SafeArrayGetVartype(array, &type)) && type == VT_I4 &&
        SUCCEEDED(SafeArrayGetLBound(array, 1, &lower)) && SUCCEEDED(SafeArrayGetUBound(array, 1, &upper)) &&
        SUCCEEDED(SafeArrayAccessData(array, &data))) {
        const LONG* elements = static_cast<const LONG*>(data);
        // An empty array has its upper bound one below the lower and is skipped. Bounds 5 to 7
        // give 7 - 5 + 1 = 3 values.
        if (upper >= lower) values.assign(elements, elements + (upper - lower + 1));
        // The lock has to go before SafeArrayDestroy, which refuses a locked array.
        SafeArrayUnaccessData(array);
    }
    if (array) SafeArrayDestroy(array);
    return values;
}
