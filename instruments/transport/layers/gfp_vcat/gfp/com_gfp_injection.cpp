#include "instruments/transport/layers/gfp_vcat/gfp/com_gfp_injection.h"

#include "instruments/transport/database/db_member_access.h"
#include "instruments/transport/framework/com/get_available.h"

namespace quor::transport {

namespace {

using TypeMember = DbDataValidList<unsigned char>& (DbBaseInjection::*)();

// The error type member of a generation mode, or none.
TypeMember ErrorTypeOf(LONG mode) {
    if (mode == ErrorGenerationModeManual) return &DbBaseInjection::ManualErrorType;
    if (mode == ErrorGenerationModeAutomated) return &DbBaseInjection::AutomatedErrorType;
    return nullptr;
}

}  // namespace

HRESULT ComGfpInjection::GetAvailableAlarmTypes(IAlarmTypeList** types) {
    return Frame(IGfpInjection::iid, [&] {
        return GetAvailable<ComAlarmTypeList>(RequireDbObjectAs<DbGfpGlobalInjection>(), &DbBaseInjection::AlarmType,
                                              types);
    });
}

HRESULT ComGfpInjection::GetAvailableErrorTypes(EErrorGenerationMode mode, IErrorTypeList** types) {
    return Frame(IGfpInjection::iid, [&] {
        DbGfpGlobalInjection* injection = RequireDbObjectAs<DbGfpGlobalInjection>();
        const TypeMember member = ErrorTypeOf(mode);
        if (member) return GetAvailable<ComErrorTypeList>(injection, member, types);
        static const DbDataValidList<unsigned char> kNone{DbDataIdentifier("None")};
        return GetAvailable<ComErrorTypeList>(injection, [](DbGfpGlobalInjection&) -> const auto& { return kNone; },
                                              types);
    });
}

HRESULT ComGfpInjection::GetErrorType(EErrorGenerationMode mode, EGfpErrorTypeTx* type) {
    return Frame(IGfpInjection::iid, [&] {
        DbGfpGlobalInjection* injection = Require(type);
        const TypeMember member = ErrorTypeOf(mode);
        DbObjectKey key(injection);
        *type = static_cast<EGfpErrorTypeTx>(member ? ReadMember(*injection, (injection->*member)()) : 0);
    });
}

HRESULT ComGfpInjection::SetErrorType(EErrorGenerationMode mode, EGfpErrorTypeTx type) {
    return Frame(IGfpInjection::iid, [&] {
        DbGfpGlobalInjection* injection = RequireDbObjectAs<DbGfpGlobalInjection>();
        const auto value = static_cast<std::uint8_t>(type);
        if (mode == ErrorGenerationModeManual) injection->SetManualErrorType(value);
        else if (mode == ErrorGenerationModeAutomated) injection->SetAutomatedErrorType(value);
    });
}

HRESULT ComGfpInjection::get_AlarmType(EGfpAlarmTypeTx* type) {
    return Frame(IGfpInjection::iid, [&] {
        DbGfpGlobalInjection* injection = Require(type);
        DbObjectKey key(injection);
        *type = static_cast<EGfpAlarmTypeTx>(injection->GetAlarmType());
    });
}

HRESULT ComGfpInjection::put_AlarmType(EGfpAlarmTypeTx type) {
    return Frame(IGfpInjection::iid, [&] {
        RequireDbObjectAs<DbGfpGlobalInjection>()->SetAlarmType(static_cast<std::uint8_t>(type));
    });
}

HRESULT ComGfpInjection::SendReservedPli() {
    return Frame(IGfpInjection::iid, [&] {
        DbGfpGlobalInjection* injection = RequireDbObjectAs<DbGfpGlobalInjection>();
        DbObjectKey key(injection);
        DbSendFailure why = DbSendFailure::None;
        if (!injection->SendReservedPli(&why)) ThrowUpdateNotSent(why);
    });
}

}  // namespace quor::transport
