// The executive control: initialisation, the formatter's operations, and the
// execution of instrument and local-property commands.
#include "remote/executive/kv_exec_ctrl.h"

#include "ErrorHandling/Common/contract.h"
#include "platform/com/bstr.h"
#include "platform/com/ccomvariant.h"
#include "platform/com/com_error.h"
#include "platform/com/errorinfo.h"
#include "remote/executive/kv4882_msg_exch.h"
#include "remote/executive/kv_res_provider.h"
#include "remote/parser/com_error_raise.h"
#include "remote/parser/command_map.h"
#include "remote/parser/executive_messages.h"

namespace quor::remote {

namespace {

// The user's default language, as the servers were always called.
constexpr LCID kUserDefaultLocale = 0x0400;

// IDispatch::Invoke wants the new value of a property put named by this DISPID. It lives at file
// scope because the DISPPARAMS keeps pointing to it after RetryForm has returned.
DISPID g_property_put = DISPID_PROPERTYPUT;

// The second call form after DISP_E_MEMBERNOTFOUND: a property access
// becomes a method call, anything else a property put.
WORD RetryForm(WORD flags, DISPPARAMS& parameters) {
    // The flags are compared whole: DISPATCH_METHOD | DISPATCH_PROPERTYGET (1 | 2 = 3) matches
    // neither and is retried as a property put.
    if (flags == DISPATCH_PROPERTYPUT || flags == DISPATCH_PROPERTYGET) {
        parameters.rgdispidNamedArgs = nullptr;
        parameters.cNamedArgs = 0;
        return DISPATCH_METHOD;
    }
    parameters.rgdispidNamedArgs = &g_property_put;
    parameters.cNamedArgs = 1;
    return DISPATCH_PROPERTYPUT;
}

// Raises the server's exception information as a _com_error with an error
// object; its fields are taken over (the strings freed).
[[noreturn]] void RaiseExceptionInfo(EXCEPINFO& info) {
    CComPtr<ICreateErrorInfo> created;
    // Without an error object the failure is still raised, only with its HRESULT alone.
    if (SUCCEEDED(CreateErrorInfo(&created)) && created) {
        if (info.bstrDescription) created->SetDescription(info.bstrDescription);
        created->SetGUID(IDispatch::iid);
        created->SetHelpContext(info.dwHelpContext);
        if (info.bstrHelpFile) created->SetHelpFile(info.bstrHelpFile);
        if (info.bstrSource) created->SetSource(info.bstrSource);
    }
    // The error object holds its own copies, so the strings can go. The pointers are set to null
    // below because the structure belongs to the caller, and clearing it later would free them a
    // second time.
    SysFreeString(info.bstrDescription);
    SysFreeString(info.bstrHelpFile);
    SysFreeString(info.bstrSource);
    info.bstrDescription = info.bstrHelpFile = info.bstrSource = nullptr;
    // A server fills either wCode or scode. A wCode of 1001 (0x3E9) becomes 0x800403E9, a failure
    // of the interface facility; with wCode 0 the scode is used unchanged.
    const HRESULT hr = info.wCode == 0 ? info.scode : static_cast<HRESULT>(0x80040000u | info.wCode);
    CComPtr<IErrorInfo> error;
    if (created) created->QueryInterface(IErrorInfo::iid, reinterpret_cast<void**>(&error));
    throw _com_error(hr, error.Detach());
}

bool HasText(BSTR text) { return text != nullptr && SysStringLen(text) > 0; }

}  // namespace

CComVariant CommandParameter(CKvParsedCommand& command, UINT index, VARTYPE vt) {
    const DISPPARAMS& parameters = *command.GetDispParams();
    // This also keeps the subtraction below from wrapping. With two arguments, index 0 reads
    // rgvarg[1] and index 1 reads rgvarg[0], while index 2 would wrap around to a huge subscript.
    if (index >= parameters.cArgs) RaiseComError(KV_E_MISSING_PARAMETER);
    CComVariant value;
    // The arguments are kept in reverse order: the first parameter is last.
    const HRESULT hr = VariantChangeType(&value, &parameters.rgvarg[parameters.cArgs - 1 - index], 0, vt);
    // The conversion's own code is raised: 70000 asked for as VT_I2 gives DISP_E_OVERFLOW.
    if (FAILED(hr)) RaiseComError(hr);
    return value;
}

CKvExecCtrl::CKvExecCtrl() = default;

CKvExecCtrl::~CKvExecCtrl() {
    m_pFormatter.reset();
    m_pResProv = nullptr;
}

// The formatter is given the channel once, here, so the provider must already have it;
// CKv4882MsgExch::Initialize sets it before starting the parser.
HRESULT CKvExecCtrl::Initialize(CKvResProvider* provider, CTokensTable* tokens) {
    m_pResProv = provider;
    m_pConfig = provider ? provider->GetConfig() : nullptr;
    m_pFormatter = std::make_unique<CKvResponseFormatter>();
    CComPtr<IUnknown> monitor;
    if (provider) monitor.Attach(provider->GetMonitor());  // given with a reference
    return m_pFormatter->Initialize(provider ? provider->GetComm() : nullptr, m_pConfig, monitor, tokens);
}

void CKvExecCtrl::Uninitialize() {
    // A second call, or one without Initialize, ends here.
    if (!m_pFormatter) return;
    m_pFormatter->Uninitialize();
    m_pFormatter.reset();
}

// Raises E_POINTER before Initialize and after Uninitialize, so callers need no null test of their
// own.
CKvResponseFormatter& CKvExecCtrl::Formatter() const {
    DBC_CHECK(m_pFormatter != nullptr, E_POINTER);
    return *m_pFormatter;
}

// Looked up in the provider at every call rather than kept, so the object set there last is the
// one used.
CKv4882MsgExch& CKvExecCtrl::MsgExch() const {
    CKv4882MsgExch* exchange = m_pResProv ? m_pResProv->GetMsgExch() : nullptr;
    DBC_CHECK(exchange != nullptr, E_POINTER);
    return *exchange;
}

void CKvExecCtrl::ResetResponse() { Formatter().Reset(); }
void CKvExecCtrl::EndResponse() { Formatter().EndResponse(); }
void CKvExecCtrl::SeparateUnits() { Formatter().AddUnitSeparator(); }
bool CKvExecCtrl::IsIndefiniteResponse() const { return Formatter().IsIndefiniteResponse(); }
void CKvExecCtrl::SetIndefiniteResponse(bool indefinite) { Formatter().SetIndefiniteResponse(indefinite); }
bool CKvExecCtrl::HasResponse() const { return Formatter().HasResponse(); }
void CKvExecCtrl::SetHasResponse(bool present) { Formatter().SetHasResponse(present); }

void CKvExecCtrl::InvokeInstrumentCommand(CKvParsedCommand& command) {
    IDispatch* server = command.GetDispatch();
    // A command without a server (a platform file entry of type 0, or a
    // deactivated entry) fails as a call through a null interface does.
    if (!server) _com_issue_error(E_POINTER);
    // A reference, so what RetryForm changes stays changed in the command itself. The lambda also
    // captures flags by reference, which is how the second call gets the new form.
    DISPPARAMS& parameters = *command.GetDispParams();
    WORD flags = command.GetInvokeFlags();
    auto invoke = [&] {
        return server->Invoke(command.GetDispId(), IID_NULL, kUserDefaultLocale, flags, &parameters,
                              command.GetResult(), command.GetExcepInfo(), command.GetArgErr());
    };
    HRESULT hr = invoke();
    // Only an unknown member is retried, and only once; a second DISP_E_MEMBERNOTFOUND goes on to
    // the error handling below.
    if (hr == DISP_E_MEMBERNOTFOUND) {
        flags = RetryForm(flags, parameters);
        hr = invoke();
    }
    if (SUCCEEDED(hr)) {
        Formatter().FormatResult(command);
        return;
    }
    EXCEPINFO& info = *command.GetExcepInfo();
    // The server has described the failure itself, so its text and code are kept and only a
    // missing source is filled in.
    if (hr == DISP_E_EXCEPTION) {
        if (!HasText(info.bstrSource)) {
            SysFreeString(info.bstrSource);
            info.bstrSource = SysAllocString(kInstrumentErrorSource);
        }
        RaiseExceptionInfo(info);
    }
    // Failures of the call itself, such as DISP_E_TYPEMISMATCH (0x80020005), are raised by their
    // code without a server's source.
    if (HRESULT_FACILITY(hr) == FACILITY_DISPATCH) RaiseComError(hr);
    // Any other failure is put into the same structure. With wCode cleared, RaiseExceptionInfo
    // takes scode, so E_FAIL arrives as E_FAIL, now with the instrument source in place of any the
    // structure held.
    info.wCode = 0;
    info.scode = hr;
    SysFreeString(info.bstrSource);
    info.bstrSource = SysAllocString(kInstrumentErrorSource);
    RaiseExceptionInfo(info);
}

void CKvExecCtrl::ExecuteLocalProperty(CKvParsedCommand& command, bool invoke) {
    if (invoke) RaiseComError(E_NOTIMPL);
    CKvCommandMap* map = command.GetCommandMap();
    CKvCommandDef* definition = command.GetCommandDef();
    DBC_CHECK(map != nullptr && definition != nullptr, E_POINTER);
    const WORD root = map->GetLocalProperties().GetRootId(definition->prop_local);
    // Roots 1 to 8 go on to ExecuteUnitCommand; 0 and 9 are both refused.
    if (root < 1 || root > 8) RaiseComError(KV_E_CUSTOM_PROPERTY);
    ExecuteUnitCommand(command, root);
}

}  // namespace quor::remote
