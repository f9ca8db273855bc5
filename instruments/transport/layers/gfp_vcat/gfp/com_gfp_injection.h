#pragma once
// The GFP global injection for a client: cHEC errors by generation mode,
// the LFD alarm and the reserved PLI control frame, over the application's
// DbGfpGlobalInjection, which it owns. A generation mode other than manual
// (0) and automated (1) lists no type, sets nothing and reads 0.
#include "instruments/transport/layers/common/layer_com.h"
#include "instruments/transport/layers/gfp_vcat/gfp/db_gfp_global_injection.h"
#include "instruments/transport/layers/gfp_vcat/gfp/gfp_interfaces.h"

namespace quor::transport {

class ComGfpInjection : public LayerCom<ComGfpInjection, CLSID_ComGfpInjection, IGfpInjection, DbGfpGlobalInjection,
                                        LayerComKind::Injection> {
public:
    QUOR_LAYER_METHODS(IGfpInjection)
    HRESULT GetAvailableAlarmTypes(IAlarmTypeList** types) override;
    HRESULT GetAvailableErrorTypes(EErrorGenerationMode mode, IErrorTypeList** types) override;
    HRESULT GetErrorType(EErrorGenerationMode mode, EGfpErrorTypeTx* type) override;
    HRESULT SetErrorType(EErrorGenerationMode mode, EGfpErrorTypeTx type) override;
    HRESULT get_AlarmType(EGfpAlarmTypeTx* type) override;
    HRESULT put_AlarmType(EGfpAlarmTypeTx type) override;
    HRESULT SendReservedPli() override;
};

}  // namespace quor::transport

QUOR_LAYER_CLASS_TYPES(quor::transport::ComGfpInjection)
