#pragma once
// CKvPlatformEventSink: the message-exchange control's sink for the
// platform's events. Only the local event (the return-to-local key) does
// anything: it hands the return to local to the owner, while there is one.
//
// The sink is owned by the message-exchange control and deleted with it, so
// AddRef and Release count nothing.
#include <atomic>

#include "platform/com/unknown.h"

namespace quor::remote {

class CKv4882MsgExch;

class CKvPlatformEventSink final : public IDispatch {
public:
    HRESULT QueryInterface(REFIID riid, void** object) override;
    ULONG AddRef() override { return 1; }
    ULONG Release() override { return 1; }
    HRESULT GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    // S_OK for every event; the arguments are not used.
    HRESULT Invoke(DISPID dispid, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override;

    // Null detaches the sink: a late event then does nothing.
    void SetOwner(CKv4882MsgExch* owner) { owner_ = owner; }
    void OnLocal();

private:
    std::atomic<CKv4882MsgExch*> owner_{nullptr};
};

}  // namespace quor::remote
