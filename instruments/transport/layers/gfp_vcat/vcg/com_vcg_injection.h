#pragma once
// The transmit group's sequence indicator actions for a client, over the
// application's DbVcgInjection, which it owns.
#include "instruments/transport/layers/gfp_vcat/vcg/db_vcg_injection.h"
#include "instruments/transport/layers/gfp_vcat/vcg/vcg_group_com.h"

namespace quor::transport {

class ComVcgInjection
    : public ComVcgGroupInjection<ComVcgInjection, CLSID_ComVcgInjection, IVcgInjection, DbVcgInjection> {
public:
    QUOR_LAYER_METHODS(IVcgInjection)
    HRESULT RenumberSequenceIndicator() override { return Act(&DbVcgInjection::RenumberSequenceIndicators); }
    HRESULT ApplyNewSequenceIndicator() override { return Act(&DbVcgInjection::ApplyNewSequenceIndicators); }
    HRESULT GetMembersWithInvalidSequenceIndicators(IVcgMemberList** members) override {
        return HandOutInvalid(members);
    }
};

}  // namespace quor::transport

QUOR_LAYER_CLASS_TYPES(quor::transport::ComVcgInjection)
