#pragma once
// The parameter and response-format definitions of a command, with the unit
// information by which numbers are converted between the unit a controller
// writes or wants to read and the unit the instrument server works in. The
// conversion itself is the outside unit converter's.
//
// Unit ids come in families of 10000 (one per kind of quantity); -1 means
// no unit: the value is passed on unconverted.
#include <string>
#include <string_view>
#include <vector>

#include "platform/com/automation_types.h"

struct IUnitConverter;

namespace quor::remote {

inline constexpr LONG kNoUnit = -1;

constexpr LONG UnitFamily(LONG unit) { return unit / 10000 * 10000; }

// One parameter of a command. The command-tree reader is the only writer.
class CKvParamDef {
public:
    CKvParamDef() = default;
    virtual ~CKvParamDef() = default;

    // Converts `value`, written in `unit`, into `unit_invoke`: nothing to do
    // for kNoUnit; a unit outside the accepted families raises 0xC0040083
    // "Invalid unit suffix"; a failing converter raises its own error.
    HRESULT ConvertToDefinedUnit(IUnitConverter* converter, LONG unit, double& value) const;

    void SetValueTokens(std::vector<LONG> tokens) { value_tokens = std::move(tokens); }
    void SetDispTokens(std::vector<LONG> tokens) { disp_tokens = std::move(tokens); }
    void SetUnits(std::vector<LONG> families) { units = std::move(families); }

    bool present_on_query = false;
    bool opt = false;
    LONG type4882 = 0;
    VARTYPE variant_type = 0;
    WORD id_local_prop_def_unit = 0;
    double def_value = 0.0;
    DISPID disp_cmd = 0;
    DISPID disp_query = 0;
    LONG unit_invoke = kNoUnit;
    std::vector<LONG> value_tokens;  // the value-token groups accepted
    std::vector<LONG> disp_tokens;   // kept; nothing reads it
    std::vector<LONG> units;         // accepted unit families; empty: any
};

// How the result of a query is formatted.
class CKvResponseFormatDef {
public:
    CKvResponseFormatDef() = default;
    virtual ~CKvResponseFormatDef() = default;

    // Converts `value`, delivered in `unit_invoke_out`, into `target`; nothing
    // to do for kNoUnit. There is no family check on this side.
    HRESULT ConvertFromDefinedUnit(IUnitConverter* converter, LONG target, double& value) const;

    LONG type4882 = 0;
    VARTYPE variant_type = 0;           // kept; nothing reads it
    WORD id_local_prop_format_out = 0;  // kept; nothing reads it
    WORD id_local_prop_value = 0;       // kept; nothing reads it
    WORD id_prop_unit_out = 0;          // local property holding the unit to answer in; 0: none
    LONG unit_invoke_out = kNoUnit;
};

// `value` converted from unit `from` to unit `to`; a failure of the
// converter is raised with its error information (E_POINTER without one).
double ConvertUnitValue(IUnitConverter* converter, double value, LONG from, LONG to);

// A unit's name as the unit converter knows it, from the name a controller
// writes (in the ANSI code page): lower case, with the micro sign for "u"
// except in the names of hours and minutes.
std::u16string ConverterUnitName(std::string_view written);
std::u16string ConverterUnitName(std::u16string written);

}  // namespace quor::remote
