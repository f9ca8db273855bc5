#pragma once
// The bytes of calls across processes: numbers little-endian, field by
// field; a BSTR as a null mark, a count of UTF-16 units and the units; a
// VARIANT as its VARTYPE and its value; a SAFEARRAY as its element type,
// its bounds and its elements in memory order. Interface pointers are
// written by the channel that carries the message (ReferenceCodec), since
// what names an object depends on who exports it.
//
// Reading never trusts the bytes: every count is checked against what is
// left of the message before anything is allocated, nesting is bounded,
// and a short or malformed message gives kBadData.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/com/unknown.h"

namespace quor::com::wire {

// The largest message either side sends or accepts.
inline constexpr std::uint32_t kMaxMessage = 16u << 20;
// How deep VARIANTs may nest inside arrays of VARIANTs.
inline constexpr int kMaxDepth = 8;
inline constexpr UINT kMaxArrayDims = 16;
// What a malformed message gives (RPC_X_BAD_STUB_DATA as an HRESULT).
inline constexpr HRESULT kBadData = static_cast<HRESULT>(0x800706F7);

class Writer {
public:
    void u8(std::uint8_t value) { bytes_.push_back(value); }
    void u16(std::uint16_t value) { put(value, 2); }
    void u32(std::uint32_t value) { put(value, 4); }
    void u64(std::uint64_t value) { put(value, 8); }
    void i32(std::int32_t value) { u32(static_cast<std::uint32_t>(value)); }
    void f64(double value);
    void guid(const GUID& value);
    void bstr(const OLECHAR* text, bool null, UINT length);
    void bstr(BSTR text);
    void text(std::string_view value);  // UTF-8 bytes with a 32-bit count
    void raw(const void* data, std::size_t size);
    // `count` numbers of `size` bytes (2, 4 or 8) as they are stored here,
    // each little-endian: on a little-endian machine one block.
    void numbers(const void* data, std::size_t count, std::size_t size);

    const std::vector<std::uint8_t>& bytes() const { return bytes_; }
    std::vector<std::uint8_t>& bytes() { return bytes_; }
    std::size_t size() const { return bytes_.size(); }

private:
    void put(std::uint64_t value, int size) {
        std::uint8_t little[8];
        for (int i = 0; i < size; ++i) little[i] = static_cast<std::uint8_t>(value >> (8 * i));
        bytes_.insert(bytes_.end(), little, little + size);
    }
    std::vector<std::uint8_t> bytes_;
};

// Reads a message; the first failure sticks, later reads give zeros.
class Reader {
public:
    explicit Reader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

    std::uint8_t u8() { return static_cast<std::uint8_t>(get(1)); }
    std::uint16_t u16() { return static_cast<std::uint16_t>(get(2)); }
    std::uint32_t u32() { return static_cast<std::uint32_t>(get(4)); }
    std::uint64_t u64() { return get(8); }
    std::int32_t i32() { return static_cast<std::int32_t>(u32()); }
    double f64();
    GUID guid();
    // A new BSTR (null when a null one was sent); false on bad data.
    bool bstr(BSTR* text);
    bool text(std::string* value, std::size_t max_size);
    bool raw(void* data, std::size_t size);
    // What Writer::numbers wrote, into `data`.
    bool numbers(void* data, std::size_t count, std::size_t size);

    bool ok() const { return ok_; }
    bool fail() {
        ok_ = false;
        return false;
    }
    std::size_t left() const { return ok_ ? bytes_.size() - position_ : 0; }
    bool at_end() const { return ok_ && position_ == bytes_.size(); }

private:
    std::uint64_t get(int size);
    std::span<const std::uint8_t> bytes_;
    std::size_t position_ = 0;
    bool ok_ = true;
};

// How interface pointers are written and read by the channel in use.
class ReferenceCodec {
public:
    virtual HRESULT write(Writer& out, IUnknown* object, REFIID iid) = 0;
    // A new reference (or null) to the object the bytes name, as `iid`.
    virtual HRESULT read(Reader& in, REFIID iid, IUnknown** object) = 0;

protected:
    ~ReferenceCodec() = default;
};

// A VARIANT's value (a reference is written as what it refers to; VT_BYREF
// is not kept). DISP_E_BADVARTYPE for a type that does not travel.
HRESULT write_variant(Writer& out, const VARIANT& value, ReferenceCodec& references, int depth = 0);
// Into `value`, which the caller clears afterwards; on failure it is left
// empty with nothing allocated.
HRESULT read_variant(Reader& in, VARIANT* value, ReferenceCodec& references, int depth = 0);

// Whether a VARTYPE (without VT_BYREF) is one that travels.
bool travels(VARTYPE vt);
// The bytes of a value of `vt` that is sent as its storage (integers,
// VARIANT_BOOL, floating point, DATE, CY); 0 for other types.
std::size_t scalar_size(VARTYPE vt);

}  // namespace quor::com::wire
