#pragma once
// The window's sink for the settings object's events. They arrive on a
// call thread; each is posted to the window's thread and runs there, unless
// the window detached the sink meanwhile. The window detaches it on its own
// thread before it goes: a post is made only while the sink is attached,
// under the sink's lock, so no call thread touches a window that is being
// destroyed, and the check of a posted event happens on the window's thread.
#include <functional>
#include <memory>
#include <mutex>

#include <QObject>

#include "platform/com/object.h"

namespace quor::config_utility {

class LindrelEvents : public com::ComObject<LindrelEvents, com::DispInterface> {
public:
    LindrelEvents(QObject* receiver, std::function<void()> config_changed)
        : target_(std::make_shared<Target>(receiver, std::move(config_changed))) {}

    HRESULT QueryInterface(REFIID riid, void** object) override;
    HRESULT Invoke(DISPID dispid, REFIID riid, LCID locale, WORD flags, DISPPARAMS* params, VARIANT* result,
                   EXCEPINFO* exception, UINT* argument) override;

    // On the receiver's thread: once this returns, no event reaches the
    // receiver, posted before or not. A call in progress is waited for.
    void Detach();

private:
    // What a posted event needs, kept alive by the posts themselves.
    struct Target {
        Target(QObject* r, std::function<void()> h) : receiver(r), config_changed(std::move(h)) {}
        void Post(const std::shared_ptr<Target>& self);
        void Deliver();

        std::mutex lock;
        QObject* receiver;  // null once detached
        std::function<void()> config_changed;
    };
    std::shared_ptr<Target> target_;
};

}  // namespace quor::config_utility
