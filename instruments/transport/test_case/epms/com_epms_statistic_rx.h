#pragma once
// The error performance counters of one record for a client, read-only:
// each property is the value the module last sent, brought up to date
// first while no client watches the record.
#include "instruments/transport/framework/com/com_base_object.h"
#include "instruments/transport/test_case/epms/epms_interfaces.h"

namespace quor::transport {

class ComEpmsStatisticRx
    : public ComBaseObject<ComEpmsStatisticRx, CLSID_ComEpmsStatisticRx, IEpmsStatisticRx, IEpmsStatisticRx::iid> {
public:
    // Refused with E_POINTER unless the object is bound to a counters record.
    HRESULT GetMemberMinValue(BSTR memberId, VARIANT* value) override;
    HRESULT GetMemberMaxValue(BSTR memberId, VARIANT* value) override;

    HRESULT get_Ec(VARIANT* count) override;
    HRESULT get_Es(LONG* seconds) override;
    HRESULT get_Ses(LONG* seconds) override;
    HRESULT get_Efs(LONG* seconds) override;
    HRESULT get_As(LONG* seconds) override;
    HRESULT get_Uas(LONG* seconds) override;
    HRESULT get_Esr(double* ratio) override;
    HRESULT get_Sesr(double* ratio) override;
    HRESULT get_Bbe(VARIANT* count) override;
    HRESULT get_Bber(double* ratio) override;
    HRESULT get_Sep(LONG* periods) override;
    HRESULT get_Sepi(double* intensity) override;
    HRESULT get_Dm(LONG* minutes) override;

private:
    template <class Handle, class Out>
    HRESULT Read(Handle handle, Out* out);
    HRESULT CheckBound(VARIANT* value);
};

}  // namespace quor::transport
