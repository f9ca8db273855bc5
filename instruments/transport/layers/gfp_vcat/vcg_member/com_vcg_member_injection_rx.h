#pragma once
// The receive member's expected sequence indicator for a client, over its
// DbVcgMemberInjectionRx, which it owns.
#include "instruments/transport/layers/gfp_vcat/vcg_member/vcg_member_com.h"

namespace quor::transport {

class ComVcgMemberInjectionRx : public ComVcgMemberSequence<ComVcgMemberInjectionRx, CLSID_ComVcgMemberInjectionRx,
                                                            IVcgMemberInjectionRx, DbVcgMemberInjectionRx> {
public:
    QUOR_LAYER_METHODS(IVcgMemberInjectionRx)
    HRESULT get_ExpectedSequenceIndicator(LONG* value) override { return ReadSequence(value); }
    HRESULT put_ExpectedSequenceIndicator(LONG value) override { return WriteSequence(value); }
    HRESULT get_MemberName(BSTR* name) override { return ReadName(name); }
};

}  // namespace quor::transport

QUOR_LAYER_CLASS_TYPES(quor::transport::ComVcgMemberInjectionRx)
