#pragma once
// _bstr_t: a BSTR shared by its copies through a reference count, with a
// narrow form made on first use. Narrow text (char*, std::string) is
// Windows-1252 (CP_ACP) both ways. Failures throw _com_error through
// _com_issue_error.
//
// A default or null-constructed string has no BSTR: it reads as empty,
// `!s` is true and the pointer conversions give null. Comparisons go by the
// UTF-16 code units, a null string being equal to an empty one.
//
// Copies share one BSTR: writing through GetBSTR() shows in every copy, as
// it did on the original platform; every other change gives this object a
// BSTR of its own.
#include <compare>
#include <string>

#include "platform/com/automation_types.h"
#include "platform/com/hresult.h"

// Declared again in com_error.h, which defines what is thrown.
[[noreturn]] void _com_issue_error(HRESULT result);

class _bstr_t {
public:
    _bstr_t() noexcept = default;
    _bstr_t(const _bstr_t& other) noexcept;
    _bstr_t(_bstr_t&& other) noexcept;
    _bstr_t(const char* text);
    _bstr_t(const std::string& text);
    _bstr_t(const OLECHAR* text);
    // Copies `text`, or takes it over when `copy` is false.
    _bstr_t(BSTR text, bool copy);
    // The value as VT_BSTR (VariantChangeType).
    _bstr_t(const VARIANT& value);
    ~_bstr_t();

    _bstr_t& operator=(const _bstr_t& other) noexcept;
    _bstr_t& operator=(_bstr_t&& other) noexcept;
    _bstr_t& operator=(const char* text);
    _bstr_t& operator=(const OLECHAR* text);
    _bstr_t& operator=(const VARIANT& value);

    _bstr_t& operator+=(const _bstr_t& other);
    _bstr_t operator+(const _bstr_t& other) const;
    friend _bstr_t operator+(const char* left, const _bstr_t& right);
    friend _bstr_t operator+(const OLECHAR* left, const _bstr_t& right);

    operator const OLECHAR*() const noexcept;
    operator OLECHAR*() const noexcept;
    // The narrow form lives as long as this string's BSTR does.
    operator const char*() const;
    operator char*() const;
    bool operator!() const noexcept;

    friend bool operator==(const _bstr_t& left, const _bstr_t& right) noexcept;
    friend std::strong_ordering operator<=>(const _bstr_t& left, const _bstr_t& right) noexcept;
    friend bool operator==(const _bstr_t& left, const OLECHAR* right) noexcept;
    friend std::strong_ordering operator<=>(const _bstr_t& left, const OLECHAR* right) noexcept;
    friend bool operator==(const _bstr_t& left, const char* right);
    friend std::strong_ordering operator<=>(const _bstr_t& left, const char* right);

    UINT length() const noexcept;
    // A new BSTR the caller frees, or (copy false) the string's own BSTR.
    BSTR copy(bool copy = true) const;
    // Replaces the text with a copy of `text`.
    void Assign(BSTR text);
    // Takes over `text`, which the string frees.
    void Attach(BSTR text);
    // Hands the BSTR to the caller and leaves this string null; a BSTR that
    // other copies share is handed over as a copy.
    BSTR Detach();
    BSTR& GetBSTR();
    // Empties the string and gives the address of its (null) BSTR, for an
    // out parameter.
    BSTR* GetAddress();

private:
    struct Data;
    explicit _bstr_t(Data* data) noexcept : data_(data) {}
    static Data* make_data(BSTR text);
    void release() noexcept;
    static _bstr_t concatenate(const OLECHAR* left, UINT left_length, const OLECHAR* right, UINT right_length);

    Data* data_ = nullptr;
};
