/*
 * Builds and releases the record that carries one command to IDispatch::Invoke. SetCommand picks
 * the invoke flags and any named argument, while both AddArgument forms go through Add, which
 * converts, copies or takes over a value. Arguments fill a fixed array from its end, and
 * next_slot_ marks both the lowest filled slot and the bound the destructor clears to.
 */
#include "remote/parser/parsed_command.h"

#include <algorithm>

#include "platform/com/bstr.h"
#include "platform/com/variant.h"
#include "remote/parser/com_error_raise.h"
#include "remote/parser/command_tree.h"
#include "remote/parser/executive_messages.h"

namespace quor::remote {

// Only the slots from the next free one up hold arguments; the others are
// never read.
CKvParsedCommand::CKvParsedCommand() { VariantInit(&result_); }

CKvParsedCommand::~CKvParsedCommand() {
    for (int slot = next_slot_; slot < kMaxArguments; ++slot) VariantClear(&arguments_[slot]);
    // Most commands leave the result empty and no exception information:
    // nothing to clear or free then.
    if (result_.vt != VT_EMPTY) VariantClear(&result_);
    // What a failed Invoke left in the exception information; most leave none.
    if (excepinfo_.bstrSource == nullptr && excepinfo_.bstrDescription == nullptr && excepinfo_.bstrHelpFile == nullptr)
        return;
    for (BSTR text : {excepinfo_.bstrSource, excepinfo_.bstrDescription, excepinfo_.bstrHelpFile}) {
        if (text != nullptr) SysFreeString(text);
    }
}

static_assert(kMaxSuffixes == static_cast<std::size_t>(kSuffixSlots), "a command keeps a suffix for each level of the tree");

void CKvParsedCommand::SetSuffixes(const LONG* values, size_t count) {
    suffix_count_ = std::min(count, kMaxSuffixes);
    std::copy_n(values, suffix_count_, suffixes_.begin());
}

void CKvParsedCommand::SetCommand(ULONG type, ULONG type_disp, DISPID dispid, bool query, CKvCommandMap* map,
                                  CKvCommandDef* definition) {
    command_type_ = type;
    type_disp_ = type_disp;
    dispid_ = dispid;
    query_ = query;
    command_map_ = map;
    command_def_ = definition;
    // Types above 2 leave here, so the invoke flags and named arguments keep their earlier values.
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
        // Invoke expects the new value of a property put to be named DISPID_PROPERTYPUT. Named
        // arguments come first in rgvarg, so that value must be the last one added.
        named_arg_ = DISPID_PROPERTYPUT;
        dispparams_.rgdispidNamedArgs = &named_arg_;
        dispparams_.cNamedArgs = 1;
    }
}

void CKvParsedCommand::AddArgument(const VARIANT& value, VARTYPE vartype) { Add(value, vartype, nullptr); }

void CKvParsedCommand::AddArgument(VARIANT&& value, VARTYPE vartype) { Add(value, vartype, &value); }

// `owner`, when given, holds `value` and may give it up.
void CKvParsedCommand::Add(const VARIANT& value, VARTYPE vartype, VARIANT* owner) {
    // Tested before any conversion, so a full record raises with `value` untouched.
    if (next_slot_ == 0) RaiseComError(KV_E_PARAMETER_NOT_ALLOWED);
    bool coerce = false;
    switch (vartype) {
        case VT_I2:
        case VT_I4:
        case VT_R4:
        case VT_R8:
        case VT_UI1:
        case VT_BOOL:
            coerce = value.vt != vartype;
            break;
        case VT_BSTR:
        case VT_ARRAY:
            break;
        default:
            RaiseComError(KV_E_ILLEGAL_PARAMETER_VALUE);
    }
    VARIANT stored;
    VariantInit(&stored);
    HRESULT result = S_OK;
    if (coerce) {
        result = VariantChangeType(&stored, &value, 0, vartype);
    } else if (owner != nullptr) {
        // A bitwise move: emptying the owner next leaves one holder of the string or array, which
        // would otherwise be freed twice.
        stored = *owner;
        VariantInit(owner);
    } else {
        result = VariantCopy(&stored, &value);
    }
    if (FAILED(result)) RaiseComError(result);
    // A value already of type VT_BOOL skipped coercion and may hold 1, which becomes VARIANT_TRUE
    // (-1) here.
    if (vartype == VT_BOOL) stored.boolVal = stored.boolVal ? VARIANT_TRUE : VARIANT_FALSE;
    // The first argument lands in slot 9 and the second in slot 8; rgvarg then points at slot 8
    // and cArgs is 2.
    arguments_[--next_slot_] = stored;
    dispparams_.rgvarg = &arguments_[next_slot_];
    dispparams_.cArgs = static_cast<UINT>(kMaxArguments - next_slot_);
}

}  // namespace quor::remote
