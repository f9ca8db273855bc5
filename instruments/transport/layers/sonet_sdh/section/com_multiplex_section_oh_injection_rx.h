#pragma once
// The multiplex section receiver's APS switching mode (0 linear, 1 ring)
// for a client, over the application's DbMsOhInjectionRx, which it owns:
// the put takes the value's low byte and sends it.
#include "instruments/transport/framework/com/com_base_configuration.h"
#include "instruments/transport/framework/com/com_record_bounds.h"
#include "instruments/transport/layers/sonet_sdh/section/db_ms_oh_injection_rx.h"
#include "instruments/transport/layers/sonet_sdh/section/section_interfaces.h"

namespace quor::transport {

class ComMultiplexSectionOhInjectionRx
    : public ComRecordBounds<ComBaseOwner<ComBaseObject<ComMultiplexSectionOhInjectionRx,
                                                        CLSID_ComMultiplexSectionOhInjectionRx,
                                                        IMultiplexSectionOhInjectionRx>>,
                             DbMsOhInjectionRx> {
public:
    HRESULT GetAvailableApsSwitchingModes(IApsSwitchingModeList** list) override;
    HRESULT get_ApsSwitchingMode(EApsSwitchingMode* mode) override;
    HRESULT put_ApsSwitchingMode(EApsSwitchingMode mode) override;
};

}  // namespace quor::transport
