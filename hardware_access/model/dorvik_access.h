#pragma once
// How the model calls the transport component: every failing call is
// raised as the COM error exception with the called interface's identifier
// and the component's error object; a missing object or interface that the
// call needs is E_POINTER.
#include "outside/dorvik/dorvik.h"
#include "platform/com/com_ptr.h"
#include "platform/win/wintypes.h"

namespace hardware_access {

[[noreturn]] void RaiseComponentError(HRESULT hr, IUnknown* object, REFIID iid);
[[noreturn]] void RaiseMissing();

inline void Check(HRESULT hr, IUnknown* object, REFIID iid) {
    if (FAILED(hr)) RaiseComponentError(hr, object, iid);
}

// The component's object for a hardware address (one 32-bit value); empty
// when it has none. E_POINTER without the hardware object.
CComPtr<Dorvik::IDorvikModule> FetchObject(Dorvik::IDorvikPlatform* hardware, ULONG address);

// Asks for I: empty when the object is missing or answers E_NOINTERFACE,
// any other refusal is raised.
template <class I>
CComPtr<I> QueryOptional(IUnknown* object) {
    CComPtr<I> result;
    if (!object) return result;
    const HRESULT hr = object->QueryInterface(I::iid, reinterpret_cast<void**>(&result));
    if (hr == E_NOINTERFACE) return nullptr;
    if (FAILED(hr)) RaiseComponentError(hr, object, I::iid);
    return result;
}

// As QueryOptional, but the interface must be there.
template <class I>
CComPtr<I> QueryRequired(IUnknown* object) {
    CComPtr<I> result = QueryOptional<I>(object);
    if (!result) RaiseMissing();
    return result;
}

// The register interface of the object at an address; E_POINTER when the
// hardware object, the object or the interface is missing.
CComPtr<Dorvik::IDorvikRegisters> FetchRegisters(Dorvik::IDorvikPlatform* hardware, ULONG address);

// One-byte register access; E_POINTER without registers.
BYTE ReadByte(Dorvik::IDorvikRegisters* registers, ULONG reg);
void WriteByte(Dorvik::IDorvikRegisters* registers, ULONG reg, BYTE value);
void SetBits(Dorvik::IDorvikRegisters* registers, ULONG reg, BYTE mask);
void ClearBits(Dorvik::IDorvikRegisters* registers, ULONG reg, BYTE mask);

}  // namespace hardware_access
