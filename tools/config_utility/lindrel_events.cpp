/*
 * Receives the settings object's change event through IDispatch and hands it to the window by way
 * of a shared Target. Invoke calls Post, which queues Deliver on the receiver's thread.
 */
#include "tools/config_utility/lindrel_events.h"

#include <QMetaObject>

#include "remote/settings/settings_interfaces.h"

namespace quor::config_utility {

HRESULT LindrelEvents::QueryInterface(REFIID riid, void** object) {
    // Events come in through Invoke, so a request for the event interface's own id is answered
    // with the IDispatch pointer.
    if (riid == LINDRELLib::_ILindrelObjectEvents::iid) return ComObject::QueryInterface(IDispatch::iid, object);
    return ComObject::QueryInterface(riid, object);
}

HRESULT LindrelEvents::Invoke(DISPID dispid, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) {
    if (dispid != LINDRELLib::DISPID_ConfigChanged) return DISP_E_MEMBERNOTFOUND;
    target_->Post(target_);
    return S_OK;
}

void LindrelEvents::Detach() {
    std::lock_guard hold(target_->lock);
    target_->receiver = nullptr;
}

// The receiver cannot go while the lock is held: it detaches first.
void LindrelEvents::Target::Post(const std::shared_ptr<Target>& self) {
    std::lock_guard hold(lock);
    if (receiver) QMetaObject::invokeMethod(receiver, [self] { self->Deliver(); }, Qt::QueuedConnection);
}

// On the receiver's thread, where it is detached too.
void LindrelEvents::Target::Deliver() {
    std::function<void()> handler;
    {
        std::lock_guard hold(lock);
        if (!receiver) return;
        handler = config_changed;
    }
    // Called after the lock is released, so the handler may itself call Detach without deadlocking
    // on the non-recursive mutex.
    handler();
}

}  // namespace quor::config_utility
