/*
 * Carries a client's calls into the database object: each method runs its body inside Change(),
 * takes the DbPtrInjection and a DbObjectKey on it, then stores or sends. A member pointer picks
 * the event or count, so the three sends share one body and the three bounded puts another.
 */
#include "instruments/transport/layers/sonet_sdh/pointer/com_pointer_adjustment_injection.h"

namespace quor::transport {

HRESULT ComPointerAdjustmentInjection::Send(DbPtrInjection::Send& (DbPtrInjection::*member)() const) {
    return Change(IPointerAdjustmentInjection::iid, [&] {
        DbPtrInjection* injection = RequireDbObjectAs<DbPtrInjection>();
        DbObjectKey key(injection);
        DbPtrInjection::Send& send = (injection->*member)();
        send.Validate(send.GetValue());  // its state alone: editable, not held by an injection
        DbSendFailure why = DbSendFailure::None;
        // Unwatched counts as success here; a send that fails for another reason is thrown with
        // that reason.
        if (!injection->SendEvent(send.GetValue(), &why) && why != DbSendFailure::Unwatched) ThrowUpdateNotSent(why);
    });
}

HRESULT ComPointerAdjustmentInjection::PutBounded(DbPtrInjection::Count& (DbPtrInjection::*member)() const,
                                                  LONG value, const char* refusal) {
    return Change(IPointerAdjustmentInjection::iid, [&] {
        DbPtrInjection* injection = RequireDbObjectAs<DbPtrInjection>();
        DbObjectKey key(injection);
        DbPtrInjection::Count& count = (injection->*member)();
        // The comparison must come before the cast to 16 bits: with bounds of 1 to 1000, a value
        // of 65537 would otherwise shrink to 1 and pass.
        if (value < count.GetMinimum() || value > count.GetMaximum())
            throw ExceptionInvalidArgumentError(refusal, "ComPointerAdjustmentInjection", __LINE__);
        layer_com_detail::StoreAndSend(*injection, count, static_cast<std::uint16_t>(value));
    });
}

HRESULT ComPointerAdjustmentInjection::put_NewDataFlagStatus(VARIANT_BOOL flag) {
    return Change(IPointerAdjustmentInjection::iid, [&] {
        DbPtrInjection* injection = RequireDbObjectAs<DbPtrInjection>();
        DbObjectKey key(injection);
        layer_com_detail::StoreAndSend<false>(*injection, injection->NewDataFlagStatus(), FromClient<bool>(flag));
    });
}

}  // namespace quor::transport
