/*
 * Holds one string pointer, frees it on destruction and passes ownership on by exchanging that
 * pointer. Constructors and Copy allocate, while moves, Attach and Detach hand over a string that
 * already exists. The Append overloads end in the one that takes a length, which builds the joined
 * text in new memory before it lets go of the old.
 */
#pragma once
// CComBSTR: an owned BSTR. Nothing throws; an allocation that fails leaves
// the string null and the HRESULT-returning members report E_OUTOFMEMORY.
// Narrow text (char*, std::string) is UTF-8. Comparisons compare the text,
// a null string being equal to an empty one.
#include <compare>
#include <cstddef>
#include <string_view>
#include <utility>

#include "platform/com/bstr.h"
#include "platform/com/hresult.h"

class CComBSTR {
public:
    BSTR m_str = nullptr;

    CComBSTR() = default;
    CComBSTR(std::nullptr_t) {}
    CComBSTR(LPCOLESTR text) : m_str(SysAllocString(text)) {}
    CComBSTR(int length, LPCOLESTR text) : m_str(length >= 0 ? SysAllocStringLen(text, length) : nullptr) {}
    CComBSTR(std::u16string_view text) : m_str(quor::com::bstr_from_utf16(text)) {}
    CComBSTR(const char* utf8) : m_str(utf8 ? quor::com::bstr_from_utf8(utf8) : nullptr) {}
    CComBSTR(std::string_view utf8) : m_str(quor::com::bstr_from_utf8(utf8)) {}
    CComBSTR(const CComBSTR& other) : m_str(other.Copy()) {}
    CComBSTR(CComBSTR&& other) noexcept : m_str(std::exchange(other.m_str, nullptr)) {}
    ~CComBSTR() { SysFreeString(m_str); }

    // The parameter already is the copy or the moved string, so assigning a string to itself
    // works; after the swap it holds the old string and frees it when it is destroyed.
    CComBSTR& operator=(CComBSTR other) noexcept {
        std::swap(m_str, other.m_str);
        return *this;
    }
    // The new string is allocated before the old one is freed, so `text` may point into this
    // string.
    CComBSTR& operator=(LPCOLESTR text) { return *this = CComBSTR(text); }
    CComBSTR& operator=(const char* utf8) { return *this = CComBSTR(utf8); }

    UINT Length() const { return SysStringLen(m_str); }
    UINT ByteLength() const { return SysStringByteLen(m_str); }
    operator BSTR() const { return m_str; }
    // For out parameters: the string must be empty first, or it leaks.
    BSTR* operator&() { return &m_str; }
    bool operator!() const { return m_str == nullptr; }

    BSTR Copy() const {
        // Copies by bytes, not up to a terminator, so embedded nulls and an odd byte length
        // survive.
        return m_str ? SysAllocStringByteLen(reinterpret_cast<LPCSTR>(m_str), SysStringByteLen(m_str)) : nullptr;
    }
    HRESULT CopyTo(BSTR* out) const {
        if (!out) return E_POINTER;
        *out = Copy();
        // A null string copies as null with S_OK; only a non-null one whose copy came back null is
        // a failure.
        return m_str && !*out ? E_OUTOFMEMORY : S_OK;
    }
    void Attach(BSTR text) {
        // Attaching the pointer already held does nothing; freeing it would leave m_str dangling.
        if (text != m_str) SysFreeString(std::exchange(m_str, text));
    }
    BSTR Detach() { return std::exchange(m_str, nullptr); }
    void Empty() { SysFreeString(std::exchange(m_str, nullptr)); }

    HRESULT Append(LPCOLESTR text, int length) {
        if (length < 0 || (!text && length > 0)) return E_INVALIDARG;
        const UINT old_length = Length();
        // Added in 64 bits, because a 32-bit sum could wrap and pass the check. The limit is in
        // bytes, two per unit.
        if (static_cast<std::uint64_t>(old_length) + static_cast<UINT>(length) > quor::com::kBstrMaxBytes / 2)
            return E_OUTOFMEMORY;
        BSTR joined = SysAllocStringLen(nullptr, old_length + static_cast<UINT>(length));
        if (!joined) return E_OUTOFMEMORY;
        // Appending "de" to "abc" allocates 5 units, copies 3 to the start and 2 at offset 3. A
        // null m_str has length 0, so `joined` merely stands in as a non-null source.
        std::char_traits<OLECHAR>::copy(joined, m_str ? m_str : joined, old_length);
        if (length > 0) std::char_traits<OLECHAR>::copy(joined + old_length, text, static_cast<std::size_t>(length));
        SysFreeString(std::exchange(m_str, joined));  // after the copy: text may be m_str
        return S_OK;
    }
    HRESULT Append(LPCOLESTR text) {
        return text ? Append(text, static_cast<int>(std::char_traits<OLECHAR>::length(text))) : S_OK;
    }
    HRESULT Append(const CComBSTR& other) { return AppendBSTR(other.m_str); }
    // Takes the stored length, so embedded nulls are appended too; the LPCOLESTR overload stops at
    // the first one.
    HRESULT AppendBSTR(BSTR text) { return Append(text, static_cast<int>(SysStringLen(text))); }
    HRESULT Append(const char* utf8) { return utf8 ? Append(CComBSTR(utf8)) : S_OK; }
    CComBSTR& operator+=(const CComBSTR& other) {
        Append(other);
        return *this;
    }
    CComBSTR& operator+=(LPCOLESTR text) {
        Append(text);
        return *this;
    }

    bool operator==(const CComBSTR& other) const { return view() == other.view(); }
    bool operator==(LPCOLESTR text) const { return view() == (text ? std::u16string_view(text) : std::u16string_view()); }
    // Tests for null itself: an allocated empty string is not equal to nullptr, though it equals a
    // null CComBSTR.
    bool operator==(std::nullptr_t) const { return m_str == nullptr; }
    std::strong_ordering operator<=>(const CComBSTR& other) const { return view() <=> other.view(); }

private:
    std::u16string_view view() const { return quor::com::bstr_view(m_str); }
};
