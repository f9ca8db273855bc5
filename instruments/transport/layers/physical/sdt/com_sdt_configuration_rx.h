#pragma once
// The service disruption settings for a client, over the application's
// DbSdtConfigurationRx, which it owns. The puts check their own range
// first; a put whose update the module does not acknowledge still
// succeeds once the wait is over. The lists are snapshots of the valid
// values.
#include "instruments/transport/layers/common/layer_com.h"
#include "instruments/transport/layers/physical/sdt/db_sdt_configuration_rx.h"
#include "instruments/transport/layers/physical/sdt/sdt_interfaces.h"

namespace quor::transport {

class ComSdtConfigurationRx : public LayerCom<ComSdtConfigurationRx, CLSID_ComSdtConfigurationRx,
                                              ISdtConfigurationRx, DbSdtConfigurationRx, LayerComKind::Owner> {
public:
    HRESULT get_ActiveDataPath(BSTR* path) override;
    HRESULT put_TestPeriod(LONG microseconds) override;
    HRESULT get_TestPeriod(LONG* microseconds) override;
    HRESULT put_NoDefectTime(LONG microseconds) override;
    HRESULT get_NoDefectTime(LONG* microseconds) override;
    HRESULT GetAvailableLayers(ISdtLayerList** layers) override;
    HRESULT get_Layer(ESdtLayer* layer) override;
    HRESULT put_Layer(ESdtLayer layer) override;
    HRESULT GetAvailableTriggers(ISdtTriggerList** triggers) override;
    HRESULT get_Trigger(ESdtTrigger* trigger) override;
    HRESULT put_Trigger(ESdtTrigger trigger) override;

private:
    template <class Out, class Read>
    HRESULT ReadValue(Out* out, Read read);
    template <class Write>
    HRESULT WriteValue(Write write);
};

}  // namespace quor::transport

QUOR_LAYER_CLASS_TYPES(quor::transport::ComSdtConfigurationRx)
