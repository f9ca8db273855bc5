#include "tools/config_utility/lindrel_events.h"

#include <QMetaObject>

#include "remote/settings/settings_interfaces.h"

namespace quor::config_utility {

HRESULT LindrelEvents::QueryInterface(REFIID riid, void** object) {
    if (riid == LINDRELLib::_ILindrelObjectEvents::iid) return ComObject::QueryInterface(IDispatch::iid, object);
    return ComObject::QueryInterface(riid, object);
}

HRESULT LindrelEvents::Invoke(DISPID dispid, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) {
    if (dispid != LINDRELLib::DISPID_ConfigChanged) return DISP_E_MEMBERNOTFOUND;
    QObject* receiver = receiver_.data();
    if (receiver) {
        QPointer<QObject> guard(receiver);
        auto handler = config_changed_;
        QMetaObject::invokeMethod(
            receiver, [guard, handler] { if (guard) handler(); }, Qt::QueuedConnection);
    }
    return S_OK;
}

}  // namespace quor::config_utility
