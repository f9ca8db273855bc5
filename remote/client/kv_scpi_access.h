#pragma once
// CKvSCPIAccess: the SCPI access object. Each object binds the running
// executive's IGorsatt through the moniker at creation (creating the
// executive when none runs) and forwards every call to it; text is
// converted between UTF-16 and the system code page. The executive's
// RequestService and ReturnToLocal events are fired again to this object's
// clients, under their own DISPIDs.
#include <atomic>
#include <memory>

#include "common/report_error/report_error.h"
#include "platform/com/coclass.h"
#include "platform/com/connection_point.h"
#include "platform/com/object.h"
#include "remote/client/gorsatt_interfaces.h"
#include "remote/executive/telemand_interfaces.h"

namespace quor::remote {

class CKvSCPIAccess;

// The sink of the executive's events, owned by its access object: its
// reference count is the owner's business, so AddRef and Release are no-ops.
class CEventHandler final : public IDispatch {
public:
    static constexpr DWORD kNotConnected = 0xFEFEFEFE;

    explicit CEventHandler(CKvSCPIAccess* owner) noexcept : owner_(owner) {}
    CEventHandler(const CEventHandler&) = delete;
    CEventHandler& operator=(const CEventHandler&) = delete;

    HRESULT Connect(IUnknown* executive);
    void Disconnect(IUnknown* executive);

    // The executive's event thread holds the handler while it calls it, so
    // the handler counts its references and goes with the last one; the
    // owner lets go of it with Detach.
    HRESULT QueryInterface(REFIID riid, void** object) override;
    ULONG AddRef() override { return ++refs_; }
    ULONG Release() override;
    // Events after this do nothing; an event in progress is waited for.
    void Detach();
    HRESULT GetTypeInfoCount(UINT* count) override;
    HRESULT GetTypeInfo(UINT index, LCID lcid, ITypeInfo** info) override;
    HRESULT GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT count, LCID lcid, DISPID* ids) override;
    HRESULT Invoke(DISPID member, REFIID riid, LCID lcid, WORD flags, DISPPARAMS* params, VARIANT* result,
                   EXCEPINFO* exception, UINT* arg_error) override;

private:
    CKvSCPIAccess* owner_;  // guarded by owner_lock_
    std::recursive_mutex owner_lock_;
    std::atomic<ULONG> refs_{1};
    std::mutex lock_;
    DWORD cookie_ = kNotConnected;
};

class CKvSCPIAccess
    : public quor::com::ComObject<CKvSCPIAccess, GorsattLib::IKvSCPIAccess, ISupportErrorInfo,
                                  quor::com::ProvideClassInfo<CKvSCPIAccess>,
                                  quor::com::ConnectionPoints<GorsattLib::_IKvSCPIAccessEvents>>,
      public QuorReportError::CReportErrorImpl<CKvSCPIAccess> {
public:
    static constexpr CLSID clsid = GorsattLib::CLSID_KvSCPIAccess;
    using coclass = quor::com::Coclass<
        quor::com::Implements<GorsattLib::IKvSCPIAccess, IMPLTYPEFLAG_FDEFAULT>,
        quor::com::Implements<GorsattLib::_IKvSCPIAccessEvents, IMPLTYPEFLAG_FDEFAULT | IMPLTYPEFLAG_FSOURCE>>;

    CKvSCPIAccess();
    ~CKvSCPIAccess() override;

    HRESULT FinalConstruct();
    void FinalRelease();
    // Only IKvSCPIAccess carries error information.
    HRESULT InterfaceSupportsErrorInfo(REFIID riid) override;

    HRESULT DeviceClear() override;
    HRESULT Initialize(LONG lTimeout) override;
    HRESULT WriteBinary(SAFEARRAY** pData) override;
    HRESULT get_Read(BSTR* pVal) override;
    HRESULT get_ReadBinary(SAFEARRAY** ppVal) override;
    HRESULT get_StatusByte(BYTE* pVal) override;
    HRESULT get_RemoteState(VARIANT_BOOL* pVal) override;
    HRESULT put_RemoteState(VARIANT_BOOL newVal) override;
    HRESULT get_LockoutState(VARIANT_BOOL* pVal) override;
    HRESULT put_LockoutState(VARIANT_BOOL newVal) override;
    HRESULT Write(BSTR data) override;

    // Fires `dispid` of _IKvSCPIAccessEvents to every connected client.
    void FireEvent(DISPID dispid);

private:
    HRESULT BindExecutive();
    // The executive's failure with its error information named after this
    // class and IKvSCPIAccess.
    HRESULT Forwarded(HRESULT hr);
    template <class Call>
    HRESULT Forward(Call call);
    // Notes a write that went through; returns hr.
    HRESULT Wrote(HRESULT hr);

    CComPtr<MorvaneLib::IGorsatt> m_pExecutive;
    // Whether a program message went through this object: its release then
    // clears the device, which ends its client's charge of the executive.
    std::atomic<bool> m_bWrote{false};
    CEventHandler* m_pEventHandler = nullptr;  // one reference, let go in FinalRelease
};

}  // namespace quor::remote
