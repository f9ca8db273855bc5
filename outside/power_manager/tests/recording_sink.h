#pragma once
// A sink of one dispinterface that records each call: its DISPID, the
// arguments' types and values in declaration order, and the thread.
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/com/connection_point.h"
#include "platform/com/object.h"
#include "platform/win/thread.h"

namespace recording {

struct Call {
    DISPID id = 0;
    std::vector<VARTYPE> types;
    std::vector<LONG> values;  // each as a 32-bit integer
    DWORD thread = 0;
};

template <class Events>
class Sink : public quor::com::ComObject<Sink<Events>, Events> {
public:
    // Answered by Invoke after recording.
    HRESULT answer = S_OK;

    HRESULT Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*, EXCEPINFO*, UINT*) override {
        Call call{id, {}, {}, GetCurrentThreadId()};
        for (UINT i = params ? params->cArgs : 0; i-- > 0;) {
            const VARIANT& v = params->rgvarg[i];
            call.types.push_back(v.vt);
            call.values.push_back(v.vt == VT_I2 || v.vt == VT_BOOL ? LONG(v.iVal) : v.lVal);
        }
        std::lock_guard hold(lock_);
        calls_.push_back(std::move(call));
        changed_.notify_all();
        return answer;
    }
    std::vector<Call> Calls() {
        std::lock_guard hold(lock_);
        return calls_;
    }
    void Clear() {
        std::lock_guard hold(lock_);
        calls_.clear();
    }
    // Waits, at most `bound`, for `count` calls.
    bool WaitForCount(size_t count, std::chrono::milliseconds bound = std::chrono::seconds(10)) {
        std::unique_lock hold(lock_);
        return changed_.wait_for(hold, bound, [&] { return calls_.size() >= count; });
    }
    // Waits, at most `bound`, for a call that `wanted` accepts; that call.
    template <class Wanted>
    std::optional<Call> WaitFor(Wanted wanted, std::chrono::milliseconds bound = std::chrono::seconds(10)) {
        std::unique_lock hold(lock_);
        std::optional<Call> found;
        changed_.wait_for(hold, bound, [&] {
            for (const Call& call : calls_)
                if (wanted(call)) found = call;
            return found.has_value();
        });
        return found;
    }

private:
    std::mutex lock_;
    std::condition_variable changed_;
    std::vector<Call> calls_;
};

// Connections of sinks to the points of sources; Clear ends them all.
class Connections {
public:
    ~Connections() { Clear(); }
    HRESULT Advise(IUnknown* source, REFIID iid, IUnknown* sink) {
        CComQIPtr<IConnectionPointContainer> container(source);
        if (!container) return E_NOINTERFACE;
        CComPtr<IConnectionPoint> point;
        HRESULT hr = container->FindConnectionPoint(iid, &point);
        DWORD cookie = 0;
        if (SUCCEEDED(hr)) hr = point->Advise(sink, &cookie);
        if (SUCCEEDED(hr)) advised_.emplace_back(point, cookie);
        return hr;
    }
    void Clear() {
        for (auto& [point, cookie] : advised_) point->Unadvise(cookie);
        advised_.clear();
    }

private:
    std::vector<std::pair<CComPtr<IConnectionPoint>, DWORD>> advised_;
};

}  // namespace recording
