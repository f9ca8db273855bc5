/*
 * Implements a string object whose copies point at one counted Data holding the BSTR. Constructors
 * turn their input into a BSTR of its own and hand it to make_data; most assignments build a
 * temporary and move it in, so the old text is dropped last. Copying adds a reference, and release
 * drops one and deletes the Data with the last. A string can be null in two ways, with no Data or
 * with a Data whose BSTR is null, and readers must handle both. The count is atomic, but a single
 * _bstr_t object has no lock.
 */
#include "platform/com/bstr_t.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <new>
#include <string_view>
#include <utility>

#include "platform/com/bstr.h"
#include "platform/com/codepage.h"
#include "platform/com/variant.h"

// The count starts at 1 for the string that creates it. The destructor copes with a null BSTR,
// which Detach leaves behind.
struct _bstr_t::Data {
    explicit Data(BSTR text) noexcept : wide(text) {}
    ~Data() { SysFreeString(wide); }

    std::atomic<ULONG> refs{1};
    BSTR wide;
    std::once_flag narrow_once;
    std::string narrow;
};

namespace {

// Only for results where null means a failed allocation; a BSTR that may rightly be null must not
// pass through here.
BSTR checked(BSTR text) {
    if (!text) _com_issue_error(E_OUTOFMEMORY);
    return text;
}

// Copies by stored length, so embedded zeros survive, and null stays null.
BSTR copy_of(BSTR text) {
    if (!text) return nullptr;
    return checked(SysAllocStringLen(text, SysStringLen(text)));
}

// Converts in two passes: the first call measures, the second fills the buffer. Empty text skips
// both, since the zero they return would read as a failure. The length limit is there because the
// API takes an int.
BSTR from_narrow(const char* text, std::size_t length) {
    if (length > 0x7FFFFFFF) _com_issue_error(E_OUTOFMEMORY);
    const int size = static_cast<int>(length);
    const int units = size ? MultiByteToWideChar(CP_ACP, 0, text, size, nullptr, 0) : 0;
    if (size && units <= 0) _com_issue_error(E_OUTOFMEMORY);
    BSTR wide = checked(SysAllocStringLen(nullptr, static_cast<UINT>(units)));
    if (units) MultiByteToWideChar(CP_ACP, 0, text, size, wide, units);
    return wide;
}

std::string to_narrow(BSTR text) {
    const int length = static_cast<int>(SysStringLen(text));
    if (length == 0) return {};
    const int bytes = WideCharToMultiByte(CP_ACP, 0, text, length, nullptr, 0, nullptr, nullptr);
    if (bytes <= 0) _com_issue_error(E_OUTOFMEMORY);
    std::string narrow(static_cast<std::size_t>(bytes), '\0');
    WideCharToMultiByte(CP_ACP, 0, text, length, narrow.data(), bytes, nullptr, nullptr);
    return narrow;
}

std::u16string_view view(BSTR text) { return quor::com::bstr_view(text); }

}  // namespace

// Takes over `text`, freeing it when no holder can be made.
_bstr_t::Data* _bstr_t::make_data(BSTR text) {
    auto* data = new (std::nothrow) Data(text);
    if (!data) {
        SysFreeString(text);
        _com_issue_error(E_OUTOFMEMORY);
    }
    return data;
}

_bstr_t::_bstr_t(const _bstr_t& other) noexcept : data_(other.data_) {
    // Relaxed order is enough, as `other` already holds a reference that keeps the Data alive.
    if (data_) data_->refs.fetch_add(1, std::memory_order_relaxed);
}

_bstr_t::_bstr_t(_bstr_t&& other) noexcept : data_(std::exchange(other.data_, nullptr)) {}

_bstr_t::_bstr_t(const char* text) {
    if (text) data_ = make_data(from_narrow(text, std::strlen(text)));
}

_bstr_t::_bstr_t(const std::string& text) : data_(make_data(from_narrow(text.data(), text.size()))) {}

_bstr_t::_bstr_t(const OLECHAR* text) {
    if (text) data_ = make_data(checked(SysAllocString(text)));
}

_bstr_t::_bstr_t(BSTR text, bool copy) {
    if (text) data_ = make_data(copy ? copy_of(text) : text);
}

_bstr_t::_bstr_t(const VARIANT& value) {
    if (value.vt == VT_BSTR) {
        *this = _bstr_t(value.bstrVal, true);
        return;
    }
    // The converted BSTR passes to the string uncopied, so `text` must not be cleared afterwards
    // or it would be freed twice.
    VARIANT text;
    VariantInit(&text);
    const HRESULT result = VariantChangeType(&text, &value, 0, VT_BSTR);
    if (FAILED(result)) _com_issue_error(result);
    *this = _bstr_t(text.bstrVal, false);
}

_bstr_t::~_bstr_t() { release(); }

// The acquire-release decrement makes other threads' earlier use of the Data complete before the
// last holder deletes it. Clearing data_ makes a second call harmless.
void _bstr_t::release() noexcept {
    if (data_ && data_->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) delete data_;
    data_ = nullptr;
}

_bstr_t& _bstr_t::operator=(const _bstr_t& other) noexcept {
    if (this != &other) *this = _bstr_t(other);
    return *this;
}

_bstr_t& _bstr_t::operator=(_bstr_t&& other) noexcept {
    if (this != &other) {
        release();
        data_ = std::exchange(other.data_, nullptr);
    }
    return *this;
}

