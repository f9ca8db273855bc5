/*
 * Converts numbers between a controller's unit and the instrument server's, in both directions,
 * through one helper that calls the converter. Parameter values go towards unit_invoke after a
 * check of the unit's family; results leave unit_invoke_out without one. The name functions are
 * separate from this and only rewrite spelling.
 */
#include "remote/parser/unit_definitions.h"

#include <algorithm>

#include "outside/unit_converter/unit_converter.h"
#include "platform/com/com_error.h"
#include "remote/parser/com_error_raise.h"
#include "remote/parser/executive_messages.h"

namespace quor::remote {

double ConvertUnitValue(IUnitConverter* converter, double value, LONG from, LONG to) {
    if (converter == nullptr) _com_issue_error(E_POINTER);
    double converted = 0.0;
    const HRESULT result = converter->Convert(value, from, to, &converted);
    if (FAILED(result)) _com_issue_errorex(result, converter, IUnitConverter::iid);
    return converted;
}

HRESULT CKvParamDef::ConvertToDefinedUnit(IUnitConverter* converter, LONG unit, double& value) const {
    if (unit_invoke == kNoUnit) return S_OK;
    // Unit 20013 has family 20000, so it passes only if the list is empty or holds 20000. The
    // raise comes before the assignment, leaving value as it was.
    if (!units.empty() && std::find(units.begin(), units.end(), UnitFamily(unit)) == units.end()) {
        RaiseComError(KV_E_INVALID_UNIT_SUFFIX);
    }
    value = ConvertUnitValue(converter, value, unit, unit_invoke);
    return S_OK;
}

HRESULT CKvResponseFormatDef::ConvertFromDefinedUnit(IUnitConverter* converter, LONG target, double& value) const {
    if (unit_invoke_out == kNoUnit) return S_OK;
    value = ConvertUnitValue(converter, value, unit_invoke_out, target);
    return S_OK;
}

std::u16string ConverterUnitName(std::u16string written) {
    for (char16_t& c : written) {
        if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
    }
    const bool keeps_u =
        written.find(u"hour") != std::u16string::npos || written.find(u"minute") != std::u16string::npos;
    // The search is for small u only, so lower-casing must come first: "US" becomes "us", then
    // "µs".
    if (!keeps_u) std::replace(written.begin(), written.end(), u'u', u'\u00B5');
    return written;
}

std::u16string ConverterUnitName(std::string_view written) {
    std::u16string wide;
    // Without the step through unsigned char, byte 0xB5 would sign-extend to U+FFB5 where char is
    // signed.
    for (char c : written) wide.push_back(static_cast<char16_t>(static_cast<unsigned char>(c)));
    return ConverterUnitName(std::move(wide));
}

}  // namespace quor::remote
