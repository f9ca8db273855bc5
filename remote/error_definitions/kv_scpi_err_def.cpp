// The dispatch tables of the interfaces kv_scpi_err_def.h declares: made once here, not
// in every file that includes it.
#include "remote/error_definitions/kv_scpi_err_def.h"

template <>
const quor::com::DispatchTable& quor::com::dispatch_table<IKvScpiErrDef>() {
    static const DispatchTable table{
        method_with_outs(1, "GetScpiErrInfo", &IKvScpiErrDef::GetScpiErrInfo)
            .help("method GetScpiErrInfo",
                  "hRes, sProgId, lScpiErrCode, sScpiErrMsg, lProgIdFound, sComponentShortName"),
    };
    return table;
}
