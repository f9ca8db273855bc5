#pragma once
// The sink of a unit's return-to-local button: on each interrupt of the
// unit controller it reads the controller's register 5 and, when the button
// bit is set, posts the registered message "QuorReturnToLocal" to every
// application, which takes the instrument back from remote control.
#include "outside/dorvik/dorvik.h"
#include "platform/com/com_ptr.h"
#include "platform/com/object.h"

class CReturnToLocalButtonInterrupt
    : public quor::com::ComObject<CReturnToLocalButtonInterrupt, Dorvik::IModuleInterruptNotify> {
public:
    static constexpr char16_t kMessageName[] = u"QuorReturnToLocal";

    CReturnToLocalButtonInterrupt();

    // Makes a sink that reads the given controller registers (the model's
    // way of making one, without linking this library).
    static HRESULT Create(Dorvik::IDorvikRegisters* registers, Dorvik::IModuleInterruptNotify** sink);

    void SetRegisters(Dorvik::IDorvikRegisters* registers) { registers_ = registers; }

    // Always S_OK: a failure of the read is dropped.
    HRESULT raw_OnInterrupt(ULONG address, ULONG cause) override;
    HRESULT raw_OnError(HRESULT error) override;

private:
    void Notify();

    CComPtr<Dorvik::IDorvikRegisters> registers_;
    UINT message_;
};
