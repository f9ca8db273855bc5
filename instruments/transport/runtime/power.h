#pragma once
// The currents a resource draws from the module's rails, in mA.
#include "platform/win/wintypes.h"

class Power {
public:
    Power() = default;
    Power(DWORD rail_3v3, DWORD rail_5v, DWORD rail_plus_12v, DWORD rail_minus_12v)
        : rail3V3(rail_3v3), rail5V(rail_5v), railPlus12V(rail_plus_12v), railMinus12V(rail_minus_12v) {}
    virtual ~Power() = default;

    DWORD rail3V3 = 0;
    DWORD rail5V = 0;
    DWORD railPlus12V = 0;
    DWORD railMinus12V = 0;
};
