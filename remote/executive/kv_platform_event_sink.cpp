/*
 * Passes the platform's local event on to the message exchange that owns this sink. The platform
 * calls Invoke, which filters by event number, and OnLocal logs the event before it looks for an
 * owner.
 */
#include "remote/executive/kv_platform_event_sink.h"

#include "ErrorHandling/Common/central_log.h"
#include "outside/vesk/vesk.h"
#include "remote/executive/kv4882_msg_exch.h"

namespace quor::remote {

HRESULT CKvPlatformEventSink::QueryInterface(REFIID riid, void** object) {
    if (!object) return E_POINTER;
    *object = nullptr;
    if (riid != DIID_PlatformEvents && riid != IUnknown::iid && riid != IDispatch::iid) return E_NOINTERFACE;
    *object = static_cast<IDispatch*>(this);
    return S_OK;
}

HRESULT CKvPlatformEventSink::Invoke(DISPID dispid, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) {
    if (dispid == DISPID_PlatformLocalEvent) OnLocal();
    return S_OK;
}

void CKvPlatformEventSink::OnLocal() {
    QuorError::CentralLogWrite(1, "Morvane / Kv4882MsgExch Local event received");
    // The owner is loaded once into a local, so a detach between the test and the call cannot make
    // the pointer null.
    if (CKv4882MsgExch* owner = owner_.load()) owner->ReturnToLocal();
}

}  // namespace quor::remote
