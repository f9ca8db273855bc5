#include "instruments/pmd/InstrumentBase.h"

#include "ErrorHandling/Common/contract.h"
#include "instruments/pmd/helpers/auto_lock.h"
#include "instruments/pmd/method_frame.h"
#include "platform/com/bstr.h"

namespace Quellis {

using ObjectLock = SelvarTools::CAutoLock<CInstrumentBase>;

CInstrumentBase::~CInstrumentBase() { m_da.reset(); }

CDirectAccess& CInstrumentBase::DA() const {
    if (!m_da) throw MissingObject{};
    return *m_da;
}

HRESULT CInstrumentBase::GetLocation(USHORT* card, USHORT* link, USHORT* unit, USHORT* slot) {
    return RunMethod([&] {
        DBC_CHECK(card != nullptr, E_POINTER);
        DBC_CHECK(link != nullptr, E_POINTER);
        DBC_CHECK(unit != nullptr, E_POINTER);
        DBC_CHECK(slot != nullptr, E_POINTER);
        DA().GetInstInfo().GetLocation(card, link, unit, slot);
    });
}

// The results library's objects come with the results component.
HRESULT CInstrumentBase::RestoreDefaultConfig() {
    return RunMethod([&] {
        ObjectLock lock(this);
        DA();
        throw MissingObject{};
    });
}

HRESULT CInstrumentBase::get_SerialNumber(BSTR* value) {
    return RunMethod([&] {
        ObjectLock lock(this);
        DBC_CHECK(value != nullptr, E_POINTER);
        DA();
        throw MissingObject{};
    });
}

HRESULT CInstrumentBase::get_Identifier(BSTR* value) { return get_SerialNumber(value); }

HRESULT CInstrumentBase::get_DSPVersions(BSTR* value) { return get_SerialNumber(value); }

HRESULT CInstrumentBase::PrepareForRemoval() {
    return RunMethod([&] {
        ObjectLock lock(this);
        CDirectAccess& da = DA();
        // Without a module controller the module is left alone.
        lock.Unlock();
        da.FireStateChanged();
    });
}

HRESULT CInstrumentBase::get_ModuleFlag(VARIANT_BOOL* value) {
    if (!value) return E_POINTER;
    *value = VARIANT_FALSE;
    return E_NOTIMPL;
}

HRESULT CInstrumentBase::put_ModuleFlag(VARIANT_BOOL) { return E_NOTIMPL; }

HRESULT CInstrumentBase::get_State(LONG* state) {
    if (!state) return E_POINTER;
    *state = m_da ? m_da->GetInstInfo().m_lState.load() : 0;
    return S_OK;
}

HRESULT CInstrumentBase::get_StateText(BSTR* text) {
    if (!text) return E_POINTER;
    *text = m_da ? m_da->GetInstInfo().GetStateText() : CInstrumentInfo::StateText(0);
    return *text ? S_OK : E_OUTOFMEMORY;
}

}  // namespace Quellis
