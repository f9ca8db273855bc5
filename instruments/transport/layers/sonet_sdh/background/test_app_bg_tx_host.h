#pragma once
// The three background transmitters: each is the generic layer with no
// records, controllers or COM objects of its own, whose only database object
// is its parameters, made under "AppParam" with the application's name as
// owner. Joining, leaving, mounting and unmounting are the test
// application's.
#include "instruments/transport/layers/common/apf_layer_application.h"
#include "instruments/transport/layers/sonet_sdh/background/db_bg_hp_app_param_tx.h"
#include "instruments/transport/layers/sonet_sdh/background/db_bg_lp_app_param_tx.h"
#include "instruments/transport/layers/sonet_sdh/background/db_bg_tu3_app_param_tx.h"

template <class Parameters>
class TestAppBgTxHost : public ApfLayerApplication<ApfTestApplication> {
public:
    explicit TestAppBgTxHost(const ApfIdentifier& identifier) : ApfLayerApplication(identifier) {
        SetParamMaker(&MakeLayerAppParam<Parameters>);
    }

    // After CreateDbObjects.
    Parameters& GetParameters() const { return static_cast<Parameters&>(*GetAppParam()); }
};

using TestAppBgHpTxHost = TestAppBgTxHost<DbBgHpAppParamTx>;    // "SdhHpBGTx" (30)
using TestAppBgTu3TxHost = TestAppBgTxHost<DbBgTu3AppParamTx>;  // "SdhTu3BGTx" (76)
using TestAppBgLpTxHost = TestAppBgTxHost<DbBgLpAppParamTx>;    // "SdhLpBGTx" (79)
