#pragma once
// The window's sink for the settings object's events. They arrive on a
// call thread; each is posted to the thread of `receiver` and runs there,
// unless the receiver has gone meanwhile.
#include <functional>

#include <QObject>
#include <QPointer>

#include "platform/com/object.h"

namespace quor::config_utility {

class LindrelEvents : public com::ComObject<LindrelEvents, com::DispInterface> {
public:
    LindrelEvents(QObject* receiver, std::function<void()> config_changed)
        : receiver_(receiver), config_changed_(std::move(config_changed)) {}

    HRESULT QueryInterface(REFIID riid, void** object) override;
    HRESULT Invoke(DISPID dispid, REFIID riid, LCID locale, WORD flags, DISPPARAMS* params, VARIANT* result,
                   EXCEPINFO* exception, UINT* argument) override;

private:
    QPointer<QObject> receiver_;
    std::function<void()> config_changed_;
};

}  // namespace quor::config_utility
