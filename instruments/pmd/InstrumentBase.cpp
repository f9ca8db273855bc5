/*
 * Answers the platform's calls for a single module by passing them to the direct-access object and
 * what it holds. Most methods run inside RunMethod, which turns an exception into the HRESULT
 * returned, and take the object's lock there. The state getters need neither: they also answer
 * before the initialisation, with state 0.
 */
#include "instruments/pmd/InstrumentBase.h"

#include "ErrorHandling/Common/contract.h"
#include "instruments/pmd/helpers/auto_lock.h"
#include "instruments/pmd/method_frame.h"
#include "platform/com/bstr.h"
#include "platform/com/safearray.h"

namespace Quellis {

using ObjectLock = SelvarTools::CAutoLock<CInstrumentBase>;

// This runs after the derived destructor, when the mutex and the event members of CQuellis are
// gone. Nothing that happens while m_da is torn down may lock or notify through the object.
CInstrumentBase::~CInstrumentBase() { m_da.reset(); }

CDirectAccess& CInstrumentBase::DA() const {
    if (!m_da) throw MissingObject{};
    return *m_da;
}

// No lock is taken: the four parts of the location are atomics, each read by itself.
HRESULT CInstrumentBase::GetLocation(USHORT* card, USHORT* link, USHORT* unit, USHORT* slot) {
    return RunMethod([&] {
        DBC_CHECK(card != nullptr, E_POINTER);
        DBC_CHECK(link != nullptr, E_POINTER);
        DBC_CHECK(unit != nullptr, E_POINTER);
        DBC_CHECK(slot != nullptr, E_POINTER);
        DA().GetInstInfo().GetLocation(card, link, unit, slot);
    });
}

HRESULT CInstrumentBase::RestoreDefaultConfig() {
    return RunMethod([&] {
        ObjectLock lock(this);
        CDirectAccess& da = DA();
        CComPtr<RESULTSKX47Lib::IParameters> parameters = da.Parameters();
        if (parameters) parameters->ResetToDefault();
        // A missing controller is no error. The settings are back at their defaults by then, and
        // the call succeeds.
        if (!da.HasModuleController()) return;
        DBC_CHECK_HRESULT(da.ModuleController()->RestoreDefaultConfig());
    });
}

HRESULT CInstrumentBase::get_SerialNumber(BSTR* value) {
    return RunMethod([&] {
        ObjectLock lock(this);
        DBC_CHECK(value != nullptr, E_POINTER);
        DBC_CHECK_HRESULT(DA().Information()->get_SerialNumber(value));
    });
}

HRESULT CInstrumentBase::get_Identifier(BSTR* value) {
    return RunMethod([&] {
        ObjectLock lock(this);
        DBC_CHECK(value != nullptr, E_POINTER);
        DBC_CHECK_HRESULT(DA().Information()->get_Identifier(value));
    });
}

// The first of the stored versions; an empty array has none to give.
HRESULT CInstrumentBase::get_DSPVersions(BSTR* value) {
    return RunMethod([&] {
        ObjectLock lock(this);
        DBC_CHECK(value != nullptr, E_POINTER);
        SAFEARRAY* versions = nullptr;
        DBC_CHECK_HRESULT(DA().Information()->get_DSPVersions(&versions));
        BSTR* texts = nullptr;
        // The bounds start as an empty range, so a bound that cannot be read is treated like an
        // empty array.
        LONG lower = 0, upper = -1;
        HRESULT read = versions ? SafeArrayAccessData(versions, reinterpret_cast<void**>(&texts)) : DISP_E_BADINDEX;
        if (SUCCEEDED(read)) {
            SafeArrayGetLBound(versions, 1, &lower);
            SafeArrayGetUBound(versions, 1, &upper);
            if (upper < lower) read = DISP_E_BADINDEX;
            // The data pointer stands at the first element whatever the lower bound is, so index 0
            // is right for bounds 1 to 3 as well.
            if (SUCCEEDED(read)) {
                *value = SysAllocStringLen(texts[0], SysStringLen(texts[0]));
                // A null BSTR is a valid empty text. Only a null copy of a text that is not null
                // means that memory ran out.
                if (texts[0] && !*value) read = E_OUTOFMEMORY;
            }
            SafeArrayUnaccessData(versions);
        }
        // The result waits in a variable until here, because raising it earlier would leak the
        // array or leave it locked.
        SafeArrayDestroy(versions);
        DBC_CHECK_HRESULT(read);
    });
}

// Only a ready module is prepared; a busy or failed one is left alone.
HRESULT CInstrumentBase::PrepareForRemoval() {
    return RunMethod([&] {
        ObjectLock lock(this);
        CDirectAccess& da = DA();
        if (SUCCEEDED(da.CheckState()) && da.HasModuleController()) {
            DBC_CHECK_HRESULT(da.ModuleController()->PrepareForRemoval());
            da.SetModuleState(Tavrick::IS_DISCONNECTED);
        }
        // The lock goes before the clients are told, so their handlers can call the object. They
        // are told even when the module was not ready.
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
