// The lights of the platform: the laser LED that instrument servers keep
// lit while a module's laser is on, and the units' lock and remote LEDs.
#include "hardware_access/service/keldrin.h"
#include "hardware_access/service/keldrin_frame.h"

using keldrin_frame::NeedOutputs;

HRESULT CKeldrin::ChangeLaserLedState(VARIANT_BOOL NewState, SHORT card, SHORT link, SHORT unit, SHORT slot) {
    return Locked(ILaserLed::iid, [&] { system_.ChangeLaserLedState(NewState != 0, card, link, unit, slot); });
}

HRESULT CKeldrin::get_LockLed(VARIANT_BOOL* pVal) {
    return Locked(IPlatformLed::iid, [&] {
        NeedOutputs(pVal);
        *pVal = system_.GetLockLed() ? VARIANT_TRUE : VARIANT_FALSE;
    });
}

HRESULT CKeldrin::put_LockLed(VARIANT_BOOL newVal) {
    return Locked(IPlatformLed::iid, [&] { system_.SetLockLed(newVal != 0); });
}

HRESULT CKeldrin::get_RemoteLed(VARIANT_BOOL* pVal) {
    return Locked(IPlatformLed::iid, [&] {
        NeedOutputs(pVal);
        *pVal = system_.GetRemoteLed() ? VARIANT_TRUE : VARIANT_FALSE;
    });
}

HRESULT CKeldrin::put_RemoteLed(VARIANT_BOOL newVal) {
    return Locked(IPlatformLed::iid, [&] { system_.SetRemoteLed(newVal != 0); });
}
