#pragma once
// The internal interface by which the watch thread has the service object
// run the flash step and the watch pass under the object's lock.
#include "platform/com/unknown.h"

struct IHaWatch : IUnknown {
    static constexpr IID iid = "{8DCF3B4A-828C-11D5-A60F-00201855887F}"_guid;
    virtual HRESULT Watch() = 0;  // 3
    virtual HRESULT Flash() = 0;  // 4

protected:
    ~IHaWatch() = default;
};
