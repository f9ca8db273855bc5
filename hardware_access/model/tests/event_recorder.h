#pragma once
// A hardware-event channel that records each event it is given: a method
// call with one VT_I4 argument, the handle.
#include <utility>
#include <vector>

#include "platform/com/object.h"

namespace fake {

struct IHardwareEvents : quor::com::DispInterface {
    static constexpr IID iid = "{0C3E2B1A-5D4F-4A6B-8C7D-9E0F1A2B3C4D}"_guid;
};

class EventRecorder : public quor::com::ComObject<EventRecorder, IHardwareEvents> {
public:
    std::vector<std::pair<DISPID, ULONG>> events;

    HRESULT Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT* result, EXCEPINFO*,
                   UINT*) override {
        if (flags != DISPATCH_METHOD || params->cArgs != 1 || params->rgvarg[0].vt != VT_I4) return E_INVALIDARG;
        events.emplace_back(id, ULONG(params->rgvarg[0].lVal));
        if (result) {
            result->vt = VT_ERROR;
            result->scode = S_OK;
        }
        return S_OK;
    }
};

}  // namespace fake
