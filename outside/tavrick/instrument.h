#pragma once
// The state read of the instrument contract (type library Tavrick) that every
// bound instrument object answers. Only the member the executive calls is
// declared; it is the interface's first method.
#include "platform/com/unknown.h"

namespace Tavrick {

enum EInstrumentState : LONG {
    IS_UNINITIALIZED = 0,
    IS_INITIALIZING = 1,
    IS_READY = 2,
    IS_BUSY = 3,
    IS_DISCONNECTED = 4,
    IS_DEFECTIVE = 5,
    IS_UNCONFIGURED = 6,
};

struct IInstrument : IDispatch {
    static constexpr IID iid = "{F70D073B-27BF-4047-9BAE-4D3A34A6458D}"_guid;
    virtual HRESULT get_State(LONG* state) = 0;

protected:
    ~IInstrument() = default;
};

}  // namespace Tavrick
