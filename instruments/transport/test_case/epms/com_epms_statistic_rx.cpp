/*
 * Serves every counter along one path: the getter picks a member handle, Read adds the record type
 * and the interface id, and GetMemberProperty fills the client's pointer. The limit queries take
 * another, through CheckBound and then the base class.
 */
#include "instruments/transport/test_case/epms/com_epms_statistic_rx.h"

#include "instruments/transport/test_case/epms/db_epms_statistic_rx.h"

namespace quor::transport {

// Handle and Out vary separately because the client's type differs from the record's: an unsigned
// 32-bit member leaves as a LONG, a 64-bit one as a VARIANT.
template <class Handle, class Out>
HRESULT ComEpmsStatisticRx::Read(Handle handle, Out* out) {
    return GetMemberProperty<DbEpmsStatisticRx>(IEpmsStatisticRx::iid, handle, out);
}

// The binding is tested before the pointer, so an unbound object called with a null value reports
// the binding.
HRESULT ComEpmsStatisticRx::CheckBound(VARIANT* value) {
    return Frame(IEpmsStatisticRx::iid, [&] {
        RequireDbObjectAs<DbEpmsStatisticRx>();
        if (!value) ComInstrumentErrorInfo::Throw(E_POINTER);
    });
}

HRESULT ComEpmsStatisticRx::GetMemberMinValue(BSTR memberId, VARIANT* value) {
    const HRESULT checked = CheckBound(value);
    // A failure goes back unchanged and the base class is not asked.
    return FAILED(checked) ? checked : ComBaseObject::GetMemberMinValue(memberId, value);
}

HRESULT ComEpmsStatisticRx::GetMemberMaxValue(BSTR memberId, VARIANT* value) {
    const HRESULT checked = CheckBound(value);
    return FAILED(checked) ? checked : ComBaseObject::GetMemberMaxValue(memberId, value);
}

HRESULT ComEpmsStatisticRx::get_Ec(VARIANT* count) { return Read(epms::kEc, count); }
HRESULT ComEpmsStatisticRx::get_Es(LONG* seconds) { return Read(epms::kEs, seconds); }
HRESULT ComEpmsStatisticRx::get_Ses(LONG* seconds) { return Read(epms::kSes, seconds); }
HRESULT ComEpmsStatisticRx::get_Efs(LONG* seconds) { return Read(epms::kEfs, seconds); }
HRESULT ComEpmsStatisticRx::get_As(LONG* seconds) { return Read(epms::kAs, seconds); }
HRESULT ComEpmsStatisticRx::get_Uas(LONG* seconds) { return Read(epms::kUas, seconds); }
HRESULT ComEpmsStatisticRx::get_Esr(double* ratio) { return Read(epms::kEsr, ratio); }
HRESULT ComEpmsStatisticRx::get_Sesr(double* ratio) { return Read(epms::kSesr, ratio); }
HRESULT ComEpmsStatisticRx::get_Bbe(VARIANT* count) { return Read(epms::kBbe, count); }
HRESULT ComEpmsStatisticRx::get_Bber(double* ratio) { return Read(epms::kBber, ratio); }
HRESULT ComEpmsStatisticRx::get_Sep(LONG* periods) { return Read(epms::kSep, periods); }
HRESULT ComEpmsStatisticRx::get_Sepi(double* intensity) { return Read(epms::kSepi, intensity); }
HRESULT ComEpmsStatisticRx::get_Dm(LONG* minutes) { return Read(epms::kDm, minutes); }

}  // namespace quor::transport
