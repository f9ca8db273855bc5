#pragma once
// The method frame of the network model, for the files that hold its
// methods: failures become error information for the class and the
// method's interface; Locked runs the body under the object lock and fires
// the event it returns once the lock is released.
#include <type_traits>

#include "hardware_access/service/keldrin.h"

namespace keldrin_frame {

// E_POINTER unless every output is given.
template <class... P>
void NeedOutputs(P*... outputs) {
    if (((outputs == nullptr) || ...)) QuorReportError::RaiseError(E_POINTER);
}

}  // namespace keldrin_frame

template <class Body>
HRESULT CKeldrin::Framed(REFIID iid, Body body) {
    try {
        body();
        return S_OK;
    } catch (const _com_error& e) {
        return ComErrorToErrorInfo(clsid, iid, e);
    } catch (...) {
        return ReportError(iid, E_UNEXPECTED);
    }
}

// The body runs under the object lock; an Announce it returns is fired
// once the lock is released.
template <class Body>
HRESULT CKeldrin::Locked(REFIID iid, Body body) {
    return Framed(iid, [&] {
        if constexpr (std::is_void_v<decltype(body())>) {
            quor::win::CriticalSectionLock hold(lock_);
            body();
        } else {
            Announce announce;
            {
                quor::win::CriticalSectionLock hold(lock_);
                announce = body();
            }
            if (announce.event != 0) FireEvent(announce.event, announce.handle);
        }
    });
}

