#pragma once
// WendrilObjet, the traffic monitor: the hub between the executive, which
// feeds it through IWendrilObject, and any number of viewers connected to
// its _IKvMonitoringEvents or watching its ends in this process
// (IWendrilMessageEnds). Its state is guarded by the hub's object lock,
// held for the whole of every method, which keeps its records in order;
// each viewer's events are fired by a thread of its own (monitor_hub.h).
#include <array>
#include <memory>

#include "platform/com/ccombstr.h"
#include "platform/com/connection_point.h"
#include "platform/com/object.h"
#include "remote/monitor/monitor_hub.h"
#include "remote/monitor/wendril_interfaces.h"

namespace quor::remote {

// The response bytes shown for one message.
inline constexpr std::size_t kResponseBufferBytes = 200;

inline constexpr char16_t kMonitorDisplayName[] = u"Quor.Zoltrane:QUOR.Morvane.KvMain:Monitor";
inline constexpr char16_t kMonitorTitle[] = u"Telemand Monitor";

class WendrilObjet : public quor::com::ComObject<WendrilObjet, IWendrilObject, ISupportErrorInfo,
                                                 IConnectionPointContainer, IHestrinMonitor, IKvMonitoring,
                                                 IWendrilObjectAdmin, IWendrilMessageEnds> {
public:
    static constexpr CLSID clsid = CLSID_WendrilObjet;

    WendrilObjet();
    HRESULT FinalConstruct();
    void FinalRelease();

    // Error information is given for IWendrilObject only.
    HRESULT InterfaceSupportsErrorInfo(REFIID riid) override;

    // IWendrilObject
    HRESULT Initialize(BSTR* classId) override;
    HRESULT RemoteState(VARIANT_BOOL bState) override;
    HRESULT LockoutState(VARIANT_BOOL bState) override;
    HRESULT NewMessage() override;
    HRESULT MessageUnit(VARIANT bMsg) override;
    HRESULT MessageUnitResponse(VARIANT bMsgResponse) override;
    HRESULT MessageResult(BSTR* bResult) override;
    HRESULT ConfigDescription(BSTR* bDescription) override;
    HRESULT DeviceTrigger() override;
    HRESULT StatusBytes(BYTE IEEE488_Stb, BYTE IEEE488_Sre) override;
    HRESULT EventStatus(BYTE IEEE488_Esr, BYTE IEEE488_Ese) override;
    HRESULT Clear() override;
    HRESULT put_ActivateMonitoring(LONG newVal) override;
    HRESULT get_IsClientPresent(LONG* pVal) override;

    // IConnectionPointContainer
    HRESULT EnumConnectionPoints(IEnumConnectionPoints** points) override;
    HRESULT FindConnectionPoint(REFIID riid, IConnectionPoint** point) override;

    // IHestrinMonitor
    HRESULT get_ViewerClassId(BSTR* class_id) override;
    HRESULT get_ViewerRunning(VARIANT_BOOL* running) override;
    HRESULT get_Autostart(VARIANT_BOOL* autostart) override;
    HRESULT get_DisplayName(BSTR* name) override;
    HRESULT get_Title(BSTR* title) override;

    // IKvMonitoring
    HRESULT get_Remote(VARIANT_BOOL* pVal) override;
    HRESULT get_Lockout(VARIANT_BOOL* pVal) override;
    HRESULT get_Description(BSTR* pVal) override;
    HRESULT GetStatusBytes(BYTE* IEEE488_Stb, BYTE* IEEE488_Sre) override;
    HRESULT GetEventStatus(BYTE* IEEE488_Esr, BYTE* IEEE488_Ese) override;

    // IWendrilObjectAdmin
    HRESULT get_AutostartMonitoring(VARIANT_BOOL* pVal) override;
    HRESULT put_AutostartMonitoring(VARIANT_BOOL newVal) override;
    HRESULT DisplayMonitor() override;

    // IWendrilMessageEnds
    HRESULT WatchEnds(ULONGLONG* ends) override;
    HRESULT UnwatchEnds() override;
    HRESULT WaitForEnds(ULONGLONG count, DWORD boundMs, ULONGLONG* ends) override;

private:
    using Hold = std::lock_guard<std::recursive_mutex>;
    Hold HoldQueue() { return Hold(hub_->Lock()); }
    // Queues while a viewer is connected; the caller holds the object lock.
    void QueueForViewers(std::vector<MonitorRecord> records);
    // A string copy, or E_OUTOFMEMORY.
    static HRESULT Copy(const CComBSTR& from, CComBSTR& to);
    static HRESULT Copy(BSTR* from, CComBSTR& to);

    std::shared_ptr<MonitorHub> hub_;
    VARIANT_BOOL remote_ = 0;
    VARIANT_BOOL lockout_ = 0;
    BYTE esr_ = 0, ese_ = 0, stb_ = 0, sre_ = 0;
    CComBSTR description_{u""};
    CComBSTR viewer_class_id_;
    VARIANT_BOOL autostart_ = 0;
    std::array<BYTE, kResponseBufferBytes> response_{};
    std::size_t response_count_ = 0;
};

}  // namespace quor::remote
