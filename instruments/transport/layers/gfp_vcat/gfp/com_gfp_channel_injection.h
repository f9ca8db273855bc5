#pragma once
// One GFP channel's injection for a client: header and payload FCS errors
// by generation mode and the client management frames, over the
// application's DbGfpSignalInjection, which it owns. A generation mode
// other than manual (0) and automated (1) lists no type, sets nothing and
// reads 0.
#include "instruments/transport/layers/common/layer_com.h"
#include "instruments/transport/layers/gfp_vcat/gfp/db_gfp_signal_injection.h"
#include "instruments/transport/layers/gfp_vcat/gfp/gfp_channel_interfaces.h"

namespace quor::transport {

class ComGfpChannelInjection : public LayerCom<ComGfpChannelInjection, CLSID_ComGfpChannelInjection,
                                               IGfpChannelInjection, DbGfpSignalInjection, LayerComKind::Owner> {
public:
    QUOR_LAYER_METHODS(IGfpChannelInjection)
    // Never refused for its state: its state only tells of a conflict.
    HRESULT put_ManualErrorGenerationStatus(VARIANT_BOOL on) override;
    HRESULT get_AutomatedErrorGenerationStatus(VARIANT_BOOL* on) override;
    HRESULT put_AutomatedErrorGenerationStatus(VARIANT_BOOL on) override;
    HRESULT get_AutomatedErrorContinuousModeStatus(VARIANT_BOOL* on) override;
    HRESULT put_AutomatedErrorContinuousModeStatus(VARIANT_BOOL on) override;
    HRESULT get_AmountOfManualErrors(LONG* amount) override;
    // "Invalid amount of manual error" outside the member's bounds.
    HRESULT put_AmountOfManualErrors(LONG amount) override;
    HRESULT get_AutomatedErrorRate(DOUBLE* rate) override;
    // The member's own check: out of range "Invalid value".
    HRESULT put_AutomatedErrorRate(DOUBLE rate) override;
    HRESULT GetAvailableErrorTypes(EErrorGenerationMode mode, IErrorTypeList** types) override;
    HRESULT GetErrorType(EErrorGenerationMode mode, EGfpChannelErrorTypeTx* type) override;
    HRESULT SetErrorType(EErrorGenerationMode mode, EGfpChannelErrorTypeTx type) override;
    HRESULT put_ManagementFrameStatus(VARIANT_BOOL on) override;
    // "Value outside limits" below 0 or above 255.
    HRESULT put_ManagementFrameUserDefinedUpiValue(LONG upi) override;
    // "Management frame interval too high." above 65535, "Invalid value"
    // below 0; then the member's 10 to 1200.
    HRESULT put_ManagementFrameInterval(LONG interval) override;
};

}  // namespace quor::transport

QUOR_LAYER_CLASS_TYPES(quor::transport::ComGfpChannelInjection)
