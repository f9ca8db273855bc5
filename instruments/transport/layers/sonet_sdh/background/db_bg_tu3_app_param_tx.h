#pragma once
// The parameters of the TU-3 background transmitter "SdhTu3BGTx": the TUG-3
// of the foreground TU-3 path, 1 at first and on defaults.
#include <cstdint>

#include "instruments/transport/layers/common/layer_app_param.h"

class DbBgTu3AppParamTx : public LayerAppParam {
public:
    explicit DbBgTu3AppParamTx(const DbObjectIdentifier& identifier);

    // Validates, sets and updates.
    void SetForegroundTug3TimeslotNumber(std::uint8_t number);
    // Asks the owner for the current value first.
    std::uint8_t GetForegroundTug3TimeslotNumber();
};
