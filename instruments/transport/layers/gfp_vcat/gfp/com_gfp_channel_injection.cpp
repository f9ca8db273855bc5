/*
 * Carries a client's calls on one channel's injection to its DbGfpSignalInjection. Plain
 * properties pass a DbBaseInjection accessor to the property helpers, while the other puts run a
 * lambda inside Change that gets the record, checks the client's wide number and only then narrows
 * it. Error types go through helpers that take the generation mode and also serve the global GFP
 * injection.
 */
#include "instruments/transport/layers/gfp_vcat/gfp/com_gfp_channel_injection.h"

#include "instruments/transport/database/db_member_access.h"
#include "instruments/transport/object_model/get_available.h"
#include "instruments/transport/layers/gfp_vcat/gfp/gfp_error_types.h"

namespace quor::transport {

namespace {

constexpr const char* kChannelInjection = "ComGfpChannelInjection";

// Stored through the member's checks and sent.
template <class Data, class V>
void Store(DbGfpSignalInjection& injection, LayerHandle<Data> handle, V value) {
    // Lives until the function returns, so it spans both the lookup of the member by its handle
    // and the write.
    DbObjectKey key(&injection);
    ::WriteMember(injection, injection.Get(handle), value);
}

}  // namespace

// Calls the record's own setter instead of PutMemberProperty, which the two automated switches
// use; the header's promise about the state hangs on this path.
HRESULT ComGfpChannelInjection::put_ManualErrorGenerationStatus(VARIANT_BOOL on) {
    return Change(IGfpChannelInjection::iid, [&] {
        DbGfpSignalInjection* injection = RequireDbObjectAs<DbGfpSignalInjection>();
        DbObjectKey key(injection);
        injection->SetManualErrorGenerationStatus(FromVariantBool(on));
    });
}

HRESULT ComGfpChannelInjection::get_AutomatedErrorGenerationStatus(VARIANT_BOOL* on) {
    return GetMemberProperty(IGfpChannelInjection::iid, &DbBaseInjection::AutomatedErrorGenerationStatus, on);
}
HRESULT ComGfpChannelInjection::put_AutomatedErrorGenerationStatus(VARIANT_BOOL on) {
    return PutMemberProperty(IGfpChannelInjection::iid, &DbBaseInjection::AutomatedErrorGenerationStatus, on);
}
HRESULT ComGfpChannelInjection::get_AutomatedErrorContinuousModeStatus(VARIANT_BOOL* on) {
    return GetMemberProperty(IGfpChannelInjection::iid, &DbBaseInjection::AutomatedErrorContinuousModeStatus, on);
}
HRESULT ComGfpChannelInjection::put_AutomatedErrorContinuousModeStatus(VARIANT_BOOL on) {
    return PutMemberProperty(IGfpChannelInjection::iid, &DbBaseInjection::AutomatedErrorContinuousModeStatus, on);
}
HRESULT ComGfpChannelInjection::get_AmountOfManualErrors(LONG* amount) {
    return GetMemberProperty(IGfpChannelInjection::iid, &DbBaseInjection::AmountOfManualErrors, amount);
}

// The limits come from the member itself and not from constants here, so a change of its range
// needs no change in this method. The key is taken before the range is read and held through the
// set, so check and write share it.
HRESULT ComGfpChannelInjection::put_AmountOfManualErrors(LONG amount) {
    return Change(IGfpChannelInjection::iid, [&] {
        DbGfpSignalInjection* injection = RequireDbObjectAs<DbGfpSignalInjection>();
        DbObjectKey key(injection);
        const auto& range = injection->AmountOfManualErrors();
        // Compared while still a LONG: 257 cast to a byte first would be 1 and could pass for a
        // valid amount. Both bounds are themselves allowed.
        if (amount < range.GetMinimum() || amount > range.GetMaximum())
            throw ExceptionInvalidArgumentError("Invalid amount of manual error", kChannelInjection, __LINE__);
        injection->SetAmountOfManualErrors(static_cast<std::uint8_t>(amount));
    });
}

HRESULT ComGfpChannelInjection::get_AutomatedErrorRate(DOUBLE* rate) {
    return GetMemberProperty(IGfpChannelInjection::iid, &DbBaseInjection::AutomatedErrorRate, rate);
}
HRESULT ComGfpChannelInjection::put_AutomatedErrorRate(DOUBLE rate) {
    return PutMemberProperty(IGfpChannelInjection::iid, &DbBaseInjection::AutomatedErrorRate, rate);
}

// The lambda returns the helper's own result to Frame, where the one in GetErrorType returns
// nothing and writes through the pointer.
HRESULT ComGfpChannelInjection::GetAvailableErrorTypes(EErrorGenerationMode mode, IErrorTypeList** types) {
    return Frame(IGfpChannelInjection::iid,
                 [&] { return GetAvailableGfpErrorTypes(RequireDbObjectAs<DbGfpSignalInjection>(), mode, types); });
}

// Require is given the out pointer and yields the record, so it runs before the helper reads the
// type or writes to that pointer.
HRESULT ComGfpChannelInjection::GetErrorType(EErrorGenerationMode mode, EGfpChannelErrorTypeTx* type) {
    return Frame(IGfpChannelInjection::iid, [&] { ReadGfpErrorType(*Require(type), mode, type); });
}

// The enumerator is narrowed to a byte because the helper takes the same byte for channel and
// global error types.
HRESULT ComGfpChannelInjection::SetErrorType(EErrorGenerationMode mode, EGfpChannelErrorTypeTx type) {
    return Change(IGfpChannelInjection::iid, [&] {
        WriteGfpErrorType(*RequireDbObjectAs<DbGfpSignalInjection>(), mode, static_cast<std::uint8_t>(type));
    });
}

HRESULT ComGfpChannelInjection::put_ManagementFrameStatus(VARIANT_BOOL on) {
    return Change(IGfpChannelInjection::iid, [&] {
        Store(*RequireDbObjectAs<DbGfpSignalInjection>(), DbGfpSignalInjection::kCmfStatus, FromVariantBool(on));
    });
}

// The record is fetched first, so an exception from that step comes ahead of the range refusal.
// The range check then keeps 256 from being stored as 0.
HRESULT ComGfpChannelInjection::put_ManagementFrameUserDefinedUpiValue(LONG upi) {
    return Change(IGfpChannelInjection::iid, [&] {
        DbGfpSignalInjection* injection = RequireDbObjectAs<DbGfpSignalInjection>();
        if (upi < 0 || upi > 0xFF) throw ExceptionInvalidArgumentError("Value outside limits", kChannelInjection, __LINE__);
        Store(*injection, DbGfpSignalInjection::kUserUpi, static_cast<std::uint8_t>(upi));
    });
}

// Two checks with different texts guard the cast to 16 bits, where 65536 would turn into 0 and -1
// into 65535. They do not replace the member's narrower range: 5000 passes both and is left to the
// checks behind Store.
HRESULT ComGfpChannelInjection::put_ManagementFrameInterval(LONG interval) {
    return Change(IGfpChannelInjection::iid, [&] {
        DbGfpSignalInjection* injection = RequireDbObjectAs<DbGfpSignalInjection>();
        if (interval > 0xFFFF)
            throw ExceptionInvalidArgumentError("Management frame interval too high.", kChannelInjection, __LINE__);
        if (interval < 0) throw ExceptionInvalidArgumentError("Invalid value", kChannelInjection, __LINE__);
        Store(*injection, DbGfpSignalInjection::kInterval, static_cast<std::uint16_t>(interval));
    });
}

}  // namespace quor::transport
