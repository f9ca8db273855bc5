#pragma once
// The unit converter, an outside component: maps unit names to unit
// identifiers and converts values between units.
//
// Unit identifiers are 32-bit numbers grouped in families of 10000; -1 means
// no unit and is never passed to the converter. Unit names are lower case,
// the micro prefix written as U+00B5 ("µw").
//
// The stand-in in this folder (an in-process server, `outside_unit_converter`)
// knows the units listed in unit_converter.cpp: every identifier that the
// executive's unit commands accept, and a few more of the same quantities.
#include "platform/com/dispatch.h"

struct IUnitConverter : IDispatch {
    static constexpr IID iid = "{D2A9235E-4128-45F4-A9F1-5C71FB9CA00B}"_guid;
    using base = IDispatch;
    // Position 7: `value` in unit `from`, as unit `to`.
    virtual HRESULT Convert(DOUBLE value, LONG from, LONG to, DOUBLE* converted) = 0;
    // Position 8.
    virtual HRESULT GetUnitId(BSTR name, LONG* id) = 0;
    // Position 9.
    virtual HRESULT GetUnitName(LONG id, BSTR* name) = 0;

protected:
    ~IUnitConverter() = default;
};

struct UnitConverter {
    static constexpr CLSID clsid = "{AD4E0572-5CF5-4EEE-902D-ED3D9D3CBE44}"_guid;
    static constexpr CLSID iid = clsid;
};

template <>
const quor::com::DispatchTable& quor::com::dispatch_table<IUnitConverter>();

namespace quor::outside {

// A new converter without activation, for tests that hold it themselves.
HRESULT create_unit_converter(IUnitConverter** converter);

}  // namespace quor::outside
