#include "remote/parser/parsed_command.h"

#include "platform/com/bstr.h"
#include "platform/com/variant.h"
#include "remote/parser/com_error_raise.h"
#include "remote/parser/executive_messages.h"

namespace quor::remote {

CKvParsedCommand::CKvParsedCommand() {
    VariantInit(&result_);
    for (VARIANT& argument : arguments_) VariantInit(&argument);
}

CKvParsedCommand::~CKvParsedCommand() {
    for (VARIANT& argument : arguments_) VariantClear(&argument);
    VariantClear(&result_);
    // What a failed Invoke left in the exception information.
    SysFreeString(excepinfo_.bstrSource);
    SysFreeString(excepinfo_.bstrDescription);
    SysFreeString(excepinfo_.bstrHelpFile);
}

void CKvParsedCommand::SetCommand(ULONG type, ULONG type_disp, DISPID dispid, bool query, CKvCommandMap* map,
                                  CKvCommandDef* definition) {
    command_type_ = type;
    type_disp_ = type_disp;
    dispid_ = dispid;
    query_ = query;
    command_map_ = map;
    command_def_ = definition;
    if (type > KV_CMD_INVOKE_LOCAL_PROPERTY) return;
    const bool property = type_disp == KV_DISP_PROPERTY;
    dispparams_.rgdispidNamedArgs = nullptr;
    dispparams_.cNamedArgs = 0;
    if (!property) {
        invoke_flags_ = DISPATCH_METHOD;
    } else if (query) {
        invoke_flags_ = DISPATCH_PROPERTYGET;
    } else {
        invoke_flags_ = DISPATCH_PROPERTYPUT;
        named_arg_ = DISPID_PROPERTYPUT;
        dispparams_.rgdispidNamedArgs = &named_arg_;
        dispparams_.cNamedArgs = 1;
    }
}

void CKvParsedCommand::AddArgument(const VARIANT& value, VARTYPE vartype) {
    if (next_slot_ == 0) RaiseComError(KV_E_PARAMETER_NOT_ALLOWED);
    VARIANT stored;
    VariantInit(&stored);
    HRESULT result = S_OK;
    switch (vartype) {
        case VT_I2:
        case VT_I4:
        case VT_R4:
        case VT_R8:
        case VT_UI1:
        case VT_BOOL:
            result = value.vt == vartype ? VariantCopy(&stored, &value) : VariantChangeType(&stored, &value, 0, vartype);
            if (SUCCEEDED(result) && vartype == VT_BOOL) stored.boolVal = stored.boolVal ? VARIANT_TRUE : VARIANT_FALSE;
            break;
        case VT_BSTR:
        case VT_ARRAY:
            result = VariantCopy(&stored, &value);
            break;
        default:
            RaiseComError(KV_E_ILLEGAL_PARAMETER_VALUE);
    }
    if (FAILED(result)) RaiseComError(result);
    arguments_[--next_slot_] = stored;
    dispparams_.rgvarg = &arguments_[next_slot_];
    dispparams_.cArgs = static_cast<UINT>(kMaxArguments - next_slot_);
}

}  // namespace quor::remote
