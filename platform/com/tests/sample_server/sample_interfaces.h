#pragma once
// The sample in-process server's interfaces, classes and names, shared by the
// server library, its client program and the tests.
//
// SampleCounter ("Quor.SampleCounter", versioned ".1") keeps a value and the
// history of every value it took; each change fires ValueChanged(value) to
// the sinks of _ISampleCounterEvents. SampleMoniker ("Quor.SampleMoniker")
// parses "Quor.SampleMoniker:<name>" and binds it to the SampleCounter
// running under that name, making and registering one on the first bind.
#include "platform/com/dispatch.h"

struct ISampleCounter : IDispatch {
    static constexpr IID iid = "{9B1F3E6A-52C4-4D0B-8E7A-3C6D2F1B0A91}"_guid;
    virtual HRESULT get_Value(LONG* value) = 0;
    virtual HRESULT put_Value(LONG value) = 0;
    // Adds `amount` and answers the new value; an overflow fails with
    // DISP_E_OVERFLOW and error information.
    virtual HRESULT Add(LONG amount, LONG* total) = 0;
    // An IEnumVARIANT over the values taken so far, oldest first.
    virtual HRESULT get__NewEnum(IUnknown** values) = 0;

protected:
    ~ISampleCounter() = default;
};

struct _ISampleCounterEvents : quor::com::DispInterface {
    static constexpr IID iid = "{9B1F3E6A-52C4-4D0B-8E7A-3C6D2F1B0A92}"_guid;
};

namespace quor::sample {

inline constexpr DISPID kValue = 1;
inline constexpr DISPID kAdd = 2;
inline constexpr DISPID kValueChanged = 1;  // of _ISampleCounterEvents

inline constexpr CLSID kCounterClass = "{9B1F3E6A-52C4-4D0B-8E7A-3C6D2F1B0A93}"_guid;
inline constexpr CLSID kMonikerClass = "{9B1F3E6A-52C4-4D0B-8E7A-3C6D2F1B0A94}"_guid;
inline constexpr GUID kLibrary = "{9B1F3E6A-52C4-4D0B-8E7A-3C6D2F1B0A95}"_guid;
inline constexpr GUID kModeEnum = "{9B1F3E6A-52C4-4D0B-8E7A-3C6D2F1B0A96}"_guid;

inline constexpr const char16_t* kCounterProgId = u"Quor.SampleCounter";
inline constexpr const char16_t* kMonikerProgId = u"Quor.SampleMoniker";

}  // namespace quor::sample
