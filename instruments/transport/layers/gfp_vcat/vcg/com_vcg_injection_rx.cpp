/*
 * Takes a client's choice of manual delay reference into the receive group's record; without a
 * group it raises E_POINTER before anything is changed.
 */
#include "instruments/transport/layers/gfp_vcat/vcg/com_vcg_injection_rx.h"

namespace quor::transport {

HRESULT ComVcgInjectionRx::put_ManualDiffDelayReferenceMember(BSTR name) {
    return Change(IVcgInjectionRx::iid, [&] {
        DbVcgInjectionRx* injection = RequireDbObjectAs<DbVcgInjectionRx>();
        if (!injection->GetGroup()) ComInstrumentErrorInfo::Throw(E_POINTER);
        injection->SetManualDiffDelayReferenceMember(WideToAnsi(quor::com::bstr_view(name)));
    });
}

}  // namespace quor::transport
