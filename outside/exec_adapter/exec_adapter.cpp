/*
 * Stands between the executive and one wrapped instrument server, answering some calls from fixed
 * values and relaying the others to the wrapped object. Initialize creates that object and keeps
 * it once its own initialisation has succeeded; until then the relayed calls fail with E_POINTER.
 * A relayed call takes its own counted reference under lock_ and makes the call after letting the
 * lock go. The free functions below turn the table of rows into registrations and class factories,
 * and the dispatch table makes Power callable by number.
 */
#include "outside/exec_adapter/exec_adapter.h"

#include <string>
#include <vector>

#include "platform/com/activation.h"
#include "platform/com/ccombstr.h"
#include "platform/com/class_factory.h"
#include "platform/com/format_message.h"
#include "platform/com/safearray.h"

namespace QuorExecAdapter {

namespace {

// The length comes from the BSTR itself, so embedded null characters are kept; a null BSTR gives
// an empty text.
std::u16string Text(BSTR text) { return text ? std::u16string(text, SysStringLen(text)) : std::u16string(); }

// The first of the versions, which come as an array of texts (an array of
// anything else, or none, gives no version).
HRESULT FirstVersion(Tavrick::IMonoModuleInstrument& module, std::u16string& first) {
    SAFEARRAY* versions = nullptr;
    // The getter's parameter is a BSTR*, but what it hands back is used as a SAFEARRAY, hence the
    // cast. The array belongs to this function from here on.
    if (const HRESULT hr = module.get_DSPVersions(reinterpret_cast<BSTR*>(&versions)); FAILED(hr)) return hr;
    VARTYPE type = VT_EMPTY;
    // These start as the bounds of an empty array. One with lower bound 0 and no elements also
    // reports upper -1, so upper >= lower fails and no element is read.
    LONG lower = 0, upper = -1;
    if (versions && SafeArrayGetDim(versions) == 1 && SUCCEEDED(SafeArrayGetVartype(versions, &type)) &&
        type == VT_BSTR && SUCCEEDED(SafeArrayGetLBound(versions, 1, &lower)) &&
        SUCCEEDED(SafeArrayGetUBound(versions, 1, &upper)) && upper >= lower) {
        CComBSTR version;
        // Reads at the array's own lower bound, which need not be 0. The element arrives as a copy
        // that CComBSTR frees; if the read fails, `first` stays as it was and the result is still
        // S_OK.
        if (SUCCEEDED(SafeArrayGetElement(versions, &lower, &version.m_str))) first = Text(version);
    }
    if (versions) SafeArrayDestroy(versions);
    return S_OK;
}

}  // namespace

HRESULT CExecAdapter::Fail(REFIID iid, HRESULT code) const {
    // A code the system has no text for is reported with an empty description.
    return quor::com::set_error_info(iid, row_.source, quor::com::system_message_text(code).value_or(u""), code);
}

CComPtr<IUnknown> CExecAdapter::Wrapped() const {
    // The copy is made while the lock is held, so the caller's reference keeps the object alive
    // after the lock is gone.
    std::lock_guard hold(lock_);
    return wrapped_;
}

// Called on the caller's own reference, outside the lock: the wrapped
// object's calls may take their time. Its failures pass as it reported them.
template <class I, class Call>
HRESULT CExecAdapter::Relay(REFIID iid, Call call) {
    CComQIPtr<I> wrapped(Wrapped());
    // The query gives null both when nothing has been initialised and when the wrapped object
    // lacks interface I; either way the caller gets E_POINTER.
    if (!wrapped) return Fail(iid, E_POINTER);
    return call(*wrapped);
}

HRESULT CExecAdapter::get_Power(DOUBLE* dbm) {
    if (!dbm) return Fail(IExecAdapter::iid, E_POINTER);
    // A row without a reader answers E_NOTIMPL even before initialisation, since this test comes
    // before the one for the wrapped object.
    if (!row_.read_power) return Fail(IExecAdapter::iid, E_NOTIMPL);
    CComPtr<IUnknown> wrapped = Wrapped();
    if (!wrapped) return Fail(IExecAdapter::iid, E_POINTER);
    return row_.read_power(wrapped, dbm);
}

HRESULT CExecAdapter::get_CommandTreeFile(BSTR* file) {
    // The out value is cleared before failing, so the caller is not left with an old pointer; a
    // null `file` is accepted here.
    if (file) *file = nullptr;
    return Fail(DrummelLib::IKvRemoteServer::iid, E_NOTIMPL);
}

HRESULT CExecAdapter::get_Identification(BSTR* identification) {
    if (!identification) return Fail(DrummelLib::IKvRemoteServer::iid, E_POINTER);
    *identification = nullptr;
    return Relay<Tavrick::IMonoModuleInstrument>(DrummelLib::IKvRemoteServer::iid, [&](auto& module) {
        CComBSTR identifier, serial;
        std::u16string version;
        // Both getters run while the list is built, before the loop looks at either result. If
        // both fail, the identifier's failure is the one returned.
        for (HRESULT hr : {module.get_Identifier(&identifier), module.get_SerialNumber(&serial)})
            if (FAILED(hr)) return hr;
        if (const HRESULT hr = FirstVersion(module, version); FAILED(hr)) return hr;
        // Four fields joined by commas: identifier "Wq31", serial number "OLT-0001" and version
        // "1.0" give "...,Wq31,OLT-0001,1.0". An empty field keeps its comma, so the later ones
        // stay in position.
        const std::u16string text =
            u"Quor Engineering Inc.," + Text(identifier) + u"," + Text(serial) + u"," + version;
        *identification = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
        return *identification ? S_OK : E_OUTOFMEMORY;
    });
}

HRESULT CExecAdapter::get_Options(BSTR* options) {
    if (!options) return Fail(DrummelLib::IKvRemoteServer::iid, E_POINTER);
    *options = SysAllocString(u"NO OPTIONS");
    return *options ? S_OK : E_OUTOFMEMORY;
}

HRESULT CExecAdapter::SelfTest(BSTR* result) {
    if (result) *result = nullptr;
    return Fail(DrummelLib::IKvRemoteServer::iid, E_NOTIMPL);
}

// The instrument's default configuration, and its answer.
HRESULT CExecAdapter::Reset() {
    // The same instrument call as RestoreDefaultConfig, but an uninitialised adapter reports the
    // failure as the remote-server interface's.
    return Relay<Tavrick::IInstrument>(DrummelLib::IKvRemoteServer::iid,
                                       [](auto& instrument) { return instrument.RestoreDefaultConfig(); });
}

HRESULT CExecAdapter::PopPendingError(BSTR* message, LONG* code) {
    // Both outs are required, though the answer is fixed: code 0 and a null message, meaning that
    // no error is pending.
    if (!message || !code) return Fail(DrummelLib::IKvRemoteServer::iid, E_POINTER);
    *message = nullptr;
    *code = 0;
    return S_OK;
}

HRESULT CExecAdapter::get_State(LONG* state) {
    if (!state) return Fail(Tavrick::IInstrument::iid, E_POINTER);
    return Relay<Tavrick::IInstrument>(Tavrick::IInstrument::iid,
                                       [state](auto& instrument) { return instrument.get_State(state); });
}

HRESULT CExecAdapter::get_StateText(BSTR* text) {
    if (!text) return Fail(Tavrick::IInstrument::iid, E_POINTER);
    *text = nullptr;
    return Relay<Tavrick::IInstrument>(Tavrick::IInstrument::iid,
                                       [text](auto& instrument) { return instrument.get_StateText(text); });
}

HRESULT CExecAdapter::RestoreDefaultConfig() {
    return Relay<Tavrick::IInstrument>(Tavrick::IInstrument::iid,
                                       [](auto& instrument) { return instrument.RestoreDefaultConfig(); });
}

// The first initialisation creates the wrapped object, which is kept once
// its own initialisation succeeded; a later one is the wrapped object's.
HRESULT CExecAdapter::Initialize(SHORT card, SHORT link, SHORT unit, SHORT slot, BSTR text, BSTR options) {
    const IID& iid = Tavrick::IInitializeInstrumentLocation::iid;
    // Held through creation and the wrapped object's own initialisation, so two callers cannot
    // create two objects. It is separate from lock_, which other calls can still take meanwhile;
    // lock_ is taken inside this one, and the reverse order could deadlock.
    std::lock_guard one(initializing_);
    CComQIPtr<Tavrick::IInitializeInstrumentLocation> location(Wrapped());
    if (!location) {
        CLSID wrapped_class{};
        if (const HRESULT hr = CLSIDFromProgID(row_.wrapped, &wrapped_class); FAILED(hr)) return Fail(iid, hr);
        const HRESULT made = CoCreateInstance(wrapped_class, nullptr, CLSCTX_INPROC_SERVER, iid,
                                              reinterpret_cast<void**>(&location));
        if (FAILED(made)) return made;
    }
    // SysStringLen is 0 for null as well as for an empty text, so both get the row's default
    // options; u"REAL" goes through unchanged.
    CComBSTR words(SysStringLen(options) != 0 ? options : nullptr);
    if (!words) words = row_.default_options;
    const HRESULT initialized = location->Initialize(card, link, unit, slot, text, words);
    if (SUCCEEDED(initialized)) {
        std::lock_guard hold(lock_);
        // After a failure `location` is simply released and the next call creates a fresh object.
        // On a repeated initialisation wrapped_ is already set and stays.
        if (!wrapped_) wrapped_ = location;
    }
    return initialized;
}

// ---- the rows' classes ------------------------------------------------------

std::span<const quor::com::ClassRegistration> Classes() {
    // Built once, on first use, and kept for good, because the returned span points into it.
    static const std::vector<quor::com::ClassRegistration> classes = [] {
        std::vector<quor::com::ClassRegistration> made;
        for (const AdapterRow& row : Rows()) made.push_back(row.registration);
        return made;
    }();
    return classes;
}

HRESULT GetAdapterClassObject(REFCLSID clsid, REFIID riid, void** object) {
    if (!object) return E_POINTER;
    *object = nullptr;
    const std::span<const AdapterRow> rows = Rows();
    // One factory per row, at the row's own index. They are made together on the first request and
    // shared by later ones.
    static const std::vector<CComPtr<IClassFactory>> factories = [rows] {
        std::vector<CComPtr<IClassFactory>> made(rows.size());
        for (std::size_t i = 0; i < rows.size(); ++i) {
            // Taken as a pointer into the table, since the factory's function and the adapters it
            // creates refer to the row long after this loop has ended.
            const AdapterRow* row = &rows[i];
            quor::com::StartedClassFactory::Create(
                S_OK,
                [row](REFIID asked, void** out) { return CExecAdapter::CreateInstance(asked, out, *row); },
                &made[i].p);
        }
        return made;
    }();
    // A null entry means that the row's factory could not be created, which is reported as
    // E_OUTOFMEMORY; a class in no row falls through to the end.
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (rows[i].registration.clsid == clsid)
            return factories[i] ? factories[i]->QueryInterface(riid, object) : E_OUTOFMEMORY;
    return CLASS_E_CLASSNOTAVAILABLE;
}

}  // namespace QuorExecAdapter

// Ties DISPID_Power to the getter, so a property-get Invoke with that number ends in get_Power.
template <>
const quor::com::DispatchTable& quor::com::dispatch_table<QuorExecAdapter::IExecAdapter>() {
    static const DispatchTable table{
        prop_get(QuorExecAdapter::DISPID_Power, "Power", &QuorExecAdapter::IExecAdapter::get_Power)};
    return table;
}
