#pragma once
// The receive group's sequence indicator actions and its delay settings
// for a client, over the application's DbVcgInjectionRx, which it owns.
#include "instruments/transport/layers/gfp_vcat/vcg/db_vcg_injection_rx.h"
#include "instruments/transport/layers/gfp_vcat/vcg/vcg_group_com.h"

namespace quor::transport {

class ComVcgInjectionRx
    : public ComVcgGroupInjection<ComVcgInjectionRx, CLSID_ComVcgInjectionRx, IVcgInjectionRx, DbVcgInjectionRx> {
public:
    QUOR_LAYER_METHODS(IVcgInjectionRx)
    HRESULT RenumberExpectedSequenceIndicator() override {
        return Act(&DbVcgInjectionRx::RenumberSequenceIndicators);
    }
    HRESULT ApplyNewExpectedSequenceIndicator() override {
        return Act(&DbVcgInjectionRx::ApplyNewSequenceIndicators);
    }
    HRESULT GetMembersWithInvalidExpectedSequenceIndicators(IVcgMemberList** members) override {
        return HandOutInvalid(members);
    }
    HRESULT SynchronizeExpectedWithAcceptedSequenceIndicators() override {
        return Act(&DbVcgInjectionRx::SynchronizeExpectedWithAcceptedSequenceIndicators);
    }
    // The name, with the identifier of that member's application.
    HRESULT put_ManualDiffDelayReferenceMember(BSTR name) override;
};

}  // namespace quor::transport

QUOR_LAYER_CLASS_TYPES(quor::transport::ComVcgInjectionRx)
