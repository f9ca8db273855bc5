#pragma once
// CKvMain: the executive's main object (KvMain). The platform creates it,
// initialises the subsystem with its platform object, starts and stops
// message control and uninitialises it again (IKvTelemand). While message
// control runs with the COM communication type, client programs reach the
// executive through the object's second face, the SCPI access IGorsatt, and
// receive its RequestService and ReturnToLocal events. They are served one
// at a time: the first to use the access is in charge until it clears the
// device or ends, and what it left goes with it.
//
// One object lives per process at a time (its class object hands out the
// live one). The object is free-threaded; every method holds the object
// lock for its whole run. The event thread fires the events without that
// lock (the connection point keeps its own), so that stopping message
// control never waits on a sink that waits for the object.
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

#include "platform/com/call_context.h"
#include "platform/com/connection_point.h"
#include "platform/com/object.h"
#include "platform/win/recursive_section.h"
#include "platform/win/sync.h"
#include "remote/executive/telemand_interfaces.h"
#include "remote/monitor/wendril_interfaces.h"

struct IEventManager;

namespace quor::remote {

class CKvResProvider;
class CKv4882MsgExch;
class CKvCommActiveX;
class KvMainFactory;

class CKvMain : public quor::com::ComObject<CKvMain, MorvaneLib::IKvTelemand, ISupportErrorInfo,
                                            MorvaneLib::IGorsatt,
                                            quor::com::ConnectionPoints<MorvaneLib::_IGorsattEvents>> {
public:
    static constexpr CLSID clsid = MorvaneLib::CLSID_KvMain;

    CKvMain();
    ~CKvMain() override;

    HRESULT FinalConstruct();
    void FinalRelease();
    // IGorsatt is answered only while the communication type is COM.
    HRESULT QueryInterface(REFIID riid, void** object) override;
    using ComObject::QueryInterface;

    // IKvTelemand
    HRESULT get_SubsystemState(VARIANT_BOOL* pVal) override;
    HRESULT get_ConfigObject(IUnknown** pVal) override;
    HRESULT InitializeSubsystem(IUnknown* pVESK) override;
    HRESULT UpdateConfig() override;
    HRESULT StartMessageControl() override;
    HRESULT StopMessageControl() override;
    HRESULT get_MessageControlState(VARIANT_BOOL* pVal) override;
    HRESULT get_RemoteServers(MorvaneLib::IKvServers** pVal) override;
    HRESULT get_MonitorObject(IUnknown** pVal) override;
    HRESULT UninitializeSubsystem() override;

    // IGorsatt
    HRESULT DeviceClear() override;
    HRESULT Initialize(LONG lTimeout) override;
    HRESULT WriteBinary(SAFEARRAY* pData) override;
    HRESULT get_ReadBinary(SAFEARRAY** ppVal) override;
    HRESULT get_StatusByte(BYTE* pVal) override;
    HRESULT get_RemoteState(VARIANT_BOOL* pVal) override;
    HRESULT put_RemoteState(VARIANT_BOOL newVal) override;
    HRESULT get_LockoutState(VARIANT_BOOL* pVal) override;
    HRESULT put_LockoutState(VARIANT_BOOL newVal) override;

    // What the COM channel tells the object. SetHandle takes the lock; the
    // notifications take none.
    void SetHandle(CKvCommActiveX* pHandle);
    void TerminateCmd();
    void ClearOutputQueue();
    void ReturnToLocal();
    void ServiceRequest();

    // The class object whose live object this is.
    void ForgetOnRelease(KvMainFactory* factory);

    // Each event sink of another process is noted with the client that
    // connected it, so that the sinks of a client that ended without
    // disconnecting them go with it.
    HRESULT connection_made(const IID& point, DWORD cookie) override;
    HRESULT connection_ended(const IID& point, DWORD cookie) override;

    // Error information for `hr` (the executive's text) on `iid`; returns hr.
    static HRESULT ReportError(REFIID iid, HRESULT hr) noexcept;

private:
    HRESULT QueryGorsatt(void** object);
    void StartEventThread();
    void StopEventThread();
    static DWORD ThreadProc(void* self);
    void Fire(DISPID dispid);
    // Waits at most the time-out for the running command's end: false on
    // time-out.
    bool WaitForCommand();
    CKvCommActiveX& Channel();

    // One controller at a time: the caller is served when it is in charge,
    // or takes charge when no one is (a controller whose connection has
    // ended is cleared away first); else it is refused at once, the
    // controller in charge named, and nothing of the device changes.
    HRESULT TakeControl();
    // The device clear of the COM access: the message in progress is
    // abandoned between its units, both queues are emptied and the command
    // ends, so that the next controller is served at once.
    void ClearDevice();
    // What a controller owned goes with it, as a device clear would take
    // it; then no one is in charge. Under the lock.
    void DropController();
    // A client's process or link has ended (the call layer's word).
    void ClientEnded(const quor::com::CallerIdentity& client);

    VARIANT_BOOL m_bInitialized = VARIANT_FALSE;
    VARIANT_BOOL m_bMsgControlStarted = VARIANT_FALSE;
    VARIANT_BOOL m_bAutoStart = VARIANT_TRUE;
    std::unique_ptr<CKvResProvider> m_pResProv;
    std::unique_ptr<CKv4882MsgExch> m_pMsgExch;
    CComPtr<IUnknown> m_pConfig;
    CComPtr<IEventManager> m_pEventManager;
    CComPtr<IWendrilObject> m_pMonitor;
    CKvCommActiveX* m_pCommChannel = nullptr;
    HANDLE m_hReturnToLocalEvent = nullptr;
    HANDLE m_hRequestServiceEvent = nullptr;
    HANDLE m_hExitEvent = nullptr;
    HANDLE m_hCommandDoneEvent = nullptr;
    // Its object, set and reset with each command without a handle look-up.
    quor::win::EventSignal m_commandDone;
    HANDLE m_hEventThread = nullptr;
    LONG m_lTimeout = 10000;
    std::atomic<bool> m_bCommandInProgress{false};
    // The client whose messages the COM access serves until it ends or
    // clears the device; none before the first.
    std::optional<quor::com::CallerIdentity> m_controller;
    std::uint64_t m_clientEndedCookie = 0;
    // The sinks of clients of other processes, by cookie; under a lock of
    // its own, since the point tells of connections outside the object lock.
    std::mutex m_sinkLock;
    std::map<DWORD, quor::com::CallerIdentity> m_sinkOwners;
    bool m_bHoldsCentralLog = false;
    KvMainFactory* factory_ = nullptr;
    quor::win::RecursiveSection m_csLock;
};

// The class object of KvMain and of Gorsatt: each hands out its one live
// object, made (with FinalConstruct) when none lives.
HRESULT GetKvMainClassObject(REFCLSID clsid, REFIID riid, void** object);

}  // namespace quor::remote
