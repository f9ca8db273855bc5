/*
 * Maps the injection properties onto members of the database record, each named by a pointer to
 * its accessor, so that three small templates serve them all. Reads go through Get and change
 * nothing. Writes run inside Change, which commits the record only when the body ends without a
 * throw. The on/off settings use Put, while the error amount and the error rate use PutWithin,
 * which checks the member's bounds first.
 */
#pragma once
// An injection object: a layer object that owns a DbBaseInjection and
// answers IBaseInjection from it. Every method holds the database key while
// it works; a database object of another kind answers E_POINTER.

#include "instruments/transport/database/db_base_injection.h"
#include "instruments/transport/object_model/com_base_configuration.h"

namespace quor::transport {

template <class T, CLSID Clsid, class Itf, IID Iid = Itf::iid, GUID Libid = LIBID_PirrowLib, class... OwnEvents>
class ComBaseInjection : public ComBaseOwner<ComBaseObject<T, Clsid, Itf, Iid, Libid, OwnEvents...>> {
public:
    // The kind check comes before the key, so a missing or foreign object ends the call before
    // anything is sent. A failed send leaves its reason in `why`, which is raised within the
    // Change body.
    HRESULT SendManualError() override {
        return this->Change(IBaseInjection::iid, [&] {
            DbBaseInjection* injection = this->template RequireDbObjectAs<DbBaseInjection>();
            DbObjectKey key(injection);
            DbSendFailure why = DbSendFailure::None;
            if (!injection->SendManualError(&why)) ThrowUpdateNotSent(why);
        });
    }
    HRESULT get_AlarmGenerationStatus(VARIANT_BOOL* on) override {
        return Get(&DbBaseInjection::AlarmGenerationStatus, on);
    }
    HRESULT put_AlarmGenerationStatus(VARIANT_BOOL on) override {
        return Put(&DbBaseInjection::AlarmGenerationStatus, on);
    }
    HRESULT get_AutomatedErrorGenerationStatus(VARIANT_BOOL* on) override {
        return Get(&DbBaseInjection::AutomatedErrorGenerationStatus, on);
    }
    HRESULT put_AutomatedErrorGenerationStatus(VARIANT_BOOL on) override {
        return Put(&DbBaseInjection::AutomatedErrorGenerationStatus, on);
    }
    HRESULT get_AutomatedErrorContinuousModeStatus(VARIANT_BOOL* on) override {
        return Get(&DbBaseInjection::AutomatedErrorContinuousModeStatus, on);
    }
    HRESULT put_AutomatedErrorContinuousModeStatus(VARIANT_BOOL on) override {
        return Put(&DbBaseInjection::AutomatedErrorContinuousModeStatus, on);
    }
    HRESULT get_AmountOfManualErrors(LONG* amount) override {
        return Get(&DbBaseInjection::AmountOfManualErrors, amount);
    }
    HRESULT put_AmountOfManualErrors(LONG amount) override {
        return PutWithin(&DbBaseInjection::AmountOfManualErrors, amount, "Invalid amount of manual error");
    }
    HRESULT get_AutomatedErrorRate(DOUBLE* rate) override { return Get(&DbBaseInjection::AutomatedErrorRate, rate); }
    HRESULT put_AutomatedErrorRate(DOUBLE rate) override {
        return PutWithin(&DbBaseInjection::AutomatedErrorRate, rate, "Invalid automated error rate");
    }

protected:
    ComBaseInjection() = default;

private:
    // A null `out` answers E_POINTER before the record is looked up.
    template <class Member, class Out>
    HRESULT Get(Member& (DbBaseInjection::*member)(), Out* out) {
        return this->GetMemberProperty(IBaseInjection::iid, member, out);
    }
    // No bounds are compared here; a property that must refuse a value out of range goes through
    // PutWithin.
    template <class Member, class In>
    HRESULT Put(Member& (DbBaseInjection::*member)(), In value) {
        return this->PutMemberProperty(IBaseInjection::iid, member, value);
    }
    // The client's value is compared with the member's bounds as it came
    // (a signed 32-bit amount with the 8-bit bounds, so nothing wraps into
    // the range; a NaN is inside none).
    template <class Member, class In>
    HRESULT PutWithin(Member& (DbBaseInjection::*member)(), In value, const char* refusal) {
        // The bounds are read and the value is written under one key, within one Change.
        return this->Change(IBaseInjection::iid, [&] {
            DbBaseInjection* injection = this->template RequireDbObjectAs<DbBaseInjection>();
            DbObjectKey key(injection);
            const Member& range = (injection->*member)();
            // Written as a negated "inside" test because both comparisons are false for a NaN, so
            // it is refused; testing for "below or above" would let it pass. The amount is
            // compared before any narrowing: 257 cut to 8 bits would be 1 and could look valid.
            if (!(range.GetMinimum() <= value && value <= range.GetMaximum()))
                throw ExceptionInvalidArgumentError(refusal, "ComBaseInjection", __LINE__);
            // Reached only with a value inside the bounds; a refusal throws before the member is
            // touched.
            WriteMemberProperty(*injection, member, value);
        });
    }
};

}  // namespace quor::transport
