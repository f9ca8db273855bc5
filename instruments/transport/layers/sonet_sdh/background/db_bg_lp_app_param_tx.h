#pragma once
// The parameters of the low-order path background transmitter "SdhLpBGTx":
// the TUG-3, TUG-2 and TU numbers of the foreground low-order path, each 1
// at first and on defaults.
#include <cstdint>

#include "instruments/transport/layers/common/layer_app_param.h"

class DbBgLpAppParamTx : public LayerAppParam {
public:
    explicit DbBgLpAppParamTx(const DbObjectIdentifier& identifier);

    // Each validates, sets and updates.
    void SetForegroundTug3TimeslotNumber(std::uint8_t number);
    void SetForegroundTug2TimeslotNumber(std::uint8_t number);
    void SetForegroundTuTimeslotNumber(std::uint8_t number);
    // Each asks the owner for the current value first.
    std::uint8_t GetForegroundTug3TimeslotNumber();
    std::uint8_t GetForegroundTug2TimeslotNumber();
    std::uint8_t GetForegroundTuTimeslotNumber();
};
