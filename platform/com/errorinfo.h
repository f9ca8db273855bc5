#pragma once
// Error information: a rich error (source, description, help) that a method
// leaves on its thread beside a failing HRESULT. Each thread holds at most one
// error object; GetErrorInfo hands it over and clears the slot, so an error is
// read once and never confused with a later call's.
//
// The string setters take LPCOLESTR (const) where COM writes LPOLESTR, so
// that literals and BSTRs both pass without casts.
#include <string_view>

#include "platform/com/unknown.h"

struct IErrorInfo : IUnknown {
    static constexpr IID iid = "{1CF2B120-547D-101B-8E65-08002B2BD119}"_guid;
    virtual HRESULT GetGUID(GUID* guid) = 0;
    // The strings come back as new BSTRs the caller frees; one never set
    // comes back null.
    virtual HRESULT GetSource(BSTR* source) = 0;
    virtual HRESULT GetDescription(BSTR* description) = 0;
    virtual HRESULT GetHelpFile(BSTR* help_file) = 0;
    virtual HRESULT GetHelpContext(DWORD* help_context) = 0;

protected:
    ~IErrorInfo() = default;
};

struct ICreateErrorInfo : IUnknown {
    static constexpr IID iid = "{22F03340-547D-101B-8E65-08002B2BD119}"_guid;
    virtual HRESULT SetGUID(REFGUID guid) = 0;
    virtual HRESULT SetSource(LPCOLESTR source) = 0;
    virtual HRESULT SetDescription(LPCOLESTR description) = 0;
    virtual HRESULT SetHelpFile(LPCOLESTR help_file) = 0;
    virtual HRESULT SetHelpContext(DWORD help_context) = 0;

protected:
    ~ICreateErrorInfo() = default;
};

struct ISupportErrorInfo : IUnknown {
    static constexpr IID iid = "{DF0B3D60-548F-101B-8E65-08002B2BD119}"_guid;
    // S_OK when methods of `riid` leave error information, S_FALSE otherwise.
    virtual HRESULT InterfaceSupportsErrorInfo(REFIID riid) = 0;

protected:
    ~ISupportErrorInfo() = default;
};

inline constexpr const IID& IID_IErrorInfo = IErrorInfo::iid;
inline constexpr const IID& IID_ICreateErrorInfo = ICreateErrorInfo::iid;
inline constexpr const IID& IID_ISupportErrorInfo = ISupportErrorInfo::iid;

// A new, empty error object; it also answers IErrorInfo.
HRESULT CreateErrorInfo(ICreateErrorInfo** error);
// Replaces the thread's error object (null clears it). `reserved` must be 0.
HRESULT SetErrorInfo(ULONG reserved, IErrorInfo* error);
// Takes the thread's error object: S_OK with it, or S_FALSE and null when the
// thread has none. The thread's slot is empty afterwards.
HRESULT GetErrorInfo(ULONG reserved, IErrorInfo** error);

namespace quor::com {

// Leaves an error object naming `iid`, `source` and `description` on the
// thread and returns `result`, so a method can end with
// `return set_error_info(__uuidof(IThing), u"Thing", u"Port busy", E_FAIL);`.
HRESULT set_error_info(REFIID iid, std::u16string_view source, std::u16string_view description,
                       HRESULT result);

}  // namespace quor::com
