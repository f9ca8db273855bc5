// The executive main object: its construction, its class objects and the
// life cycle of the subsystem and of message control (IKvTelemand).
#include "remote/executive/kv_main.h"

#include "ErrorHandling/Common/central_log.h"
#include "ErrorHandling/Common/com_support.h"
#include "ErrorHandling/Common/contract.h"
#include "common/report_error/report_error.h"
#include "outside/vesk/vesk.h"
#include "platform/com/activation.h"
#include "platform/com/class_factory.h"
#include "remote/executive/kv4882_msg_exch.h"
#include "remote/executive/kv_mono_server_ex.h"
#include "remote/executive/kv_res_provider.h"
#include "remote/parser/central_log_hold.h"
#include "remote/parser/executive_messages.h"
#include "remote/settings/settings_interfaces.h"

namespace quor::remote {

using MorvaneLib::IKvTelemand;

namespace {

using Lock = std::lock_guard<quor::win::RecursiveSection>;

void Central(const char* text) { QuorError::CentralLogWrite(1, text); }

// The frame of an IKvTelemand method: its exception-record comment and the
// central text of an unexpected failure.
QuorError::ComMethod Telemand(const char* comment, const char* unexpected, LONG line) {
    // The line number is a parameter because __LINE__ written here would give this same line for
    // every method. __FILE__ can stay here, as the callers are in the same file.
    return {comment, unexpected, IKvTelemand::iid, MorvaneLib::kKvMainSource, __FILE__, line};
}

// Who reports the executive's own codes: the text of the module's message
// table, the main object's ProgID as source.
struct KvMainReporter : QuorReportError::CReportErrorImpl<KvMainReporter> {
    // CKvMain::ReportError uses this class identifier for every object, including one that the
    // Gorsatt class object made.
    static constexpr CLSID clsid = MorvaneLib::CLSID_KvMain;
};

}  // namespace

// A class object that hands out the one live object of its class and makes
// a new one (running FinalConstruct) when none lives. A failed construction
// leaves no object behind, so the next request tries again.
class KvMainFactory : public quor::com::detail::ClassFactoryBase<KvMainFactory> {
public:
    HRESULT create(REFIID riid, void** object) {
        // Held for the whole of create, construction included. Two requests at the same time
        // therefore cannot both build an object: the second waits and then finds the first one's
        // in live_.
        std::lock_guard guard(lock_);
        if (live_) {
            // The live object stays in memory while this lock is held (its
            // teardown forgets it under the lock before it is freed), but its
            // last release may have begun: then the count it answers is 1 or
            // less, the increment is lost with the object, and a new one is made.
            if (static_cast<LONG>(live_->AddRef()) > 1) {
                // With one client holding the object, the probe above raises the count from 1 to
                // 2, this call gives the new caller its own reference, 3, and the Release below
                // takes the probe's back, leaving 2.
                const HRESULT hr = live_->QueryInterface(riid, object);
                live_->Release();
                return hr;
            }
            // The object found is on its way out. Its own later call to Forget no longer matches
            // live_ and so does nothing.
            live_ = nullptr;
        }
        CComPtr<CKvMain> made;
        if (HRESULT hr = CKvMain::CreateInstance(&made); FAILED(hr)) return hr;
        // A plain pointer on purpose. A counted one would keep the object alive after its last
        // client had gone, and FinalRelease, which calls Forget, would not run.
        live_ = made;
        made->ForgetOnRelease(this);
        return made->QueryInterface(riid, object);
    }
    void Forget(CKvMain* object) {
        // The comparison below matters when create has already replaced a dying object: the old
        // one's late Forget must not clear the pointer to the new one.
        std::lock_guard guard(lock_);
        if (live_ == object) live_ = nullptr;
    }

private:
    // Guards live_. It is not recursive, so code that runs under it must not come back into create
    // or Forget on the same thread.
    std::mutex lock_;
    CKvMain* live_ = nullptr;  // not held: its last release ends it
};

namespace {

// The result of CreateInstance is not passed on. GetKvMainClassObject tests the pointer instead
// and answers E_OUTOFMEMORY when it is null.
CComPtr<KvMainFactory> MakeFactory() {
    CComPtr<KvMainFactory> made;
    quor::com::ComObject<KvMainFactory, IClassFactory>::CreateInstance(&made);
    return made;
}

}  // namespace

CKvMain::CKvMain() = default;
CKvMain::~CKvMain() = default;

// Called by create after construction has succeeded. From then on FinalRelease tells this factory
// that the object is going.
void CKvMain::ForgetOnRelease(KvMainFactory* factory) { factory_ = factory; }

// Creates the three helpers that the object needs for its whole life: settings, event manager and
// monitor. Each is mandatory, and the first one missing ends the construction. The exceptions stop
// here because they must not cross a COM boundary: a contract failure is reported with its own
// details, and anything else as E_UNEXPECTED.
HRESULT CKvMain::FinalConstruct() {
    try {
        // Taken first, since the steps below write to the central log. The flag records whether
        // there is a hold to give back in FinalRelease.
        m_bHoldsCentralLog = TakeCentralLogHold();
        Central("KvMain::FinalConstruct() Begin.");
        Central("KvMain::Creating Kv config object.");
        DBC_CHECK_HRESULT_TEXT(m_pConfig.CoCreateInstance(LINDRELLib::LindrelObject::clsid, nullptr, CLSCTX_ALL),
                               "m_pConfig.CoCreateInstance( __uuidof(LindrelObject) )");
        DBC_CHECK(m_pConfig != NULL, E_POINTER);
        Central("KvMain::Creating EventManager object.");
        CComPtr<IUnknown> hub;
        hub.CoCreateInstance(EventManager::clsid, nullptr, CLSCTX_ALL);
        // The object is first created as a plain IUnknown, and OleRun brings it to the running
        // state before its real interface is asked for. A failure at any of these steps leaves
        // m_pEventManager null, so the one check below covers them.
        if (hub && SUCCEEDED(OleRun(hub))) hub->QueryInterface(IEventManager::iid, reinterpret_cast<void**>(&m_pEventManager));
        DBC_CHECK(m_pEventManager != NULL, E_POINTER);
        Central("KvMain::Creating Kv monitor object.");
        DBC_CHECK_HRESULT_TEXT(m_pMonitor.CoCreateInstance(CLSID_WendrilObjet, nullptr, CLSCTX_ALL),
                               "m_pMonitor.CoCreateInstance( __uuidof(WendrilObjet) )");
        DBC_CHECK(m_pMonitor != NULL, E_POINTER);
        // The handler captures this without a reference, so FinalRelease has to remove it. It is
        // registered after the checks, so a construction that fails one of them leaves no handler
        // behind.
        m_clientEndedCookie =
            quor::com::AddClientEndedHandler([this](const quor::com::CallerIdentity& client) { ClientEnded(client); });
        Central("KvMain::FinalConstruct() End.");
        return S_OK;
    } catch (const QuorError::ECOMError& error) {
        return QuorError::ReportMethodError(
            {"Error in KvMain::FinalConstruct()", "", IUnknown::iid, MorvaneLib::kKvMainSource, __FILE__, __LINE__},
            error);
    } catch (...) {
        Central("UNEXPECTED in KvMain::FinalConstruct().");
        return ReportError(IKvTelemand::iid, E_UNEXPECTED);
    }
}

// Takes things down in reverse: first the handler, so that no client's end arrives during the
// teardown, then message control, the subsystem, the factory's pointer and the log hold.
void CKvMain::FinalRelease() {
    // Not under the lock: a handler under way takes it.
    if (m_clientEndedCookie != 0) quor::com::RemoveClientEndedHandler(m_clientEndedCookie);
    // Releasing a running object is outside the contract; stopping here keeps
    // its threads from outliving it.
    if (m_bMsgControlStarted) StopMessageControl();
    // UninitializeSubsystem calls StopMessageControl itself. After a successful stop above, that
    // second call finds nothing running and returns early.
    if (m_bInitialized) UninitializeSubsystem();
    if (factory_) factory_->Forget(this);
    // Given back last because the two stopping methods above still write to the central log.
    if (m_bHoldsCentralLog) GiveBackCentralLogHold();
}

HRESULT CKvMain::ReportError(REFIID iid, HRESULT hr) noexcept { return KvMainReporter::ReportError(iid, hr); }

HRESULT CKvMain::QueryInterface(REFIID riid, void** object) {
    // The choice rests on the interface asked for, not on the class identifier under which the
    // object was created. Other interfaces go the usual way through ComObject.
    if (riid == MorvaneLib::IGorsatt::iid) return QueryGorsatt(object);
    return ComObject::QueryInterface(riid, object);
}

HRESULT CKvMain::get_SubsystemState(VARIANT_BOOL* pVal) {
    // The section is recursive and has to be: InitializeSubsystem and UninitializeSubsystem call
    // StartMessageControl and StopMessageControl while holding it, and those lock it again.
    Lock lock(m_csLock);
    return RunComMethod(Telemand("Error getting KV subsystem state.", "UNEXPECTED in KvMain::get_SubsystemState().",
                                 __LINE__),
                        [&] {
                            DBC_CHECK(pVal != NULL, E_POINTER);
                            *pVal = m_bInitialized;
                        });
}

HRESULT CKvMain::get_MessageControlState(VARIANT_BOOL* pVal) {
    Lock lock(m_csLock);
    return RunComMethod(Telemand("COM Exception in get_MessageControlState().",
                                 "UNEXPECTED in KvMain::get_MessageControlState().", __LINE__),
                        [&] {
                            DBC_CHECK(pVal != NULL, E_POINTER);
                            *pVal = m_bMsgControlStarted;
                        });
}

HRESULT CKvMain::get_ConfigObject(IUnknown** pVal) {
    Lock lock(m_csLock);
    return RunComMethod(Telemand("COM Exception in KvMain::get_ConfigObject().",
                                 "UNEXPECTED in KvMain::get_ConfigObject().", __LINE__),
                        [&] {
                            Central("KvMain::get_ConfigObject()");
                            DBC_CHECK(pVal != NULL, E_POINTER);
                            *pVal = m_pConfig;
                            // The assignment above copies the bare pointer. COM's rule for out
                            // parameters makes the caller release what it gets, so a reference is
                            // added for it here.
                            if (*pVal) (*pVal)->AddRef();
                            DBC_CHECK(*pVal != NULL, E_NOINTERFACE);
                        });
}

HRESULT CKvMain::get_RemoteServers(MorvaneLib::IKvServers** pVal) {
    Lock lock(m_csLock);
    return RunComMethod(Telemand("COM Exception in get_RemoteServers.", "UNEXPECTED in KvMain::get_RemoteServers().",
                                 __LINE__),
                        [&] {
                            DBC_CHECK(pVal != NULL, E_INVALIDARG);
                            *pVal = nullptr;
                            // The provider is created by InitializeSubsystem and destroyed by
                            // UninitializeSubsystem. Before the one or after the other there is no
                            // server list, and the out pointer is already null when this check
                            // fails.
                            DBC_CHECK(m_pResProv != NULL, E_POINTER);
                            *pVal = m_pResProv->GetServers();  // with a reference
                            DBC_CHECK(*pVal != NULL, E_NOINTERFACE);
                        });
}

HRESULT CKvMain::get_MonitorObject(IUnknown** pVal) {
    Lock lock(m_csLock);
    return RunComMethod(Telemand("COM Exception in get_MonitorObject.", "UNEXPECTED in KvMain::get_MonitorObject().",
                                 __LINE__),
                        [&] {
                            DBC_CHECK(pVal != NULL, E_INVALIDARG);
                            *pVal = nullptr;
                            CComPtr<IUnknown> pUnkMonitor;
                            // Asks for IUnknown explicitly because COM guarantees one and the same
                            // pointer for that interface, so a client can compare object
                            // identities. Detach below passes the reference to the caller.
                            if (m_pMonitor) m_pMonitor->QueryInterface(IUnknown::iid, reinterpret_cast<void**>(&pUnkMonitor));
                            DBC_CHECK(pUnkMonitor != NULL, E_NOINTERFACE);
                            *pVal = pUnkMonitor.Detach();
                        });
}

// Builds the subsystem in the order of its needs: settings, provider, monitor, the provider's own
// start, then message control. The lock is held throughout, so other methods that take it see the
// subsystem before or after the whole run, not halfway.
HRESULT CKvMain::InitializeSubsystem(IUnknown* pVESK) {
    Lock lock(m_csLock);
    return RunComMethod(
        Telemand("Error in KV subsystem initialization.", "UNEXPECTED in KV subsystem initialization.", __LINE__),
        [&]() -> HRESULT {
            Central("KvMain::InitializeSubsystem() Begin.");
            DBC_PRECONDITION(pVESK != NULL, "pVESK pointer must be non null.", E_POINTER);
            DBC_PRECONDITION(m_bInitialized == VARIANT_FALSE, "CKvMain cannot be initialized twice.", E_UNEXPECTED);
            CComQIPtr<LINDRELLib::IKvSubsystemConfig> pSsConfig(m_pConfig);
            DBC_CHECK(pSsConfig != NULL, E_NOINTERFACE);
            Central("KvMain::Loading Kv subsystem config from file.");
            // A settings file that fails to load does not stop the initialization. The run goes on
            // with the settings object as it is, and the caller learns of it from S_FALSE instead
            // of S_OK at the end.
            const HRESULT result = FAILED(pSsConfig->Load()) ? S_FALSE : S_OK;

            m_pResProv = std::make_unique<CKvResProvider>();
            DBC_CHECK(m_pResProv != NULL, E_OUTOFMEMORY);
            // The monitor and its display name are given to the provider before its Initialize
            // runs further down.
            m_pResProv->SetMonitor(m_pMonitor);
            m_pResProv->SetMonitorDisplayName(MorvaneLib::kMonitorDisplayName);

            CComQIPtr<LINDRELLib::IKvMonitoringConfig> pMonitorConfig(m_pConfig);
            DBC_CHECK(pMonitorConfig != NULL, E_NOINTERFACE);
            CComBSTR bstrMonitorClsid;
            DBC_CHECK_HRESULT_TEXT(pMonitorConfig->get_MonitorClassId(&bstrMonitorClsid),
                                   "pMonitorConfig->get_MonitorClassId( &bstrMonitorClsid )");
            // The monitor gets its class identifier from the settings. A refusal is thrown as a
            // plain exception, so the monitor's own HRESULT is not carried on to the caller.
            if (FAILED(m_pMonitor->Initialize(&bstrMonitorClsid.m_str))) throw std::runtime_error("monitor");

            CComQIPtr<LINDRELLib::IKvCommConfig> pCommCfg(m_pConfig);
            DBC_CHECK(pCommCfg != NULL, E_NOINTERFACE);
            CComBSTR description;
            // The result is not checked: a description that cannot be read does not by itself end
            // the initialization.
            pCommCfg->get_CommDescription(&description);
            if (FAILED(m_pMonitor->ConfigDescription(&description.m_str))) throw std::runtime_error("monitor");

            DBC_CHECK_HRESULT_TEXT(m_pResProv->Initialize(m_pConfig, pVESK), "m_pResProv->Initialize( m_pConfig, pVESK)");
            // Set before the call below, because StartMessageControl checks this flag and with
            // AutoStart on would otherwise fail with KV_E_SUBSYSTEM_NOT_INITIALIZED. When that
            // start fails the flag stays set, so UninitializeSubsystem has to run before a new
            // InitializeSubsystem is accepted.
            m_bInitialized = VARIANT_TRUE;
            DBC_CHECK_HRESULT_TEXT(StartMessageControl(), "StartMessageControl()");
            Central("KvMain::InitializeSubsystem() End.");
            return result;
        });
}

HRESULT CKvMain::UninitializeSubsystem() {
    Lock lock(m_csLock);
    return RunComMethod(
        Telemand("Error in KV subsystem Uninitialization.", "UNEXPECTED in KV subsystem Uninitialization.", __LINE__),
        [&] {
            Central("KvMain::UninitializeSubsystem() Begin.");
            DBC_PRECONDITION(m_bInitialized == VARIANT_TRUE, "KV subsystem must be Initialized.", E_UNEXPECTED);
            // Message control goes before the provider because the message exchange was built on a
            // bare pointer to it. Destroying the provider first would leave the parser with a
            // dangling pointer.
            DBC_CHECK_HRESULT_TEXT(StopMessageControl(), "StopMessageControl()");
            DBC_CHECK_HRESULT_TEXT(m_pResProv->UnInitialize(), "m_pResProv->UnInitialize()");
            m_pResProv.reset();
            // Cleared last. If a step above fails, the subsystem still counts as initialized, and
            // the call can be repeated.
            m_bInitialized = VARIANT_FALSE;
            Central("KvMain::UninitializeSubsystem() End.");
        });
}

// Starts the event thread and the message exchange. There are three ways to succeed: S_OK after a
// real start, S_OK without one when AutoStart is off, and S_FALSE when message control already
// runs. A caller that must know whether it runs reads get_MessageControlState.
HRESULT CKvMain::StartMessageControl() {
    Lock lock(m_csLock);
    return RunComMethod(
        Telemand("Error starting KV message exchange control.", "UNEXPECTED in KvMain::StartMessageControl().",
                 __LINE__),
        [&]() -> HRESULT {
            Central("KvMain::StartMessageControl() Begin.");
            CComQIPtr<LINDRELLib::IKvCommConfig> pCommCfg(m_pConfig);
            DBC_CHECK(pCommCfg != NULL, E_NOINTERFACE);
            // Read afresh at each start, so a changed setting counts from the next call. The
            // member also keeps the value for StopMessageControl, which picks its result by it.
            if (FAILED(pCommCfg->get_AutoStart(&m_bAutoStart))) throw std::runtime_error("settings");
            // AutoStart off also holds back an explicit call by a client, not just the one from
            // InitializeSubsystem. It is tested before the other conditions, so the answer is S_OK
            // even when the subsystem is not initialized.
            if (m_bAutoStart == VARIANT_FALSE) {
                Central("KvMain:StartMessageControl() AutoStart FALSE");
                return S_OK;
            }
            if (m_bMsgControlStarted) {
                Central("KvMain:StartMessageControl() already started.");
                return S_FALSE;
            }
            DBC_CHECK_TEXT(m_bInitialized == VARIANT_TRUE, KV_E_SUBSYSTEM_NOT_INITIALIZED, "m_bInitialized == V_TRUE");
            DBC_CHECK(m_pResProv != NULL, E_POINTER);
            // State left over from an earlier run is cleared here, before the event thread and the
            // exchange exist to use it.
            m_bCommandInProgress = false;
            m_controller.reset();
            m_lTimeout = 10000;
            m_pCommChannel = nullptr;
            // Started ahead of the exchange because the parser and the channel signal this
            // thread's events as soon as they run.
            StartEventThread();
            try {
                m_pMsgExch = std::make_unique<CKv4882MsgExch>(m_pResProv.get());
                DBC_CHECK_HRESULT_TEXT(m_pMsgExch->Initialize(this), "m_pMsgExch->Initialize(this)");
            } catch (...) {
                // What the failed start opened (the channel, the parser, the
                // event thread) is stopped before it goes.
                if (m_pMsgExch) m_pMsgExch->Uninitialize();
                // The same order as in StopMessageControl: exchange, channel pointer, event
                // thread. The exception is then thrown on, with m_bMsgControlStarted still false,
                // so a later call starts from the beginning.
                m_pMsgExch.reset();
                m_pCommChannel = nullptr;
                StopEventThread();
                throw;
            }
            // Set after everything has succeeded, since StopMessageControl takes this flag to mean
            // that there is an exchange to shut down.
            m_bMsgControlStarted = VARIANT_TRUE;
            Central("KvMain::StartMessageControl() End.");
            return S_OK;
        });
}

HRESULT CKvMain::StopMessageControl() {
    Lock lock(m_csLock);
    return RunComMethod(
        Telemand("Error stopping message exchange control.", "UNEXPECTED in KvMain::StopMessageControl().", __LINE__),
        [&]() -> HRESULT {
            Central("KvMain::StopMessageControl() Begin.");
            // Whatever the last start read of AutoStart, a running message
            // control is stopped.
            if (!m_bMsgControlStarted) {
                Central(m_bAutoStart == VARIANT_FALSE ? "KvMain:StopMessageControl() AutoStart FALSE."
                                                      : "KvMain:StopMessageControl() already stopped.");
                // With nothing running, S_OK means that AutoStart was off at the last reading, so
                // no start was expected. S_FALSE means that message control had already been
                // stopped or had not come up.
                return m_bAutoStart == VARIANT_FALSE ? S_OK : S_FALSE;
            }
            DBC_CHECK(m_pMsgExch != NULL, E_POINTER);
            // The parser and the channel signal the event thread's events up
            // to their last unit: they stop before the events close.
            m_pMsgExch->Uninitialize();
            // Destroyed after its Uninitialize and before the channel pointer is cleared and the
            // event thread ends, so nothing is left to signal that thread.
            m_pMsgExch.reset();
            m_pCommChannel = nullptr;
            StopEventThread();
            m_bMsgControlStarted = VARIANT_FALSE;
            Central("KvMain::StopMessageControl() End.");
            return S_OK;
        });
}

// Passes changed settings on to the running parts. It needs both the provider and the message
// exchange, so it is meant for the time when message control runs.
HRESULT CKvMain::UpdateConfig() {
    Lock lock(m_csLock);
    return RunComMethod(Telemand("COM Exception in UpdateConfig().", "UNEXPECTED in KvMain::UpdateConfig().", __LINE__),
                        [&] {
                            DBC_CHECK(m_pResProv != NULL, E_POINTER);
                            // The provider is updated before the exchange, which was built on it
                            // and may read the new values from there.
                            DBC_CHECK_HRESULT_TEXT(m_pResProv->UpdateConfig(), "m_pResProv->UpdateConfig()");
                            DBC_CHECK(m_pMsgExch != NULL, E_POINTER);
                            DBC_CHECK_HRESULT_TEXT(m_pMsgExch->UpdateConfig(), "m_pMsgExch->UpdateConfig()");
                        });
}

HRESULT GetKvMainClassObject(REFCLSID clsid, REFIID riid, void** object) {
    if (!object) return E_POINTER;
    *object = nullptr;
    // Each class has its own live object; the class objects go with the module.
    static const CComPtr<KvMainFactory> kvmain = MakeFactory();
    // Two factories mean two separate objects: a client of CLSID_KvMain and one of CLSID_Gorsatt
    // do not share a CKvMain, and initializing the one leaves the other uninitialized. As local
    // statics both are made at the first call, and C++ guarantees that this happens once even with
    // several threads.
    static const CComPtr<KvMainFactory> gorsatt = MakeFactory();
    if (clsid == MorvaneLib::CLSID_KvMain) return kvmain ? kvmain->QueryInterface(riid, object) : E_OUTOFMEMORY;
    if (clsid == MorvaneLib::CLSID_Gorsatt) return gorsatt ? gorsatt->QueryInterface(riid, object) : E_OUTOFMEMORY;
    // Class identifiers other than the two above are left to the CKvMonoServerEx lookup, whose
    // result goes back unchanged.
    return quor::com::GetClassObjectOf<CKvMonoServerEx>(clsid, riid, object);
}

}  // namespace quor::remote
