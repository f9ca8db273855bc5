/*
 * Turns a controller interrupt into a broadcast message. raw_OnInterrupt calls Notify, which reads
 * one byte from the controller and posts the message if the button bit is set; failures travel as
 * exceptions up to raw_OnInterrupt and end there.
 */
#include "hardware_access/service/return_to_local_button_interrupt.h"

#include "platform/com/com_error.h"
#include "platform/win/window.h"

namespace {

constexpr ULONG kButtonRegister = 5;
constexpr BYTE kButtonPressed = 0x08;

}  // namespace

// Every program that registers the same name gets the same message number, which is how receivers
// recognise it.
CReturnToLocalButtonInterrupt::CReturnToLocalButtonInterrupt() : message_(RegisterWindowMessageW(kMessageName)) {}

HRESULT CReturnToLocalButtonInterrupt::Create(Dorvik::IDorvikRegisters* registers,
                                              Dorvik::IModuleInterruptNotify** sink) {
    if (!sink) return E_POINTER;
    *sink = nullptr;
    CReturnToLocalButtonInterrupt* made = nullptr;
    const HRESULT hr = CreateInstance(&made);
    if (FAILED(hr)) return hr;
    made->SetRegisters(registers);
    *sink = made;
    return S_OK;
}

void CReturnToLocalButtonInterrupt::Notify() {
    if (!registers_) _com_issue_error(E_POINTER);
    BYTE value = 0;
    const HRESULT hr = registers_->ReadRegister(kButtonRegister, &value, 1);
    if (FAILED(hr)) _com_issue_errorex(hr, registers_, Dorvik::IDorvikRegisters::iid);
    // Only bit 3 counts: 0x0A passes, 0x07 does not.
    if (value & kButtonPressed) {
        DWORD recipients = BSM_APPLICATIONS;
        // Posted, not sent, so a slow window cannot hold up the interrupt call.
        BroadcastSystemMessage(BSF_POSTMESSAGE, &recipients, message_, 0, 0);
    }
}

HRESULT CReturnToLocalButtonInterrupt::raw_OnInterrupt(ULONG, ULONG) {
    try {
        Notify();
    } catch (...) {
        // The button is read again at its next interrupt.
    }
    return S_OK;
}

HRESULT CReturnToLocalButtonInterrupt::raw_OnError(HRESULT) { return S_OK; }
