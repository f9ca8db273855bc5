#pragma once
// A client's event sink for any dispinterface, for the tests of the
// executive and of its clients: counts each DISPID and lets a test wait for
// one, within a bound.
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>

#include "platform/com/object.h"

namespace quor::remote::testing {

// A client's event sink for any dispinterface: counts each DISPID.
class EventSink : public quor::com::ComObject<EventSink, quor::com::DispInterface> {
public:
    explicit EventSink(const IID& events) : events_(events) {}
    HRESULT QueryInterface(REFIID riid, void** object) override {
        if (riid == events_) return ComObject::QueryInterface(IDispatch::iid, object);
        return ComObject::QueryInterface(riid, object);
    }
    HRESULT Invoke(DISPID dispid, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
        std::lock_guard guard(lock_);
        ++counts_[dispid];
        changed_.notify_all();
        return S_OK;
    }
    bool WaitFor(DISPID dispid, int count = 1) {
        std::unique_lock guard(lock_);
        return changed_.wait_for(guard, std::chrono::seconds(10), [&] { return counts_[dispid] >= count; });
    }
    std::map<DISPID, int> Counts() {
        std::lock_guard guard(lock_);
        return counts_;
    }

private:
    const IID events_;
    std::mutex lock_;
    std::condition_variable changed_;
    std::map<DISPID, int> counts_;
};

}  // namespace quor::remote::testing
