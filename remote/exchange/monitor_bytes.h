#pragma once
// Bytes for the traffic monitor: its MessageUnit and MessageUnitResponse
// take them as a VT_ARRAY | VT_UI1 VARIANT. The monitor is called as through
// an interface wrapper: a failing call raises _com_error.
#include "platform/com/com_error.h"
#include "platform/com/variant.h"
#include "remote/monitor/wendril_interfaces.h"

namespace quor::remote {

// The bytes are lent for the call, in an array over the caller's own
// storage: an [in] array is only read by the callee, which copies what it
// keeps (the monitor for its viewers, a proxy onto the wire), so each unit
// and response costs no allocation and no copy here. The array's storage is
// marked as not its own, so that nothing frees or resizes it.
inline void SendBytesToMonitor(IWendrilObject* monitor, HRESULT (IWendrilObject::*call)(VARIANT), const BYTE* bytes,
                               ULONG count) {
    BYTE none = 0;  // an empty array still has storage to lock
    SAFEARRAY lent{};
    lent.cDims = 1;
    lent.fFeatures = FADF_AUTO | FADF_FIXEDSIZE;
    lent.cbElements = 1;
    lent.pvData = count != 0 ? const_cast<BYTE*>(bytes) : &none;
    lent.rgsabound[0] = SAFEARRAYBOUND{count, 0};
    VARIANT value;
    VariantInit(&value);
    value.vt = VT_ARRAY | VT_UI1;
    value.parray = &lent;
    const HRESULT hr = (monitor->*call)(value);
    if (FAILED(hr)) _com_issue_error(hr);
}

}  // namespace quor::remote
