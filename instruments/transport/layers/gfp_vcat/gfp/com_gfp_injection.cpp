/*
 * Carries a client's calls on the global GFP injection to its DbGfpGlobalInjection. Calls that
 * change something run inside Change, the reads and type lists inside Frame. Error types share
 * their helpers with the channel injection, while alarm types use the general GetAvailable.
 */
#include "instruments/transport/layers/gfp_vcat/gfp/com_gfp_injection.h"

#include "instruments/transport/layers/gfp_vcat/gfp/gfp_error_types.h"

namespace quor::transport {

// The list is built from the AlarmType member itself, so no second list of types is kept here.
HRESULT ComGfpInjection::GetAvailableAlarmTypes(IAlarmTypeList** types) {
    return Frame(IGfpInjection::iid, [&] {
        return GetAvailable<ComAlarmTypeList>(RequireDbObjectAs<DbGfpGlobalInjection>(), &DbBaseInjection::AlarmType,
                                              types);
    });
}

HRESULT ComGfpInjection::GetAvailableErrorTypes(EErrorGenerationMode mode, IErrorTypeList** types) {
    return Frame(IGfpInjection::iid,
                 [&] { return GetAvailableGfpErrorTypes(RequireDbObjectAs<DbGfpGlobalInjection>(), mode, types); });
}

// The mode is not checked here; the helper receives it as the client gave it.
HRESULT ComGfpInjection::GetErrorType(EErrorGenerationMode mode, EGfpErrorTypeTx* type) {
    return Frame(IGfpInjection::iid, [&] { ReadGfpErrorType(*Require(type), mode, type); });
}

HRESULT ComGfpInjection::SetErrorType(EErrorGenerationMode mode, EGfpErrorTypeTx type) {
    return Change(IGfpInjection::iid, [&] {
        WriteGfpErrorType(*RequireDbObjectAs<DbGfpGlobalInjection>(), mode, static_cast<std::uint8_t>(type));
    });
}

HRESULT ComGfpInjection::get_AlarmType(EGfpAlarmTypeTx* type) {
    return Frame(IGfpInjection::iid, [&] {
        DbGfpGlobalInjection* injection = Require(type);
        // Held while the alarm type is read and converted to the client's enumerator.
        DbObjectKey key(injection);
        *type = static_cast<EGfpAlarmTypeTx>(injection->GetAlarmType());
    });
}

HRESULT ComGfpInjection::put_AlarmType(EGfpAlarmTypeTx type) {
    return Change(IGfpInjection::iid, [&] {
        RequireDbObjectAs<DbGfpGlobalInjection>()->SetAlarmType(static_cast<std::uint8_t>(type));
    });
}

// Sends a frame on request and takes no value. A false return becomes an exception carrying the
// reason, so the client does not take an unsent frame for a sent one.
HRESULT ComGfpInjection::SendReservedPli() {
    return Change(IGfpInjection::iid, [&] {
        DbGfpGlobalInjection* injection = RequireDbObjectAs<DbGfpGlobalInjection>();
        DbObjectKey key(injection);
        DbSendFailure why = DbSendFailure::None;
        if (!injection->SendReservedPli(&why)) ThrowUpdateNotSent(why);
    });
}

}  // namespace quor::transport
