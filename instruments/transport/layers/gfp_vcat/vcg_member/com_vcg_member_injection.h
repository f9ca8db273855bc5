/*
 * Exposes a transmit member's alarm injection and sequence indicator as one COM class. The alarm
 * methods are implemented in the source file, while the sequence indicator and name go to helpers
 * of the ComVcgMemberSequence base, which the receive member's class uses too.
 */
#pragma once
// The transmit member's alarm and sequence indicator for a client, over its
// DbVcgMemberInjection, which it owns.
#include "instruments/transport/layers/gfp_vcat/vcg_member/vcg_member_com.h"

namespace quor::transport {

// Passes itself to its base as a template argument, along with its class id, interface and record
// type.
class ComVcgMemberInjection : public ComVcgMemberSequence<ComVcgMemberInjection, CLSID_ComVcgMemberInjection,
                                                          IVcgMemberInjection, DbVcgMemberInjection> {
public:
    QUOR_LAYER_METHODS(IVcgMemberInjection)
    HRESULT GetAvailableAlarmTypes(IAlarmTypeList** types) override;
    HRESULT get_AlarmType(EVcgMemberAlarmType* type) override;
    HRESULT put_AlarmType(EVcgMemberAlarmType type) override;
    HRESULT get_AlarmGenerationStatus(VARIANT_BOOL* on) override;
    HRESULT put_AlarmGenerationStatus(VARIANT_BOOL on) override;
    HRESULT get_SequenceIndicator(LONG* value) override { return ReadSequence(value); }
    HRESULT put_SequenceIndicator(LONG value) override { return WriteSequence(value); }
    HRESULT get_MemberName(BSTR* name) override { return ReadName(name); }
};

}  // namespace quor::transport

// Stands outside the namespace, so the class name is written in full.
QUOR_LAYER_CLASS_TYPES(quor::transport::ComVcgMemberInjection)
