#include "instruments/pmd/DirectAccess.h"

#include "instruments/pmd/InstrumentBase.h"
#include "instruments/pmd/helpers/auto_lock.h"
#include "instruments/pmd/method_frame.h"
#include "instruments/pmd/quellis_resources.h"
#include "outside/tavrick/instrument.h"
#include "ErrorHandling/Common/contract.h"
#include "platform/com/activation.h"
#include "platform/com/bstr.h"

namespace Quellis {
namespace {

constexpr HRESULT kStateRefusals[] = {
    QUELLIS_E_NOT_INITIALIZED,  // Uninitialized
    QUELLIS_E_INITIALIZING,     // InitializeInProgress
    S_OK,                       // Ready
    QUELLIS_E_BUSY,             // Busy
    QUELLIS_E_DISCONNECTED,     // Disconnected
    QUELLIS_E_DEFECTIVE,        // Defective
    QUELLIS_E_NOT_INITIALIZED,  // Unconfigured
};

}  // namespace

CDirectAccess::CDirectAccess(CInstrumentBase& owner) : m_owner(owner) {}

HRESULT CDirectAccess::CheckState() const noexcept {
    const LONG state = m_info.m_lState;
    return state >= 0 && state < 7 ? kStateRefusals[state] : QUELLIS_E_NOT_INITIALIZED;
}

void CDirectAccess::SetModuleState(LONG state) {
    SelvarTools::CAutoLock<CInstrumentBase> lock(&m_owner);
    m_info.m_lState = state;
    m_info.m_bStateChanged = true;
}

void CDirectAccess::FireStateChanged() {
    SelvarTools::CAutoLock<CInstrumentBase> lock(&m_owner);
    if (!m_info.m_bStateChanged) return;
    const LONG state = m_info.m_lState;
    m_info.m_bStateChanged = false;
    lock.Unlock();
    BSTR text = CInstrumentInfo::StateText(state);
    m_owner.NotifyState(state, text);
    SysFreeString(text);
}

HRESULT CDirectAccess::CreateComponents() {
    return CoCreateInstance(m_controllerClass, nullptr, CLSCTX_ALL, IUnknown::iid,
                            reinterpret_cast<void**>(&m_pModuleController));
}

CComPtr<IUnknown> CDirectAccess::GetInspection() {
    if (!m_pIInspection)
        DBC_CHECK_HRESULT(CoCreateInstance(CLSID_Inspection, nullptr, CLSCTX_ALL, IID_IInspection,
                                           reinterpret_cast<void**>(&m_pIInspection)));
    return m_pIInspection;
}

void CDirectAccess::PutInspection(IUnknown* inspection) {
    DBC_CHECK(inspection != nullptr, E_POINTER);
    DBC_CHECK(!IsModuleState(Tavrick::IS_BUSY), QUELLIS_E_BUSY);
    CComPtr<IUnknown> kept;
    DBC_CHECK_HRESULT(inspection->QueryInterface(IID_IInspection, reinterpret_cast<void**>(&kept)));
    m_pIInspection = kept;
}

void CDirectAccess::OnInitCompleted(LONG hr) {
    SelvarTools::CAutoLock<CInstrumentBase> lock(&m_owner);
    HRESULT result = hr;
    if (IsModuleState(Tavrick::IS_INITIALIZING)) {
        const HRESULT handled = RunMethod([&] {
            DBC_CHECK_HRESULT(hr);
            TakeModuleData();
            SetModuleState(Tavrick::IS_READY);
        });
        if (FAILED(handled)) {
            result = handled;
            SetModuleState(Tavrick::IS_DEFECTIVE);
        }
    }
    lock.Unlock();
    CComPtr<Tavrick::IMonoModuleInstrument> held(&m_owner);  // the object lives through the notifications
    FireStateChanged();
    m_owner.FireCompletion(DISPID_InitCompleted, result);
}

// Only the end of an offset nulling makes the instrument ready again; the
// change is told with the next state notification.
void CDirectAccess::OnSettingCompleted(LONG result) {
    SelvarTools::CAutoLock<CInstrumentBase> lock(&m_owner);
    if (IsModuleState(Tavrick::IS_BUSY)) SetModuleState(Tavrick::IS_READY);
    lock.Unlock();
    CComPtr<Tavrick::IMonoModuleInstrument> held(&m_owner);
    m_owner.FireCompletion(DISPID_SettingCompleted, result);
}

// The module's data come from the module controller's objects.
void CDirectAccess::TakeModuleData() {
    if (!m_pModuleController) throw MissingObject{};
}

HRESULT CDirectAccess::InterpretResult(LONG result) noexcept { return Quellis::InterpretResult(result); }

}  // namespace Quellis
