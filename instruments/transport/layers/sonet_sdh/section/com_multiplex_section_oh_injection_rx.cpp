/*
 * Gives a client the receiver's APS switching mode: the values it may take, the present one, and a
 * way to set it. The getter and setter hold the record's database key while they touch the value.
 */
#include "instruments/transport/layers/sonet_sdh/section/com_multiplex_section_oh_injection_rx.h"

#include <cstdint>

#include "instruments/transport/framework/com/get_available.h"

namespace quor::transport {

// The list is built from the record's ApsSwitchingMode member, passed as a member pointer.
HRESULT ComMultiplexSectionOhInjectionRx::GetAvailableApsSwitchingModes(IApsSwitchingModeList** list) {
    return Frame(IMultiplexSectionOhInjectionRx::iid, [&] {
        return GetAvailable<ComApsSwitchingModeList>(RequireDbObjectAs<DbMsOhInjectionRx>(),
                                                     &DbMsOhInjectionRx::ApsSwitchingMode, list);
    });
}

HRESULT ComMultiplexSectionOhInjectionRx::get_ApsSwitchingMode(EApsSwitchingMode* mode) {
    return Frame(IMultiplexSectionOhInjectionRx::iid, [&] {
        DbMsOhInjectionRx* record = RequireDbObjectAs<DbMsOhInjectionRx>();
        // A null pointer is refused before the key is taken and before the record is read.
        if (!mode) ComInstrumentErrorInfo::Throw(E_POINTER);
        DbObjectKey key(record);
        *mode = static_cast<EApsSwitchingMode>(record->GetApsSwitchingMode());
    });
}

// Under the database key, so that no update of the module's is applied
// between the check and the store.
HRESULT ComMultiplexSectionOhInjectionRx::put_ApsSwitchingMode(EApsSwitchingMode mode) {
    return Frame(IMultiplexSectionOhInjectionRx::iid, [&] {
        DbMsOhInjectionRx* record = RequireDbObjectAs<DbMsOhInjectionRx>();
        DbObjectKey key(record);
        // The cast keeps the low byte, so 0x101 arrives as 1, which is ring.
        record->SetApsSwitchingMode(static_cast<std::uint8_t>(mode));
    });
}

}  // namespace quor::transport
