/*
 * Turns a set of named values into a flat little-endian byte record and back, and moves that
 * record through a COM stream. Saving encodes the whole body first, because the two words in front
 * of it carry the version and the body's length. Loading checks those words, reads the body and
 * hands it to a bounds-checked reader. Recorded, EncodeValue and DecodeValue must agree on the set
 * of types, since one value that is written but cannot be read makes the whole record unreadable.
 */
#include "outside/results_kx47/value_record.h"

#include <cstring>
#include <string>

#include "platform/com/bstr.h"
#include "platform/com/safearray.h"

namespace quor::outside::pmd {
namespace {

constexpr VARTYPE kArrayTypes[] = {VT_UI2, VT_R4, VT_BSTR};

bool IsArrayType(VARTYPE type) {
    for (VARTYPE allowed : kArrayTypes)
        if (type == (VT_ARRAY | allowed)) return true;
    return false;
}

// Zero means "not a fixed-size scalar", and callers use it as a test. VT_UI2 has a size here only
// for array elements; Recorded and DecodeValue turn it away as a single value.
std::size_t ScalarSize(VARTYPE type) {
    switch (type) {
        case VT_I4:
        case VT_R4: return 4;
        case VT_R8: return 8;
        case VT_BOOL:
        case VT_UI2: return 2;
        default: return 0;
    }
}

class Writer {
public:
    void Bytes(const void* data, std::size_t size) {
        const auto* bytes = static_cast<const BYTE*>(data);
        out.insert(out.end(), bytes, bytes + size);
    }
    void Word(std::uint32_t value) {
        const BYTE bytes[] = {BYTE(value), BYTE(value >> 8), BYTE(value >> 16), BYTE(value >> 24)};
        Bytes(bytes, 4);
    }
    void Text(const std::string& text) {
        Word(static_cast<std::uint32_t>(text.size()));
        Bytes(text.data(), text.size());
    }
    std::vector<BYTE> out;
};

class Reader {
public:
    explicit Reader(const std::vector<BYTE>& in) : in_(in) {}
    bool Bytes(void* data, std::size_t size) {
        // at_ never passes the end, so this subtraction cannot wrap, whereas at_ + size could for
        // a huge size.
        if (in_.size() - at_ < size) return false;
        std::memcpy(data, in_.data() + at_, size);
        at_ += size;
        return true;
    }
    bool Word(std::uint32_t& value) {
        BYTE bytes[4];
        if (!Bytes(bytes, 4)) return false;
        value = bytes[0] | bytes[1] << 8 | bytes[2] << 16 | std::uint32_t(bytes[3]) << 24;
        return true;
    }
    bool Text(std::string& text) {
        std::uint32_t size = 0;
        if (!Word(size) || in_.size() - at_ < size) return false;
        text.assign(reinterpret_cast<const char*>(in_.data() + at_), size);
        at_ += size;
        return true;
    }
    bool AtEnd() const { return at_ == in_.size(); }
    std::size_t Left() const { return in_.size() - at_; }

private:
    const std::vector<BYTE>& in_;
    std::size_t at_ = 0;
};

// The host is little-endian, as the record.
void EncodeValue(Writer& out, const VARIANT& value) {
    if (value.vt == VT_BSTR) {
        out.Text(quor::com::to_utf8(quor::com::bstr_view(value.bstrVal)));
        return;
    }
    // An array type carries the VT_ARRAY bit, matches no case of ScalarSize and so goes on to the
    // array code below. The scalar members of a VARIANT share one address, so lVal serves for each
    // of them.
    if (const std::size_t size = ScalarSize(value.vt)) {
        out.Bytes(&value.lVal, size);
        return;
    }
    const VARTYPE element = static_cast<VARTYPE>(value.vt & ~VT_ARRAY);
    const LONG count = ElementCount(value.parray);
    out.Word(static_cast<std::uint32_t>(count));
    for (LONG i = 0; i < count; ++i) {
        LONG index = i;
        if (element == VT_BSTR) {
            BSTR text = nullptr;
            // SafeArrayGetElement hands out a copy of the string, which has to be freed for each
            // element.
            SafeArrayGetElement(value.parray, &index, &text);
            out.Text(quor::com::to_utf8(quor::com::bstr_view(text)));
            SysFreeString(text);
        } else {
            // Four bytes hold the widest non-text element in kArrayTypes, VT_R4; an 8-byte type
            // added there needs more room here and in DecodeArray.
            BYTE item[4] = {};
            SafeArrayGetElement(value.parray, &index, item);
            out.Bytes(item, ScalarSize(element));
        }
    }
}

bool DecodeArray(Reader& in, VARTYPE element, CComVariant& value) {
    std::uint32_t count = 0;
    const std::size_t least = element == VT_BSTR ? 4 : ScalarSize(element);
    // Refuses a count that the remaining bytes cannot hold, before anything is allocated. With 10
    // bytes left, floats allow 10 / 4 = 2 elements, so a count of 3 fails. A text takes at least
    // its 4-byte length.
    if (!in.Word(count) || count > in.Left() / least) return false;
    SAFEARRAY* array = SafeArrayCreateVector(element, 0, count);
    if (!array) return false;
    // value owns the array from here on, so the early returns below leave the freeing to its
    // destructor.
    value.vt = static_cast<VARTYPE>(VT_ARRAY | element);
    value.parray = array;
    for (LONG i = 0; i < LONG(count); ++i) {
        if (element == VT_BSTR) {
            std::string text;
            if (!in.Text(text)) return false;
            BSTR item = quor::com::bstr_from_utf8(text);
            const HRESULT put = SafeArrayPutElement(array, &i, item);
            SysFreeString(item);
            if (FAILED(put)) return false;
        } else {
            BYTE item[4] = {};
            if (!in.Bytes(item, ScalarSize(element)) || FAILED(SafeArrayPutElement(array, &i, item))) return false;
        }
    }
    return true;
}

bool DecodeValue(Reader& in, VARTYPE type, CComVariant& value) {
    if (type == VT_BSTR) {
        std::string text;
        if (!in.Text(text)) return false;
        value = CComVariant(text.c_str());
        return true;
    }
    if (const std::size_t size = ScalarSize(type); size && type != VT_UI2) {
        value.vt = type;
        return in.Bytes(&value.lVal, size);
    }
    return IsArrayType(type) && DecodeArray(in, static_cast<VARTYPE>(type & ~VT_ARRAY), value);
}

bool Recorded(const VARIANT& value) {
    return value.vt == VT_BSTR || (ScalarSize(value.vt) && value.vt != VT_UI2) || IsArrayType(value.vt);
}

}  // namespace

std::vector<BYTE> EncodeRecord(const Values& values) {
    Writer out;
    std::uint32_t count = 0;
    // The count precedes the entries, so the values are filtered twice; both passes must use the
    // same test.
    for (const auto& [name, value] : values) count += Recorded(value) ? 1 : 0;
    out.Word(count);
    for (const auto& [name, value] : values) {
        if (!Recorded(value)) continue;
        out.Text(name);
        // An array of floats is 0x2000 | 4 = 0x2004, stored as the bytes 04 20.
        const BYTE type[] = {BYTE(value.vt), BYTE(value.vt >> 8)};
        out.Bytes(type, 2);
        EncodeValue(out, value);
    }
    return out.out;
}

bool DecodeRecord(const std::vector<BYTE>& body, Values& values) {
    Reader in(body);
    std::uint32_t count = 0;
    if (!in.Word(count)) return false;
    // Entries gather in a local set, and only the final swap touches the caller's. A name that
    // occurs twice keeps its later value.
    Values read;
    for (std::uint32_t i = 0; i < count; ++i) {
        std::string name;
        BYTE type[2];
        CComVariant value;
        if (!in.Text(name) || !in.Bytes(type, 2) || !DecodeValue(in, VARTYPE(type[0] | type[1] << 8), value))
            return false;
        read[name] = std::move(value);
    }
    if (!in.AtEnd()) return false;
    values.swap(read);
    return true;
}

HRESULT SaveRecord(IStream* stream, const Values& values) {
    if (!stream) return E_POINTER;
    // An empty set still has a 4-byte body, the count 0, so the stream then gets 8 + 4 = 12 bytes.
    const std::vector<BYTE> body = EncodeRecord(values);
    Writer head;
    head.Word(kRecordVersion);
    head.Word(static_cast<std::uint32_t>(body.size()));
    HRESULT written = stream->Write(head.out.data(), ULONG(head.out.size()), nullptr);
    if (SUCCEEDED(written)) written = stream->Write(body.data(), ULONG(body.size()), nullptr);
    return FAILED(written) ? written : S_OK;
}

HRESULT LoadRecord(IStream* stream, Values& values) {
    if (!stream) return E_POINTER;
    std::vector<BYTE> head(8);
    ULONG got = 0;
    HRESULT read = stream->Read(head.data(), 8, &got);
    if (FAILED(read)) return read;
    std::uint32_t version = 0, size = 0;
    Reader words(head);
    // A stream may report success with fewer bytes than asked for, so got is checked too. size is
    // bounded before it decides the allocation below.
    if (got != 8 || !words.Word(version) || !words.Word(size) || version != kRecordVersion || size > kRecordMaxBytes)
        return kBadRecord;
    std::vector<BYTE> body(size);
    read = stream->Read(body.data(), size, &got);
    if (FAILED(read)) return read;
    if (got != size || !DecodeRecord(body, values)) return kBadRecord;
    return S_OK;
}

}  // namespace quor::outside::pmd
