/*
 * Turns a client's VARIANT_BOOL into the record's bool and hands it to WriteMember within Change,
 * without comparing it to the present value.
 */
#include "instruments/transport/layers/physical/sdt/com_sdt_injection_rx.h"

#include "instruments/transport/database/db_member_access.h"
#include "instruments/transport/object_model/com_conversions.h"

namespace quor::transport {

HRESULT ComSdtInjectionRx::put_MeasurementStatus(VARIANT_BOOL status) {
    return Change(ISdtInjectionRx::iid, [&] {
        DbSdtInjectionRx* injection = RequireDbObjectAs<DbSdtInjectionRx>();
        ::WriteMember(*injection, injection->MeasurementStatus(), FromVariantBool(status));
    });
}

}  // namespace quor::transport
