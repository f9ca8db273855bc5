// The dispatch tables of the interfaces unit_converter.h declares: made once here, not
// in every file that includes it.
#include "outside/unit_converter/unit_converter.h"

template <>
const quor::com::DispatchTable& quor::com::dispatch_table<IUnitConverter>() {
    static const DispatchTable table{
        method(1, "Convert", &IUnitConverter::Convert),
        method(2, "GetUnitId", &IUnitConverter::GetUnitId),
        method(3, "GetUnitName", &IUnitConverter::GetUnitName),
    };
    return table;
}
