/*
 * Creates the module controller and the analysis component, listens to their events and turns
 * these into state changes and notifications of the owning instrument. The handlers change the
 * state under the owner's lock and post what clients should hear to a queue. The queue is
 * delivered when the outermost Told of a thread closes, by one thread at a time and with neither
 * the queue lock nor the notification lock held. A state change is at first just marked; it is
 * posted when FireStateChanged runs. CreateComponents has to come before anything that uses the
 * components or their sub-interfaces.
 */
#include "instruments/pmd/DirectAccess.h"

#include "ErrorHandling/Common/central_log.h"
#include "ErrorHandling/Common/contract.h"
#include "instruments/pmd/InstrumentBase.h"
#include "instruments/pmd/helpers/auto_lock.h"
#include "instruments/pmd/method_frame.h"
#include "instruments/pmd/quellis_resources.h"
#include "outside/tavrick/instrument.h"
#include "platform/com/activation.h"
#include "platform/com/bstr.h"
#include "platform/com/guid_text.h"
#include "platform/com/safearray.h"

namespace Quellis {
namespace {

// Indexed by the module state, so the order of the entries is fixed and their number must match
// the limit of 7 in CheckState. State 3, for instance, gives QUELLIS_E_BUSY, and 2 lets the call
// through.
constexpr HRESULT kStateRefusals[] = {
    QUELLIS_E_NOT_INITIALIZED,  // Uninitialized
    QUELLIS_E_INITIALIZING,     // InitializeInProgress
    S_OK,                       // Ready
    QUELLIS_E_BUSY,             // Busy
    QUELLIS_E_DISCONNECTED,     // Disconnected
    QUELLIS_E_DEFECTIVE,        // Defective
    QUELLIS_E_NOT_INITIALIZED,  // Unconfigured
};

using ControllerRoute = ControlerKx47::CEventSink::Route;
// Leads each event number of the controller to the handler that the sink calls on its catcher.
constexpr ControllerRoute kControllerRoutes[] = {
    {ModuleKx47::DISPID_InitCompleted, &ControlerKx47::CEventsCatcher::OnInitCompleted},
    {ModuleKx47::DISPID_AcquisitionCompleted, &ControlerKx47::CEventsCatcher::OnAcquisitionCompleted},
    {ModuleKx47::DISPID_SettingCompleted, &ControlerKx47::CEventsCatcher::OnSettingCompleted},
};
using AnalysisRoute = AnalysisKx47::CEventSink::Route;
constexpr AnalysisRoute kAnalysisRoutes[] = {
    {PellmarLib::DISPID_AnalysisCompleted, &AnalysisKx47::CEventsCatcher::OnAnalysisCompleted},
};

// A sub-interface of `component`: one it lacks stays empty.
template <class I>
void Query(IUnknown* component, CComPtr<I>& held) {
    // Emptied first, so that no sub-interface of an earlier component is left when the new one
    // lacks it.
    held.Release();
    const HRESULT asked = component->QueryInterface(I::iid, reinterpret_cast<void**>(&held));
    if (asked != E_NOINTERFACE) DBC_CHECK_HRESULT(asked);
}

// A component of `clsid`, replacing the one held.
template <class I>
void Create(REFCLSID clsid, CComPtr<I>& held) {
    // The old component goes before the new one is made, so a failed creation leaves nothing held.
    held.Release();
    DBC_CHECK_HRESULT(CoCreateInstance(clsid, nullptr, CLSCTX_ALL, I::iid, reinterpret_cast<void**>(&held)));
}

}  // namespace

CDirectAccess::CDirectAccess(CInstrumentBase& owner) : m_owner(owner) {
    // A use is taken whether or not the log opens; the server works on without it.
    try {
        QuorError::CentralLog().Take(&QuorError::OpenCentralizedEventLog);
        // Set after Take has returned, so that the destructor gives back a use only if one was
        // taken.
        m_bLogUse = true;
    } catch (...) {
        m_bLogUse = false;
    }
}

CDirectAccess::~CDirectAccess() {
    if (m_ControlerSink) {
        // The sinks are disconnected while the components are still held, because Disconnect needs
        // them. Clearing the catcher then keeps a sink that outlives this object from calling into
        // it.
        m_ControlerSink->Disconnect(m_pIModuleController);
        m_ControlerSink->SetCatcher(nullptr);
    }
    if (m_AnalysisSink) {
        m_AnalysisSink->Disconnect(m_pIAnalysis);
        m_AnalysisSink->SetCatcher(nullptr);
    }
    m_pIModuleController.Release();
    m_pIModuleProcess.Release();
    m_pIModuleParam.Release();
    m_pIModuleResult.Release();
    m_pIModuleEngineering.Release();
    m_pIAnalysis.Release();
    m_pIAnalysisData.Release();
    m_pIAnalysisResult.Release();
    m_pIQualifProcess.Release();
    m_pIQualifParam.Release();
    m_pIQualifResult.Release();
    m_pIInspection.Release();
    if (m_bLogUse) QuorError::CentralLog().GiveBack();
}

HRESULT CDirectAccess::CheckState() const noexcept {
    const LONG state = m_info.m_lState;
    // A state outside 0 to 6, such as -1 or 7, is refused like an uninitialised module and does
    // not reach the table.
    return state >= 0 && state < 7 ? kStateRefusals[state] : QUELLIS_E_NOT_INITIALIZED;
}

void CDirectAccess::SetModuleState(LONG state) {
    // The handlers call this with the lock already held, so the lock must allow the same thread to
    // enter twice. Nothing is told here: the flag waits for FireStateChanged.
    SelvarTools::CAutoLock<CInstrumentBase> lock(&m_owner);
    m_info.m_lState = state;
    m_info.m_bStateChanged = true;
}

// The state and its flag are read and cleared together under the object
// lock; the change takes its place among the notifications.
void CDirectAccess::FireStateChanged() {
    // Declared before the lock, so it is destroyed after it: the delivery that may follow runs
    // once this function has let go of the object lock.
    Told told(*this);
    SelvarTools::CAutoLock<CInstrumentBase> lock(&m_owner);
    // Two changes before one call give a single notification with the later state, and a further
    // call finds the flag cleared and posts nothing.
    if (!m_info.m_bStateChanged) return;
    m_info.m_bStateChanged = false;
    // Event 0 marks a state change; other values are the event numbers of completions.
    Post({0, m_info.m_lState});
}

void CDirectAccess::FireCompletion(DISPID dispid, LONG result) {
    Told told(*this);
    Post({dispid, result});
}

CDirectAccess::Told::Told(CDirectAccess& da) : m_da(da) {
    m_da.m_notifyLock.lock();
    ++m_da.m_toldDepth;
}

CDirectAccess::Told::~Told() {
    // The depth is read while the lock is still held. In OnInitCompleted it goes from 1 to 2 and
    // back for each of the two nested calls and reaches 0 at the end, so both notifications are
    // delivered together and no other thread posts through a Told in between.
    const bool outermost = --m_da.m_toldDepth == 0;
    m_da.m_notifyLock.unlock();
    if (outermost) m_da.Deliver();
}

void CDirectAccess::Post(Notification notification) {
    // The queue has a lock of its own because Deliver reads it after the notification lock has
    // been given up.
    std::lock_guard hold(m_queueLock);
    m_queue.push_back(notification);
}

// One thread fires at a time, from the front of the queue, so the order of
// posting is the order of firing; a thread that finds another firing leaves
// its notifications to it. The instrument is held while its sinks run, so
// that a client released in its callback does not destroy it meanwhile.
void CDirectAccess::Deliver() {
    {
        std::lock_guard hold(m_queueLock);
        if (m_delivering || m_queue.empty()) return;
        m_delivering = true;
    }
    CComPtr<Tavrick::IMonoModuleInstrument> held(&m_owner);
    // The index walks on while the queue may grow: what a callback posts is appended and fired in
    // this same loop, not in a nested delivery.
    for (std::size_t next = 0;; ++next) {
        Notification notification{};
        {
            std::lock_guard hold(m_queueLock);
            // The end of the queue is found and m_delivering cleared under one hold of the lock.
            // Otherwise a thread could post in between, see a delivery running and leave a
            // notification that nobody fires.
            if (next == m_queue.size()) {
                m_queue.clear();
                m_delivering = false;
                return;
            }
            // Copied out, since the queue may grow once the lock is released.
            notification = m_queue[next];
        }
        if (notification.event != 0) {
            m_owner.FireCompletion(notification.event, notification.value);
            continue;
        }
        // The text is owned here and freed after the owner has been told.
        BSTR text = CInstrumentInfo::StateText(notification.value);
        m_owner.NotifyState(notification.value, text);
        SysFreeString(text);
    }
}

void CDirectAccess::CreateComponents(LPCOLESTR controller) {
    CLSID controllerClass{};
    DBC_CHECK_HRESULT(CLSIDFromString(controller, &controllerClass));
    Create(controllerClass, m_pIModuleController);
    Create(PellmarLib::CLSID_PmdAnalysis, m_pIAnalysis);
    // The sinks are made once and connected again to the new components when this runs another
    // time.
    if (!m_ControlerSink) {
        DBC_CHECK_HRESULT(ControlerKx47::CEventSink::CreateInstance(&m_ControlerSink.p, kControllerRoutes));
        DBC_CHECK_HRESULT(AnalysisKx47::CEventSink::CreateInstance(&m_AnalysisSink.p, kAnalysisRoutes));
    }
    // The catcher is set before the connection, so that an event arriving at once finds its
    // handler.
    m_ControlerSink->SetCatcher(this);
    DBC_CHECK_HRESULT(m_ControlerSink->Connect(m_pIModuleController));
    m_AnalysisSink->SetCatcher(this);
    DBC_CHECK_HRESULT(m_AnalysisSink->Connect(m_pIAnalysis));
    Query(m_pIModuleController, m_pIModuleProcess);
    Query(m_pIModuleController, m_pIModuleParam);
    Query(m_pIModuleController, m_pIModuleResult);
    Query(m_pIModuleController, m_pIModuleEngineering);
    Query(m_pIAnalysis, m_pIAnalysisData);
    Query(m_pIAnalysis, m_pIAnalysisResult);
    Query(m_pIAnalysis, m_pIQualifProcess);
    Query(m_pIAnalysis, m_pIQualifParam);
    Query(m_pIAnalysis, m_pIQualifResult);
}

CComPtr<RESULTSKX47Lib::IInspection> CDirectAccess::GetInspection() {
    // Created at the first request and then kept, unless PutInspection replaces it.
    if (!m_pIInspection)
        DBC_CHECK_HRESULT(CoCreateInstance(CLSID_Inspection, nullptr, CLSCTX_ALL, IID_IInspection,
                                           reinterpret_cast<void**>(&m_pIInspection)));
    return m_pIInspection;
}

// The new object is asked first, so that a refusal keeps the old one.
void CDirectAccess::PutInspection(IUnknown* inspection) {
    DBC_CHECK(inspection != nullptr, E_POINTER);
    DBC_CHECK(!IsModuleState(Tavrick::IS_BUSY), QUELLIS_E_BUSY);
    CComPtr<RESULTSKX47Lib::IInspection> kept;
    DBC_CHECK_HRESULT(inspection->QueryInterface(IID_IInspection, reinterpret_cast<void**>(&kept)));
    m_pIInspection = kept;
}

// Waits for the notification of the Initialize that started the module.
void CDirectAccess::OnInitCompleted(LONG hr) {
    Told told(*this);
    SelvarTools::CAutoLock<CInstrumentBase> lock(&m_owner);
    // If the module is not initialising, the state stays as it is and the controller's result is
    // passed on unchanged.
    HRESULT result = hr;
    if (IsModuleState(Tavrick::IS_INITIALIZING)) {
        // RunMethod turns a failed check into a result code. A failing `hr` thus skips the module
        // data, and the module becomes ready after its data has been taken, not before.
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
    // The state is posted before the completion, so a client that hears of the completion has
    // already been told of the ready or defective state.
    FireStateChanged();
    FireCompletion(DISPID_InitCompleted, result);
}

void CDirectAccess::OnAcquisitionCompleted(LONG result) { m_scan.AnalyseResult(result); }

void CDirectAccess::OnAnalysisCompleted(LONG result) { m_scan.CompleteProcess(result); }

// Only the end of an offset nulling makes the instrument ready again; the
// change is told with the next state notification.
void CDirectAccess::OnSettingCompleted(LONG result) {
    SelvarTools::CAutoLock<CInstrumentBase> lock(&m_owner);
    if (result >= 0) {
        // Each of the two steps has its own RunMethod, so a failure in one neither escapes to the
        // controller nor keeps the state below from being set.
        RunMethod([&] {
            SAFEARRAY* offsets = nullptr;
            ModuleParam()->get_Offsets(&offsets);
            Parameters()->SetModuleOffsets(offsets);
            SafeArrayDestroy(offsets);
        });
    }
    if (IsPowerMeterOn()) RunMethod([&] { ModuleProcess()->put_PowerMode(VARIANT_TRUE); });
    // Another state, such as disconnected, is not overwritten by a late event.
    if (IsModuleState(Tavrick::IS_BUSY)) SetModuleState(Tavrick::IS_READY);
    lock.Unlock();
    FireCompletion(DISPID_SettingCompleted, result);
}

// Failures to read the identification only leave it unstored.
void CDirectAccess::StoreIdentification() {
    Sondrel::IModuleController* controller = ModuleController();
    CComPtr<RESULTSKX47Lib::IModuleInformation> information = Information();
    BSTR text = nullptr;
    if (SUCCEEDED(controller->get_SerialNumber(&text)) && text) information->put_SerialNumber(text);
    SysFreeString(text);
    // Reset after the free, so that a getter that fails without writing does not leave the old
    // pointer to be freed again.
    text = nullptr;
    if (SUCCEEDED(controller->get_Identifier(&text))) information->put_Identifier(text);
    SysFreeString(text);
    text = nullptr;
    if (SUCCEEDED(controller->get_DSPVersions(&text)) && text) {
        // The controller gives one text while the information takes an array, so the text becomes
        // its single element. SafeArrayPutElement copies it, which is why both the array and the
        // text are freed here.
        SAFEARRAY* versions = SafeArrayCreateVector(VT_BSTR, 0, 1);
        LONG index = 0;
        if (versions && SUCCEEDED(SafeArrayPutElement(versions, &index, text)))
            information->put_DSPVersions(versions);
        SafeArrayDestroy(versions);
    }
    SysFreeString(text);
}

void CDirectAccess::TakeModuleData() {
    StoreIdentification();
    // Without calibration the identification is all that is taken.
    if (!m_bUseCalibration) return;
    SAFEARRAY* calibration = nullptr;
    const HRESULT read = ModuleParam()->get_CalibrationData(&calibration);
    if (FAILED(read)) {
        SafeArrayDestroy(calibration);
        DBC_CHECK_HRESULT(QUELLIS_W_NO_CALIBRATION);
    }
    // The failure is caught here so that the array can be destroyed first; the check after that
    // raises it again for the caller.
    const HRESULT handed = RunMethod([&] { DBC_CHECK_HRESULT(AnalysisData()->SetCalibrationData(&calibration)); });
    SafeArrayDestroy(calibration);
    DBC_CHECK_HRESULT(handed);
}

// The qualified name reaches the function of the namespace; without it the method would call
// itself.
HRESULT CDirectAccess::InterpretResult(LONG result) noexcept { return Quellis::InterpretResult(result); }

}  // namespace Quellis
