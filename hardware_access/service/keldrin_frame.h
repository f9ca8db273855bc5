#pragma once
// The method frame of the network model, for every file that serves its
// methods: the body's _com_error becomes the thread's error information for
// the class and the method's interface, anything else E_UNEXPECTED.
#include <type_traits>

#include "common/report_error/report_error.h"
#include "hardware_access/service/keldrin.h"
#include "platform/win/sync.h"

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

// E_POINTER when any of the outputs is null.
template <class... P>
void NeedOutputs(P*... outputs) {
    if (((outputs == nullptr) || ...)) QuorReportError::RaiseError(E_POINTER);
}
