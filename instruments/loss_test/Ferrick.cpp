/*
 * Puts a COM object in front of a module controller. Creation makes the controller and keeps two
 * interface pointers to it. Module operations go through Relay, which checks the output pointers
 * and fetches the controller, while Guarded turns exceptions into HRESULTs with error information.
 * Initialize has to succeed before RefreshState asks the controller for its state; until then the
 * queries answer from the stored one. SetState changes the number and its text together under the
 * object lock.
 */
#include "instruments/loss_test/Ferrick.h"

#include <string>
#include <vector>

#include "ErrorHandling/Common/com_support.h"
#include "ErrorHandling/Common/contract.h"
#include "ErrorHandling/Common/exceptions.h"
#include "platform/com/activation.h"
#include "platform/com/codepage.h"
#include "platform/com/com_error.h"
#include "platform/com/enumerator.h"
#include "platform/com/errorinfo.h"
#include "platform/com/guid_text.h"
#include "platform/com/module.h"
#include "platform/win/text.h"

namespace Ferrick {

namespace {

constexpr char16_t kSource[] = u"QUOR.Ferrick.Ferrick.1";
constexpr char16_t kControllerClass[] = u"{1C93866C-0723-4378-9620-406C090912A4}";

// The state texts (language 1033), from this module's own string table.
const quor::com::ModuleResources kResources{{
    {121, u"Module not initialized."},
    {122, u"Module is initializing."},
    {123, u"Module ready."},
    {124, u"Module is busy."},
    {125, u"Module is disconnected."},
    {126, u"An error has occured."},
}};

// Error information in the convention's form; the code either way.
HRESULT Report(REFIID iid, std::u16string_view description, HRESULT code) noexcept {
    // The function is noexcept, so an exception while the information is being stored would end
    // the process; the catch gives the caller the code it came with.
    try {
        return quor::com::set_error_info(iid, kSource, description, code);
    } catch (...) {
        return code;
    }
}

// The options in the ANSI code page; null is empty. Only searched.
std::string AnsiText(BSTR text) {
    // SysStringLen gives 0 for a null BSTR, so it may run before the null test.
    const int units = static_cast<int>(SysStringLen(text));
    if (!text || units == 0) return {};
    // The first call has no buffer and returns the byte count. With an explicit length no
    // terminator is counted, so the string holds just the converted characters.
    const int bytes = WideCharToMultiByte(CP_ACP, 0, text, units, nullptr, 0, nullptr, nullptr);
    std::string narrow(bytes > 0 ? static_cast<std::size_t>(bytes) : 0, '\0');
    if (bytes > 0) WideCharToMultiByte(CP_ACP, 0, text, units, narrow.data(), bytes, nullptr, nullptr);
    return narrow;
}

}  // namespace

CFerrick::CFerrick()
    : m_instrumentEvents(this), m_ferrickEvents(static_cast<IConnectionPointContainer*>(this), _IFerrickEvents::iid) {}

// Runs the body and maps what it throws. A _com_error goes straight to COM; an ECOMError does too
// if it brings its own error information, and otherwise gets a description reported under `iid`.
// Anything else becomes E_UNEXPECTED.
template <class Body>
HRESULT CFerrick::Guarded(REFIID iid, Body body) noexcept {
    try {
        return body();
    } catch (const _com_error& error) {
        return QuorError::ReturnErrorToCOM(error);
    } catch (const QuorError::ECOMError& error) {
        // Attach takes over the returned reference without adding one, so the smart pointer
        // releases it when the handler ends.
        CComPtr<IErrorInfo> carried;
        carried.Attach(error.GetErrorInfo());
        if (carried) return QuorError::ReturnErrorToCOM(error);
        // Converting the description may itself throw, and nothing may leave this noexcept
        // function; the HRESULT then goes back without a description.
        try {
            return Report(iid, quor::win::to_utf16(error.GetDescription()), error.GetHResult());
        } catch (...) {
            return error.GetHResult();
        }
    } catch (...) {
        return Report(iid, u"Unexpected error", E_UNEXPECTED);
    }
}

// ---- creation and release ------------------------------------------------------

HRESULT CFerrick::FinalConstruct() {
    return Guarded(IFerrickDispatch::iid, [&] {
        CLSID controller{};
        DBC_CHECK_HRESULT_TEXT(CLSIDFromString(kControllerClass, &controller),
                               "::CLSIDFromString(clsidModuleController, &pClsid)");
        // The creation call below writes straight over the raw pointer, so a reference still held
        // has to go first.
        m_pIModuleController.Release();
        DBC_CHECK_HRESULT_TEXT(CoCreateInstance(controller, nullptr, CLSCTX_ALL, Sondrel::IModuleController::iid,
                                                reinterpret_cast<void**>(&m_pIModuleController)),
                               "::CoCreateInstance(pClsid, NULL, CLSCTX_ALL, Sondrel::IID_IModuleController, "
                               "(void **)&m_pIModuleController)");
        const HRESULT asked = m_pIModuleController->QueryInterface(ControlerWq31::IController::iid,
                                                                   reinterpret_cast<void**>(&m_pController));
        // A controller without IController passes this line with a null pointer and fails on the
        // next one, so creation then ends in E_POINTER and not E_NOINTERFACE.
        if (FAILED(asked) && asked != E_NOINTERFACE) _com_issue_error(asked);
        if (!m_pController) _com_issue_error(E_POINTER);
        // Simulation starts switched off; Initialize turns it on when the options ask for it.
        m_pController->put_Simulation(0);
        return S_OK;
    });
}

void CFerrick::FinalRelease() { DropControllers(); }

// Moves both pointers into locals under the lock. The locals are declared outside the inner block,
// so their releases run after Hold has let go.
void CFerrick::DropControllers() noexcept {
    CComPtr<Sondrel::IModuleController> module;
    CComPtr<ControlerWq31::IController> own;
    {
        Hold hold(this);
        module.Attach(m_pIModuleController.Detach());
        own.Attach(m_pController.Detach());
    }
    // Released outside the lock: the controller may be called back meanwhile.
}

HRESULT CFerrick::get_Controller(IUnknown** pController) {
    if (!pController) return E_POINTER;
    // The AddRef has to happen under the same lock as the read; otherwise DropControllers on
    // another thread could release the last reference in between. Without a controller the caller
    // gets S_OK and a null pointer.
    Hold hold(this);
    *pController = m_pController.p;
    if (*pController) (*pController)->AddRef();
    return S_OK;
}

HRESULT CFerrick::InterfaceSupportsErrorInfo(REFIID riid) { return riid == IFerrick::iid ? S_OK : S_FALSE; }

HRESULT CFerrick::EnumConnectionPoints(IEnumConnectionPoints** points) {
    // The order here is the order the enumerator gives: the instrument events first, then the
    // class's own.
    const std::vector<IConnectionPoint*> listed{&m_instrumentEvents, &m_ferrickEvents};
    return quor::com::CreateEnumerator(listed, points);
}

HRESULT CFerrick::FindConnectionPoint(REFIID riid, IConnectionPoint** point) {
    if (!point) return E_POINTER;
    *point = nullptr;
    if (riid == Tavrick::IInstrumentEvents::iid) *point = &m_instrumentEvents;
    if (riid == _IFerrickEvents::iid) *point = &m_ferrickEvents;
    if (!*point) return CONNECT_E_NOCONNECTION;
    (*point)->AddRef();
    return S_OK;
}

// ---- the state -------------------------------------------------------------------

void CFerrick::SetState(LONG state) {
    // Only 0 to 5 have a text. RefreshState relies on this check when its starting value of 6
    // comes through untouched.
    if (state < 0 || state > 5) return;
    {
        // A refresh that finds the state unchanged keeps its text.
        Hold hold(this);
        // The text is tested as well because a new object has state 0 and no text yet: setting 0
        // then still loads one.
        if (state == m_lState && m_strStateDesc) return;
    }
    // State 4, for example, gives id 121 + 4 = 125, "Module is disconnected."
    const std::u16string text = quor::com::load_string(quor::com::this_module(), kFirstStateString + state);
    Hold hold(this);
    // Attach hands the new BSTR to the member. An empty load stores null, so the next call with
    // the same state tries to load the text again.
    m_strStateDesc.Attach(text.empty() ? nullptr : quor::com::bstr_from_utf16(text));
    m_lState = state;
}

void CFerrick::RefreshState() {
    CComPtr<Sondrel::IModuleController> module;
    {
        Hold hold(this);
        // Before a successful Initialize there is nothing to ask. Once 4 or 5 is stored, a refresh
        // no longer asks the controller, so its answer cannot replace them.
        if (!m_bPassInit || !m_pIModuleController || m_lState == 4 || m_lState == 5) return;
        module = m_pIModuleController;
    }
    LONG state = 6;  // out of range: a controller that writes nothing changes nothing
    module->get_State(&state);
    Hold hold(this);
    // Tested again because PrepareForRemoval may have stored 4 while the controller was being
    // asked. SetState takes the lock a second time, which the recursive mutex allows.
    if (m_lState != 4 && m_lState != 5) SetState(state);
}

// Callers learn of a failed start from the state, not the result: a refusal and an exception both
// end in state 5 with S_OK. A failing code comes back just for a second initialisation.
HRESULT CFerrick::Initialize(SHORT card, SHORT link, SHORT unit, SHORT slot, BSTR, BSTR options) {
    try {
        // The search is case-sensitive and matches anywhere in the options, so "A,SIMULATE" counts
        // and "simulate" does not.
        const bool simulate = AnsiText(options).find("SIMULATE") != std::string::npos;
        CComPtr<Sondrel::IModuleController> module;
        CComPtr<ControlerWq31::IController> own;
        {
            Hold hold(this);
            // Set at the start, so that two initialisations at once are a second one.
            if (m_bPassInit || m_bInitStarted) return kSecondInitialization;
            m_bInitStarted = true;
            module = m_pIModuleController;
            own = m_pController;
        }
        // Only an ECOMError stops here and keeps the controllers for another try. The _com_error
        // raised for a missing pointer goes on to the outer handler, which drops them.
        try {
            if (simulate) {
                if (!own) _com_issue_error(E_POINTER);
                own->put_Simulation(1);
            }
            if (!module) _com_issue_error(E_POINTER);
            DBC_CHECK_HRESULT_TEXT(module->Initialize(card, link, unit, slot, VARIANT_TRUE),
                                   "m_pIModuleController->Initialize(card, link, unit, slot, VARIANT_TRUE)");
            // The flag and state 2 change under one lock, so no refresh sees the flag set with the
            // old state.
            Hold hold(this);
            m_bPassInit = true;
            SetState(2);
        } catch (const QuorError::ECOMError&) {
            // The controller refused: the outcome travels in the state, and a later call tries again.
            Hold hold(this);
            m_bInitStarted = false;
            SetState(5);
        }
    } catch (...) {
        SetState(5);
        // The started flag is cleared after the pointers are gone; until then another Initialize
        // is turned away and cannot pick up a controller that is being dropped.
        DropControllers();
        Hold hold(this);
        m_bInitStarted = false;
    }
    return S_OK;
}

HRESULT CFerrick::OnInitializationCompleted(LONG) {
    {
        Hold hold(this);
        // The result is dropped on purpose of the flow: if the refresh throws, the sinks are still
        // told, with the state stored before.
        Guarded(Tavrick::IMonoModuleInstrument::iid, [&] {
            RefreshState();
            return S_OK;
        });
    }
    // A sink may release the last outside reference during the event, so the object holds one on
    // itself until the firing is over.
    AddRef();
    LONG state = 0;
    CComBSTR text;
    {
        // State and text are copied together, so they match, and the sinks are called without the
        // lock.
        Hold hold(this);
        state = m_lState;
        text = m_strStateDesc;
    }
    // The sinks as they are now, so that one leaving meanwhile keeps it from no other.
    m_ferrickEvents.fire(DISPID_InitializationCompleted, state, static_cast<BSTR>(text));
    Release();
    return S_OK;
}

// ---- the module's operations --------------------------------------------------------

CComPtr<Sondrel::IModuleController> CFerrick::ModuleController() {
    // The returned copy carries its own reference, taken under the lock, so the controller
    // outlives a DropControllers that runs during the caller's call.
    Hold hold(this);
    DBC_CHECK_TEXT(m_pIModuleController != nullptr, E_POINTER, "m_pIModuleController != NULL");
    return m_pIModuleController;
}

// Runs one controller call under Guarded. `locked` keeps the object lock for the whole call, and
// `outs_first` decides whether a null output or a missing controller is reported when both apply.
template <class Call>
HRESULT CFerrick::Relay(bool locked, std::initializer_list<const void*> outs, bool outs_first, Call call) {
    return Guarded(Tavrick::IMonoModuleInstrument::iid, [&] {
        // Declared before the controller reference, so that reference is released while the lock
        // is still held; an exception unlocks it too.
        std::unique_lock lock(m_lock, std::defer_lock);
        if (locked) lock.lock();
        const auto check_outs = [&] {
            for (const void* out : outs) DBC_CHECK_TEXT(out != nullptr, E_POINTER, "pVal != NULL");
        };
        if (outs_first) check_outs();
        const CComPtr<Sondrel::IModuleController> module = ModuleController();
        if (!outs_first) check_outs();
        return call(module.p);
    });
}

HRESULT CFerrick::GetLocation(USHORT* pCard, USHORT* pLink, USHORT* pUnit, USHORT* pSlot) {
    // The controller's own HRESULT is not passed on here; a null output, a missing controller or
    // an exception is what makes the call fail.
    return Relay(false, {pCard, pLink, pUnit, pSlot}, true, [&](Sondrel::IModuleController* module) {
        module->GetLocation(pCard, pLink, pUnit, pSlot);
        return S_OK;
    });
}

// Serves Tavrick::IInstrument and Tavrick::IMonoModuleInstrument alike.
HRESULT CFerrick::RestoreDefaultConfig() {
    return Relay(true, {}, false, [](Sondrel::IModuleController* module) { return module->RestoreDefaultConfig(); });
}

HRESULT CFerrick::get_SerialNumber(BSTR* pVal) {
    return Relay(false, {pVal}, false, [&](Sondrel::IModuleController* module) {
        module->get_SerialNumber(pVal);
        return S_OK;
    });
}

HRESULT CFerrick::get_Identifier(BSTR* pVal) {
    return Relay(false, {pVal}, false, [&](Sondrel::IModuleController* module) {
        module->get_Identifier(pVal);
        return S_OK;
    });
}

HRESULT CFerrick::PrepareForRemoval() {
    return Relay(true, {}, false, [&](Sondrel::IModuleController* module) {
        const HRESULT prepared = module->PrepareForRemoval();
        // Stored on success only, under the lock Relay holds. From then on RefreshState leaves the
        // controller alone.
        if (SUCCEEDED(prepared)) SetState(4);
        return prepared;
    });
}

HRESULT CFerrick::get_ModuleFlag(VARIANT_BOOL* pVal) {
    return Relay(true, {pVal}, false, [&](Sondrel::IModuleController* module) { return module->get_ModuleFlag(pVal); });
}

HRESULT CFerrick::put_ModuleFlag(VARIANT_BOOL newVal) {
    return Relay(true, {}, false, [&](Sondrel::IModuleController* module) { return module->put_ModuleFlag(newVal); });
}

// The caller's pointer goes on unchanged: the controller writes what it writes there.
HRESULT CFerrick::get_DSPVersions(BSTR* pVal) {
    return Relay(false, {pVal}, false, [&](Sondrel::IModuleController* module) {
        module->get_DSPVersions(pVal);
        return S_OK;
    });
}

// ---- the state queries -------------------------------------------------------------

HRESULT CFerrick::get_State(LONG* pVal) {
    return Guarded(Tavrick::IMonoModuleInstrument::iid, [&] {
        // Checked before the refresh, so a null output costs no controller call.
        DBC_CHECK_TEXT(pVal != nullptr, E_POINTER, "pVal != NULL");
        RefreshState();
        Hold hold(this);
        *pVal = m_lState;
        return S_OK;
    });
}

HRESULT CFerrick::get_StateText(BSTR* pVal) {
    return Guarded(Tavrick::IMonoModuleInstrument::iid, [&] {
        DBC_CHECK_TEXT(pVal != nullptr, E_POINTER, "pVal != NULL");
        RefreshState();
        // Copy gives the caller a BSTR of its own to free. As long as no SetState has stored a
        // text, the result is null with S_OK.
        Hold hold(this);
        *pVal = m_strStateDesc.Copy();
        return S_OK;
    });
}

// ---- persistence ------------------------------------------------------------------

HRESULT CFerrick::LoadData(IStream*) {
    // Nothing is read from the stream; the call merely waits until it can take the object lock,
    // then lets it go.
    Hold hold(this);
    hold.Unlock();
    return S_OK;
}

HRESULT CFerrick::SaveData(IStream*, BOOL) {
    Hold hold(this);
    hold.Unlock();
    return S_OK;
}

}  // namespace Ferrick