// The temporary is complete before the old text is released, so `text` may point into this very
// string.
_bstr_t& _bstr_t::operator=(const char* text) { return *this = _bstr_t(text); }
_bstr_t& _bstr_t::operator=(const OLECHAR* text) { return *this = _bstr_t(text); }
_bstr_t& _bstr_t::operator=(const VARIANT& value) { return *this = _bstr_t(value); }

_bstr_t _bstr_t::concatenate(const OLECHAR* left, UINT left_length, const OLECHAR* right, UINT right_length) {
    // Summed in 64 bits, since two UINT lengths can exceed 32.
    const std::uint64_t total = std::uint64_t{left_length} + right_length;
    if (total > quor::com::kBstrMaxBytes / sizeof(OLECHAR)) _com_issue_error(E_OUTOFMEMORY);
    BSTR joined = checked(SysAllocStringLen(nullptr, static_cast<UINT>(total)));
    std::copy_n(left, left_length, joined);
    std::copy_n(right, right_length, joined + left_length);
    return _bstr_t(make_data(joined));
}

_bstr_t& _bstr_t::operator+=(const _bstr_t& other) { return *this = *this + other; }

// With one side lacking a Data, the result shares the other side's Data and nothing is allocated.
_bstr_t _bstr_t::operator+(const _bstr_t& other) const {
    if (!data_) return other;
    if (!other.data_) return *this;
    return concatenate(data_->wide, length(), other.data_->wide, other.length());
}

_bstr_t operator+(const char* left, const _bstr_t& right) { return _bstr_t(left) + right; }
_bstr_t operator+(const OLECHAR* left, const _bstr_t& right) { return _bstr_t(left) + right; }

_bstr_t::operator const OLECHAR*() const noexcept { return data_ ? data_->wide : nullptr; }
_bstr_t::operator OLECHAR*() const noexcept { return data_ ? data_->wide : nullptr; }

_bstr_t::operator const char*() const { return static_cast<char*>(*this); }

// call_once lets copies in several threads ask at the same time; if the conversion throws, the
// next call tries again. The buffer belongs to the shared Data, so the caller must not free it.
_bstr_t::operator char*() const {
    if (!data_ || !data_->wide) return nullptr;
    std::call_once(data_->narrow_once, [this] { data_->narrow = to_narrow(data_->wide); });
    return data_->narrow.data();
}

bool _bstr_t::operator!() const noexcept { return !data_ || !data_->wide; }

bool operator==(const _bstr_t& left, const _bstr_t& right) noexcept {
    return view(left.data_ ? left.data_->wide : nullptr) == view(right.data_ ? right.data_->wide : nullptr);
}

std::strong_ordering operator<=>(const _bstr_t& left, const _bstr_t& right) noexcept {
    return view(left.data_ ? left.data_->wide : nullptr) <=> view(right.data_ ? right.data_->wide : nullptr);
}

// The right side ends at its first zero while the left counts in full, so a BSTR holding "a", a
// zero and "b" differs from u"a".
bool operator==(const _bstr_t& left, const OLECHAR* right) noexcept { return (left <=> right) == 0; }

std::strong_ordering operator<=>(const _bstr_t& left, const OLECHAR* right) noexcept {
    const std::u16string_view other = right ? std::u16string_view(right) : std::u16string_view();
    return view(left.data_ ? left.data_->wide : nullptr) <=> other;
}

// Widens the narrow side into a temporary string, so unlike the wide comparisons this can throw.
bool operator==(const _bstr_t& left, const char* right) { return left == _bstr_t(right); }
std::strong_ordering operator<=>(const _bstr_t& left, const char* right) { return left <=> _bstr_t(right); }

UINT _bstr_t::length() const noexcept { return data_ ? SysStringLen(data_->wide) : 0; }

BSTR _bstr_t::copy(bool copy) const {
    if (!data_) return nullptr;
    return copy ? copy_of(data_->wide) : data_->wide;
}

// The copy is made before the old text goes, so passing this string's own BSTR works.
void _bstr_t::Assign(BSTR text) { *this = _bstr_t(text, true); }

// Releases first, so `text` must not be the BSTR this string already holds. If make_data throws,
// `text` has been freed and the string is null.
void _bstr_t::Attach(BSTR text) {
    release();
    data_ = make_data(text);
}

BSTR _bstr_t::Detach() {
    if (!data_) return nullptr;
    // With other holders the copy comes before release, so a failed copy throws with this string
    // unchanged.
    if (data_->refs.load(std::memory_order_acquire) != 1) {
        BSTR copied = copy_of(data_->wide);
        release();
        return copied;
    }
    // Nulling the field keeps the Data destructor from freeing the BSTR the caller now owns.
    BSTR text = std::exchange(data_->wide, nullptr);
    release();
    return text;
}

// A null string gets an empty Data first, so that the reference has a field to refer to.
BSTR& _bstr_t::GetBSTR() {
    if (!data_) data_ = make_data(nullptr);
    return data_->wide;
}

// The new Data is unshared, so what the callee writes does not reach former copies. The address
// holds only until this string is assigned, released or destroyed.
BSTR* _bstr_t::GetAddress() {
    release();
    data_ = make_data(nullptr);
    return &data_->wide;
}
