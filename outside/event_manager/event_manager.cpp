#include "outside/event_manager/event_manager.h"

#include <memory>
#include <mutex>
#include <vector>

#include "platform/com/bstr.h"
#include "platform/com/class_factory.h"
#include "platform/com/object.h"
#include "platform/com/registrar.h"

template <>
const quor::com::DispatchTable& quor::com::dispatch_table<IEventManager>() {
    static const DispatchTable table{method(1, "Subscribe", &IEventManager::Subscribe)};
    return table;
}

namespace quor::outside {
namespace {

struct Subscriber {
    std::u16string source;
    CComPtr<IDispatch> sink;
};

// The subscriptions of the process, oldest first.
struct Hub {
    std::mutex lock;
    std::vector<std::shared_ptr<Subscriber>> subscribers;
};
Hub& hub() {
    static Hub& h = *new Hub;  // events may still be fired while statics go
    return h;
}

// Ends its subscription when its last reference is released.
class Subscription : public com::ComObject<Subscription, IUnknown> {
public:
    void Keep(std::shared_ptr<Subscriber> subscriber) { subscriber_ = std::move(subscriber); }
    void FinalRelease() {
        std::lock_guard guard(hub().lock);
        std::erase(hub().subscribers, subscriber_);
    }

private:
    std::shared_ptr<Subscriber> subscriber_;
};

class EventManagerObject : public com::ComObject<EventManagerObject, IEventManager> {
public:
    static constexpr CLSID clsid = EventManager::clsid;

    HRESULT GetEventChannel(REFGUID, IDispatch** channel) override {
        if (!channel) return E_POINTER;
        *channel = nullptr;
        return E_NOTIMPL;
    }

    HRESULT Subscribe(BSTR source, IDispatch* sink, IUnknown** subscription) override {
        if (!subscription) return E_POINTER;
        *subscription = nullptr;
        if (!sink) return E_INVALIDARG;
        auto subscriber = std::make_shared<Subscriber>(Subscriber{std::u16string(com::bstr_view(source)), sink});
        CComPtr<Subscription> made;
        if (HRESULT hr = Subscription::CreateInstance(&made); FAILED(hr)) return hr;
        made->Keep(subscriber);
        {
            std::lock_guard guard(hub().lock);
            hub().subscribers.push_back(subscriber);
        }
        *subscription = made.Detach();
        return S_OK;
    }
};

const com::ClassRegistration kClasses[] = {{
    .clsid = EventManager::clsid,
    .description = "QUOR platform event manager",
    .prog_id = "QUOR.EventManager.1",
    .version_independent_prog_id = "QUOR.EventManager",
    .programmable = true,
    .threading_model = com::ThreadingModel::both,
    .type_library = std::nullopt,
}};

}  // namespace

HRESULT create_event_manager(IEventManager** made) {
    return EventManagerObject::CreateInstance(IEventManager::iid, reinterpret_cast<void**>(made));
}

int fire_event(std::u16string_view source, DISPID dispid) {
    std::vector<CComPtr<IDispatch>> sinks;
    {
        std::lock_guard guard(hub().lock);
        for (const auto& s : hub().subscribers)
            if (s->source == source) sinks.push_back(s->sink);
    }
    // Called without the lock: a sink may subscribe or release from its event.
    for (const auto& sink : sinks) {
        DISPPARAMS none{};
        sink->Invoke(dispid, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &none, nullptr, nullptr, nullptr);
    }
    return static_cast<int>(sinks.size());
}

}  // namespace quor::outside

extern "C" HRESULT DllGetClassObject(REFCLSID clsid, REFIID riid, void** object) {
    return quor::com::GetClassObjectOf<quor::outside::EventManagerObject>(clsid, riid, object);
}
extern "C" HRESULT DllCanUnloadNow() { return quor::com::ModuleCanUnloadNow(); }
extern "C" HRESULT DllRegisterServer() { return quor::com::register_server(quor::outside::kClasses); }
extern "C" HRESULT DllUnregisterServer() { return quor::com::unregister_server(quor::outside::kClasses); }
