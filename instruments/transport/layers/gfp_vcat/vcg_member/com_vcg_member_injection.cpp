/*
 * Implements the alarm part of the transmit member's injection object by passing calls on to its
 * DbVcgMemberInjection record. Reads run in Frame and writes in Change, both given the interface
 * id; the two property getters also hold a DbObjectKey while they read the record.
 */
#include "instruments/transport/layers/gfp_vcat/vcg_member/com_vcg_member_injection.h"

namespace quor::transport {

HRESULT ComVcgMemberInjection::GetAvailableAlarmTypes(IAlarmTypeList** types) {
    return Frame(IVcgMemberInjection::iid, [&] {
        return GetAvailable<ComAlarmTypeList>(RequireDbObjectAs<DbVcgMemberInjection>(), &DbBaseInjection::AlarmType,
                                              types);
    });
}

HRESULT ComVcgMemberInjection::get_AlarmType(EVcgMemberAlarmType* type) {
    return Frame(IVcgMemberInjection::iid, [&] {
        DbVcgMemberInjection* injection = Require(type);
        // Taken before the read and held until the lambda ends, so the value is read under the
        // record's key.
        DbObjectKey key(injection);
        *type = static_cast<EVcgMemberAlarmType>(injection->GetAlarmType());
    });
}

// The value's low byte, as for every enumeration.
HRESULT ComVcgMemberInjection::put_AlarmType(EVcgMemberAlarmType type) {
    return Change(IVcgMemberInjection::iid, [&] {
        RequireDbObjectAs<DbVcgMemberInjection>()->SetAlarmType(static_cast<std::uint8_t>(type));
    });
}

HRESULT ComVcgMemberInjection::get_AlarmGenerationStatus(VARIANT_BOOL* on) {
    return Frame(IVcgMemberInjection::iid, [&] {
        DbVcgMemberInjection* injection = Require(on);
        DbObjectKey key(injection);
        *on = injection->GetAlarmGenerationStatus() ? VARIANT_TRUE : VARIANT_FALSE;
    });
}

HRESULT ComVcgMemberInjection::put_AlarmGenerationStatus(VARIANT_BOOL on) {
    return Change(IVcgMemberInjection::iid, [&] {
        // Only VARIANT_TRUE, which is -1, switches generation on; a client passing 1 switches it
        // off.
        RequireDbObjectAs<DbVcgMemberInjection>()->SetAlarmGenerationStatus(on == VARIANT_TRUE);
    });
}

}  // namespace quor::transport
