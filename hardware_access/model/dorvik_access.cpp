/*
 * Turns failing results of the transport component into raised errors, so that callers use what
 * comes back without testing codes. An object is fetched by its address first and then asked for
 * its register interface, on which the one-byte operations work. Each operation passes on the
 * interface it called, so that the error carries the right identifier.
 */
#include "hardware_access/model/dorvik_access.h"

#include "common/report_error/report_error.h"
#include "platform/com/com_error.h"

namespace hardware_access {

void RaiseComponentError(HRESULT hr, IUnknown* object, REFIID iid) { _com_issue_errorex(hr, object, iid); }

void RaiseMissing() { QuorReportError::RaiseError(E_POINTER); }

CComPtr<Dorvik::IDorvikModule> FetchObject(Dorvik::IDorvikPlatform* hardware, ULONG address) {
    if (!hardware) RaiseMissing();
    CComPtr<Dorvik::IDorvikModule> object;
    Check(hardware->GetObject(address, &object), hardware, Dorvik::IDorvikPlatform::iid);
    return object;
}

CComPtr<Dorvik::IDorvikRegisters> FetchRegisters(Dorvik::IDorvikPlatform* hardware, ULONG address) {
    // The temporary pointer holds the object until QueryRequired has taken its own reference. An
    // empty object yields an empty interface there, and that is raised.
    return QueryRequired<Dorvik::IDorvikRegisters>(FetchObject(hardware, address));
}

BYTE ReadByte(Dorvik::IDorvikRegisters* registers, ULONG reg) {
    if (!registers) RaiseMissing();
    BYTE value = 0;
    Check(registers->ReadRegister(reg, &value, 1), registers, Dorvik::IDorvikRegisters::iid);
    return value;
}

void WriteByte(Dorvik::IDorvikRegisters* registers, ULONG reg, BYTE value) {
    if (!registers) RaiseMissing();
    Check(registers->WriteRegister(reg, &value, 1), registers, Dorvik::IDorvikRegisters::iid);
}

void SetBits(Dorvik::IDorvikRegisters* registers, ULONG reg, BYTE mask) {
    if (!registers) RaiseMissing();
    Check(registers->SetBits(reg, mask), registers, Dorvik::IDorvikRegisters::iid);
}

void ClearBits(Dorvik::IDorvikRegisters* registers, ULONG reg, BYTE mask) {
    if (!registers) RaiseMissing();
    Check(registers->ClearBits(reg, mask), registers, Dorvik::IDorvikRegisters::iid);
}

}  // namespace hardware_access
