#pragma once
// Bytes for the traffic monitor: its MessageUnit and MessageUnitResponse
// take them as a VT_ARRAY | VT_UI1 VARIANT. The monitor is called as through
// an interface wrapper: a failing call, like a failure to build the array,
// raises _com_error.
#include "platform/com/variant.h"
#include "remote/monitor/wendril_interfaces.h"
#include "remote/parser/safe_array.h"

namespace quor::remote {

inline void SendBytesToMonitor(IWendrilObject* monitor, HRESULT (IWendrilObject::*call)(VARIANT), const BYTE* bytes,
                               ULONG count) {
    CSafeArrayT<BYTE> array;
    array.Assign(bytes, count);
    VARIANT value;
    VariantInit(&value);
    value.vt = VT_ARRAY | VT_UI1;
    value.parray = array.Detach();
    const HRESULT hr = (monitor->*call)(value);
    VariantClear(&value);
    if (FAILED(hr)) _com_issue_error(hr);
}

}  // namespace quor::remote
