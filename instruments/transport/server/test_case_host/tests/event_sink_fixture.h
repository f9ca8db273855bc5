#pragma once
// A client's sink of one events interface: records each call's DISPID and
// its arguments, and lets a test wait for a number of calls.
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "platform/com/bstr.h"
#include "platform/com/com_ptr.h"
#include "platform/com/connection_point.h"
#include "platform/com/object.h"

namespace host_testing {

template <class Events>
class EventSink : public quor::com::ComObject<EventSink<Events>, Events> {
public:
    struct Call {
        DISPID id;
        std::vector<VARTYPE> types;
        // Held, so that two calls' objects are told apart while both live.
        CComPtr<IDispatch> first_dispatch;
        LONG last_long = 0;
        std::u16string text;  // of a single BSTR argument
    };
    HRESULT Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*, EXCEPINFO*, UINT*) override {
        Call call{id, {}, nullptr, 0, {}};
        for (UINT i = params->cArgs; i-- > 0;) call.types.push_back(params->rgvarg[i].vt);
        if (params->cArgs == 2) {
            call.first_dispatch = params->rgvarg[1].pdispVal;
            call.last_long = params->rgvarg[0].lVal;
        }
        if (params->cArgs == 1 && params->rgvarg[0].vt == VT_BSTR)
            call.text = quor::com::bstr_view(params->rgvarg[0].bstrVal);
        {
            std::lock_guard<std::mutex> hold(mutex_);
            calls_.push_back(call);
        }
        changed_.notify_all();
        return S_OK;
    }
    std::vector<Call> WaitFor(std::size_t count) {
        std::unique_lock<std::mutex> hold(mutex_);
        changed_.wait_for(hold, std::chrono::seconds(5), [&] { return calls_.size() >= count; });
        return calls_;
    }
    std::vector<Call> Calls() {
        std::lock_guard<std::mutex> hold(mutex_);
        return calls_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Call> calls_;
};

// Advises `sink` at the point of `Events` of `object`; the cookie, or 0.
template <class Events>
DWORD Advise(IUnknown* object, IUnknown* sink) {
    CComPtr<IConnectionPointContainer> container;
    if (FAILED(object->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&container.p))))
        return 0;
    CComPtr<IConnectionPoint> point;
    if (FAILED(container->FindConnectionPoint(Events::iid, &point.p))) return 0;
    DWORD cookie = 0;
    return SUCCEEDED(point->Advise(sink, &cookie)) ? cookie : 0;
}

template <class Events>
void Unadvise(IUnknown* object, DWORD cookie) {
    CComPtr<IConnectionPointContainer> container;
    object->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&container.p));
    CComPtr<IConnectionPoint> point;
    container->FindConnectionPoint(Events::iid, &point.p);
    point->Unadvise(cookie);
}

}  // namespace host_testing
