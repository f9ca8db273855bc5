#pragma once
// The identity of one hardware block: its type, its instance among blocks of
// that type, and a number unique in the process. Identifiers are start-up
// constants in series: the first of a series carries the series' start
// number and each following one takes the next number of one counter.
#include "platform/win/wintypes.h"

class HalInstanceId {
public:
    struct SeriesStart {
        DWORD number;
    };

    // The first identifier of a series: sets the counter to `start`.
    HalInstanceId(DWORD type, DWORD instance, SeriesStart start);
    // The next identifier of the current series.
    HalInstanceId(DWORD type, DWORD instance);
    virtual ~HalInstanceId() = default;

    DWORD GetType() const { return type_; }
    DWORD GetInstance() const { return instance_; }
    DWORD GetUniqueId() const { return unique_; }

private:
    DWORD type_;
    DWORD instance_;
    DWORD unique_;
};

// The block that holds a board's manufacturing information (type 51,
// instance 0, of the series that starts at 1001).
const HalInstanceId& ManInfoInstanceId();
