#pragma once
// One kind of frame's transmitted GFP header fields for a client, over one
// DbGfpSignalOhInjection, which it owns. A put outside 0 to 255 is refused
// ("Value outside limits", for EXI "EXI too high."), then the field's own
// range and state; a written field stays the user's until the restore.
#include "instruments/transport/layers/common/layer_com.h"
#include "instruments/transport/layers/gfp_vcat/gfp/db_gfp_signal_oh_injection.h"
#include "instruments/transport/layers/gfp_vcat/gfp/gfp_channel_interfaces.h"

namespace quor::transport {

class ComGfpChannelOhInjection
    : public LayerCom<ComGfpChannelOhInjection, CLSID_ComGfpChannelOhInjection, IGfpChannelOhInjection,
                      DbGfpSignalOhInjection, LayerComKind::Owner> {
    using Field = DbGfpSignalOhInjection::Field;

public:
#define QUOR_GFP_OH_FIELD(name, refusal)                                                    \
    HRESULT get_##name(LONG* value) override { return Read(Field::name, value); }          \
    HRESULT put_##name(LONG value) override { return Write(Field::name, value, refusal); }
    QUOR_GFP_OH_FIELD(Pti, "Value outside limits")
    QUOR_GFP_OH_FIELD(Pfi, "Value outside limits")
    QUOR_GFP_OH_FIELD(Exi, "EXI too high.")
    QUOR_GFP_OH_FIELD(Upi, "Value outside limits")
    QUOR_GFP_OH_FIELD(Cid, "Value outside limits")
    QUOR_GFP_OH_FIELD(Spare, "Value outside limits")
#undef QUOR_GFP_OH_FIELD
    HRESULT RestoreToConfiguredOh() override;

private:
    HRESULT Read(Field field, LONG* value);
    HRESULT Write(Field field, LONG value, const char* refusal);
};

}  // namespace quor::transport

QUOR_LAYER_CLASS_TYPES(quor::transport::ComGfpChannelOhInjection)
