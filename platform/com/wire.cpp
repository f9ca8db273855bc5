/*
 * Turns VARIANT values into little-endian bytes and back. write_variant puts out a type word and
 * then the value, passing arrays to write_array and other values to write_element, which calls
 * write_variant again for nested VARIANTs. read_variant mirrors that path, so a change to the
 * layout has to be made on both sides. Writer appends to bytes_, while Reader moves position_
 * forward after checking what is left. Interface pointers are left to the ReferenceCodec.
 */
#include "platform/com/wire.h"

#include <bit>
#include <cstring>
#include <memory>

#include "platform/com/bstr.h"
#include "platform/com/safearray.h"
#include "platform/com/variant.h"

namespace quor::com::wire {

namespace {

}  // namespace

// A result of 0 means the type is not a plain number, and callers use it as that test before they
// try strings, interfaces and nested VARIANTs.
std::size_t scalar_size(VARTYPE vt) {
    switch (vt) {
        case VT_I1:
        case VT_UI1:
            return 1;
        case VT_I2:
        case VT_UI2:
        case VT_BOOL:
            return 2;
        case VT_I4:
        case VT_UI4:
        case VT_INT:
        case VT_UINT:
        case VT_ERROR:
        case VT_R4:
            return 4;
        case VT_I8:
        case VT_UI8:
        case VT_R8:
        case VT_DATE:
        case VT_CY:
            return 8;
        default:
            return 0;
    }
}

namespace {

bool is_interface(VARTYPE vt) { return vt == VT_UNKNOWN || vt == VT_DISPATCH; }

// The fewest bytes an element of an array of `vt` takes on the wire.
std::size_t least_element_size(VARTYPE vt) {
    // This gives 4 for VT_I4, 2 for a VARIANT (its type word) and 1 for a BSTR (its null flag).
    // read_array divides by the result, so it must not be 0 or more than an element really takes.
    if (const std::size_t size = scalar_size(vt)) return size;
    return vt == VT_VARIANT ? 2 : 1;
}

// Scalars are written from their storage as little-endian numbers.
void write_scalar(Writer& out, const void* storage, std::size_t size) { out.numbers(storage, 1, size); }

bool read_scalar(Reader& in, void* storage, std::size_t size) { return in.numbers(storage, 1, size); }

// Reverses the bytes of each of `count` numbers of `size` bytes.
void swap_each(std::uint8_t* data, std::size_t count, std::size_t size) {
    // A 4-byte number swaps bytes 0 and 3, then 1 and 2; a 1-byte number stays as it is.
    for (std::size_t i = 0; i < count; ++i, data += size)
        for (std::size_t a = 0, b = size - 1; a < b; ++a, --b) std::swap(data[a], data[b]);
}

// One element (or value) of type `vt` at `storage`.
HRESULT write_element(Writer& out, VARTYPE vt, const void* storage, ReferenceCodec& references, int depth) {
    if (const std::size_t size = scalar_size(vt)) {
        write_scalar(out, storage, size);
        return S_OK;
    }
    // Storage is the address of the value, so for a BSTR or an interface it points to the pointer.
    switch (vt) {
        case VT_BSTR:
            out.bstr(*static_cast<const BSTR*>(storage));
            return S_OK;
        case VT_VARIANT:
            // Nested VARIANTs raise the depth, and write_variant refuses a depth above kMaxDepth,
            // which bounds the recursion.
            return write_variant(out, *static_cast<const VARIANT*>(storage), references, depth + 1);
        case VT_UNKNOWN:
        case VT_DISPATCH:
            return references.write(out, *static_cast<IUnknown* const*>(storage),
                                    vt == VT_DISPATCH ? IID_IDispatch : IID_IUnknown);
        default:
            return DISP_E_BADVARTYPE;
    }
}

HRESULT read_element(Reader& in, VARTYPE vt, void* storage, ReferenceCodec& references, int depth) {
    if (const std::size_t size = scalar_size(vt)) return read_scalar(in, storage, size) ? S_OK : kBadData;
    switch (vt) {
        case VT_BSTR:
            return in.bstr(static_cast<BSTR*>(storage)) ? S_OK : kBadData;
        case VT_VARIANT:
            return read_variant(in, static_cast<VARIANT*>(storage), references, depth + 1);
        case VT_UNKNOWN:
        case VT_DISPATCH:
            return references.read(in, vt == VT_DISPATCH ? IID_IDispatch : IID_IUnknown,
                                   static_cast<IUnknown**>(storage));
        default:
            return kBadData;
    }
}

HRESULT write_array(Writer& out, SAFEARRAY* array, VARTYPE element, ReferenceCodec& references, int depth) {
    if (!array) {
        // Zero dimensions stand for a null array, and read_array gives back a null pointer for
        // them.
        out.u16(0);
        return S_OK;
    }
    const UINT dims = SafeArrayGetDim(array);
    out.u16(static_cast<std::uint16_t>(dims));
    // The bounds in the order SafeArrayCreate takes them (the descriptor
    // keeps them the other way round).
    std::size_t count = 1;
    for (UINT d = dims; d-- > 0;) {
        out.u32(array->rgsabound[d].cElements);
        out.i32(array->rgsabound[d].lLbound);
        count *= array->rgsabound[d].cElements;
    }
    void* data = nullptr;
    // Success locks the array, so every path from here on must reach SafeArrayUnaccessData.
    if (FAILED(SafeArrayAccessData(array, &data))) return E_UNEXPECTED;
    HRESULT result = S_OK;
    const std::size_t stride = array->cbElements;
    const std::size_t size = scalar_size(element);
    // The block holds the same bytes the loop would write, and a count of 0 then skips the loop.
    // If cbElements differs from the scalar size, the loop steps by cbElements instead.
    if (size != 0 && size == stride) {
        out.numbers(data, count, size);  // plain numbers: one block
        count = 0;
    }
    for (std::size_t i = 0; i < count && SUCCEEDED(result); ++i)
        result = write_element(out, element, static_cast<const std::uint8_t*>(data) + i * stride, references, depth);
    SafeArrayUnaccessData(array);
    return result;
}

struct ArrayDeleter {
    void operator()(SAFEARRAY* array) const { SafeArrayDestroy(array); }
};

HRESULT read_array(Reader& in, VARTYPE element, SAFEARRAY** result, ReferenceCodec& references, int depth) {
    *result = nullptr;
    const UINT dims = in.u16();
    if (!in.ok() || dims > kMaxArrayDims) return kBadData;
    if (dims == 0) return S_OK;
    std::vector<SAFEARRAYBOUND> bounds(dims);
    std::size_t count = 1;
    for (SAFEARRAYBOUND& bound : bounds) {
        bound.cElements = in.u32();
        bound.lLbound = in.i32();
        // Every element takes bytes of the message, so no count can exceed them.
        if (!in.ok() || (bound.cElements != 0 && count > in.left() / bound.cElements)) return kBadData;
        // The check above keeps this product within the bytes left, so it cannot overflow. With
        // 100 bytes left, bounds of 20 and 10 fail because 20 is more than 100 / 10.
        count *= bound.cElements;
    }
    // Tightens the limit to the element type before the array is allocated: 100 bytes left allow
    // 25 VT_I4 elements.
    if (count > in.left() / least_element_size(element)) return kBadData;
    // Until the release below, an early return destroys the array together with the elements
    // already read.
    std::unique_ptr<SAFEARRAY, ArrayDeleter> array(SafeArrayCreate(element, dims, bounds.data()));
    if (!array) return E_OUTOFMEMORY;
    void* data = nullptr;
    if (FAILED(SafeArrayAccessData(array.get(), &data))) return E_UNEXPECTED;
    HRESULT read = S_OK;
    const std::size_t stride = array->cbElements;
    const std::size_t size = scalar_size(element);
    if (size != 0 && size == stride) {
        read = in.numbers(data, count, size) ? S_OK : kBadData;
        count = 0;
    }
    for (std::size_t i = 0; i < count && SUCCEEDED(read); ++i)
        read = read_element(in, element, static_cast<std::uint8_t*>(data) + i * stride, references, depth);
    // Unlocking has to come before the failure return, because SafeArrayDestroy refuses a locked
    // array.
    SafeArrayUnaccessData(array.get());
    if (FAILED(read)) return read;
    *result = array.release();
    return S_OK;
}

}  // namespace

void Writer::f64(double value) { u64(std::bit_cast<std::uint64_t>(value)); }

// Data1 to Data3 are numbers and go out in little-endian order, while Data4 is plain bytes;
// together they take 16 bytes.
void Writer::guid(const GUID& value) {
    u32(value.Data1);
    u16(value.Data2);
    u16(value.Data3);
    raw(value.Data4, sizeof value.Data4);
}

// A null string is the single byte 0 and an empty one is 1 followed by a length of 0, so the two
// stay distinct. The length counts characters, not bytes.
void Writer::bstr(const OLECHAR* text, bool null, UINT length) {
    u8(null ? 0 : 1);
    if (null) return;
    u32(length);
    numbers(text, length, sizeof(OLECHAR));
}

void Writer::bstr(BSTR text) { bstr(text, text == nullptr, SysStringLen(text)); }

void Writer::text(std::string_view value) {
    u32(static_cast<std::uint32_t>(value.size()));
    raw(value.data(), value.size());
}

void Writer::raw(const void* data, std::size_t size) {
    const auto* first = static_cast<const std::uint8_t*>(data);
    bytes_.insert(bytes_.end(), first, first + size);
}

void Writer::numbers(const void* data, std::size_t count, std::size_t size) {
    // Any swapping is done in the buffer after the append, which leaves the caller's data
    // untouched.
    const std::size_t at = bytes_.size();
    raw(data, count * size);
    if constexpr (std::endian::native != std::endian::little) swap_each(bytes_.data() + at, count, size);
}

// Once ok_ is false, each call returns 0 without moving, so a caller can read several fields and
// test ok() once, as read_array does for a bound. The bytes 34 12 read as 0x1234. The size must
// not exceed 8, the width of the result.
std::uint64_t Reader::get(int size) {
    if (!ok_ || bytes_.size() - position_ < static_cast<std::size_t>(size)) {
        ok_ = false;
        return 0;
    }
    std::uint64_t value = 0;
    if constexpr (std::endian::native == std::endian::little)
        std::memcpy(&value, bytes_.data() + position_, static_cast<std::size_t>(size));
    else
        for (int i = 0; i < size; ++i) value |= static_cast<std::uint64_t>(bytes_[position_ + i]) << (8 * i);
    position_ += static_cast<std::size_t>(size);
    return value;
}

bool Reader::numbers(void* data, std::size_t count, std::size_t size) {
    // Dividing keeps count * size from wrapping round to a small number that raw would accept.
    if (size != 0 && count > left() / size) return fail();
    if (!raw(data, count * size)) return false;
    if constexpr (std::endian::native != std::endian::little) swap_each(static_cast<std::uint8_t*>(data), count, size);
    return true;
}

double Reader::f64() { return std::bit_cast<double>(u64()); }

GUID Reader::guid() {
    // A short message is not reported here: fields that could not be read are 0, and the caller
    // has to test ok().
    GUID value{};
    value.Data1 = u32();
    value.Data2 = u16();
    value.Data3 = u16();
    raw(value.Data4, sizeof value.Data4);
    return value;
}

bool Reader::bstr(BSTR* text) {
    *text = nullptr;
    const std::uint8_t present = u8();
    if (!ok_ || present > 1) return fail();
    if (!present) return true;
    const std::uint32_t length = u32();
    // Tested before allocating, so a length field cannot demand more memory than the message could
    // fill: 10 bytes left allow 5 characters. It also ensures the bytes for the numbers call
    // below, whose result is not tested.
    if (!ok_ || length > left() / 2) return fail();
    BSTR made = SysAllocStringLen(nullptr, length);
    if (!made) return fail();
    numbers(made, length, sizeof(OLECHAR));
    *text = made;
    return true;
}

bool Reader::text(std::string* value, std::size_t max_size) {
    const std::uint32_t size = u32();
    // Both the caller's limit and the bytes left are tested before the string grows.
    if (!ok_ || size > max_size || size > left()) return fail();
    value->assign(reinterpret_cast<const char*>(bytes_.data() + position_), size);
    position_ += size;
    return true;
}

bool Reader::raw(void* data, std::size_t size) {
    // A read is all or nothing: on failure neither the data nor position_ changes.
    if (!ok_ || left() < size) return fail();
    std::memcpy(data, bytes_.data() + position_, size);
    position_ += size;
    return true;
}

bool travels(VARTYPE vt) {
    if (vt & VT_ARRAY) {
        const VARTYPE element = vt & VT_TYPEMASK;
        // The last condition refuses flags beside VT_ARRAY, such as VT_BYREF.
        return (scalar_size(element) || element == VT_BSTR || element == VT_VARIANT || is_interface(element)) &&
               (vt & ~(VT_ARRAY | VT_TYPEMASK)) == 0;
    }
    // VT_VARIANT is left out because a VARIANT holds another only by reference or in an array. A
    // type with VT_BYREF set matches nothing here, so read_variant refuses it and write_variant
    // strips the flag first.
    return vt == VT_EMPTY || vt == VT_NULL || scalar_size(vt) || vt == VT_BSTR || is_interface(vt);
}

HRESULT write_variant(Writer& out, const VARIANT& given, ReferenceCodec& references, int depth) {
    if (depth > kMaxDepth) return DISP_E_BADVARTYPE;
    const VARIANT* value = &given;
    if (value->vt == (VT_BYREF | VT_VARIANT)) {
        if (!value->pvarVal) return E_INVALIDARG;
        // One reference to another VARIANT is followed; a second in a row is refused.
        value = value->pvarVal;
        if (value->vt == (VT_BYREF | VT_VARIANT)) return DISP_E_BADVARTYPE;
    }
    const bool by_reference = (value->vt & VT_BYREF) != 0;
    const VARTYPE vt = value->vt & ~VT_BYREF;
    if (!travels(vt)) return DISP_E_BADVARTYPE;
    if (by_reference && !value->byref) return E_INVALIDARG;
    // Where the value is kept: in the VARIANT, or where its reference points.
    const void* storage = by_reference ? value->byref : static_cast<const void*>(&value->llVal);
    // The type goes out without VT_BYREF, so the reader gets a plain value. A VT_I4 of 7 becomes
    // 03 00 07 00 00 00. If a later step fails, the bytes already appended stay in out.
    out.u16(vt);
    if (vt & VT_ARRAY)
        return write_array(out, *static_cast<SAFEARRAY* const*>(storage), vt & VT_TYPEMASK, references, depth);
    if (vt == VT_EMPTY || vt == VT_NULL) return S_OK;
    return write_element(out, vt, storage, references, depth);
}

HRESULT read_variant(Reader& in, VARIANT* value, ReferenceCodec& references, int depth) {
    // The old contents are overwritten without being freed, so the VARIANT must own nothing on
    // entry.
    VariantInit(value);
    if (depth > kMaxDepth) return kBadData;
    const VARTYPE vt = in.u16();
    if (!in.ok() || !travels(vt)) return kBadData;
    HRESULT read = S_OK;
    if (vt & VT_ARRAY) {
        read = read_array(in, vt & VT_TYPEMASK, &value->parray, references, depth);
    } else if (vt != VT_EMPTY && vt != VT_NULL) {
        read = read_element(in, vt, &value->llVal, references, depth);
    }
    if (FAILED(read)) {
        // This resets without freeing, so whatever failed to read the value must have left nothing
        // owned in it. Reader::bstr and read_array leave a null pointer in that case.
        VariantInit(value);
        return read;
    }
    // The type is set last, so the VARIANT stays VT_EMPTY until its value is complete.
    value->vt = vt;
    return S_OK;
}

}  // namespace quor::com::wire
