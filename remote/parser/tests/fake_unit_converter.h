#pragma once
// A unit converter the parser's tests hold themselves: it knows the names it
// is given, multiplies by a fixed factor, and remembers what it was asked.
#include <map>
#include <string>
#include <vector>

#include "outside/unit_converter/unit_converter.h"
#include "platform/com/bstr.h"
#include "platform/com/errorinfo.h"
#include "platform/com/object.h"

namespace quor::remote::testing {

class FakeUnitConverter : public quor::com::ComObject<FakeUnitConverter, IUnitConverter, ISupportErrorInfo> {
public:
    struct Conversion {
        double value;
        LONG from;
        LONG to;
    };

    HRESULT Convert(DOUBLE value, LONG from, LONG to, DOUBLE* converted) override {
        conversions.push_back({value, from, to});
        if (from == failing_unit) return quor::com::set_error_info(IUnitConverter::iid, u"Fake", u"No such unit", E_INVALIDARG);
        *converted = value * factor;
        return S_OK;
    }
    HRESULT GetUnitId(BSTR name, LONG* id) override {
        const std::string text = quor::com::to_utf8(quor::com::bstr_view(name));
        names.push_back(text);
        const auto found = units.find(text);
        if (found == units.end()) return quor::com::set_error_info(IUnitConverter::iid, u"Fake", u"Unknown unit name", E_INVALIDARG);
        *id = found->second;
        return S_OK;
    }
    HRESULT GetUnitName(LONG, BSTR*) override { return E_NOTIMPL; }

    double factor = 1.0;
    LONG failing_unit = -100;
    std::map<std::string, LONG> units;  // UTF-8 names
    std::vector<Conversion> conversions;
    std::vector<std::string> names;
};

}  // namespace quor::remote::testing
