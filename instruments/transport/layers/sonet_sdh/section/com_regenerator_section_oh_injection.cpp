/*
 * Passes a client's reset of one timeslot's regenerator section overhead bytes to the record,
 * inside Frame.
 */
#include "instruments/transport/layers/sonet_sdh/section/com_regenerator_section_oh_injection.h"

namespace quor::transport {

HRESULT ComRegeneratorSectionOhInjection::RestoreDefaultOhBytes() {
    return Frame(IRegeneratorSectionOhInjection::iid,
                 [&] { RequireDbObjectAs<DbRsOhInjection>()->RestoreDefaultOhBytes(); });
}

}  // namespace quor::transport
