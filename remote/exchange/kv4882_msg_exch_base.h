#pragma once
// What the channels and the parser call of the message-exchange control.
//
// The control itself (CKv4882MsgExch, remote/executive) sits above the
// parser and the channels, which must not link it; they reach it through
// this header-only abstract base. The first six operations are the ones a
// channel reports to, in their slot order; the rest are the status and
// error-queue operations of the common commands, the error read-out and the
// channels' own reports.
#include "platform/com/com_error.h"
#include "platform/win/wintypes.h"

namespace quor::remote {

class CKv4882MsgExchBase {
public:
    virtual ~CKv4882MsgExchBase() = default;

    // The channel's remote or lockout state was set (changed or not).
    virtual void RemoteStateChanged(bool remote) = 0;
    virtual void LockoutStateChanged(bool lockout) = 0;
    // Empties the channel's queues and clears message available.
    virtual void DeviceClear() = 0;
    virtual void DeviceTrigger() = 0;
    // New input arrived: false (and an interrupted-query error queued) when a
    // response was still waiting, true otherwise.
    virtual bool CheckInterruptedQuery() = 0;
    // The status byte; the pending service request counts as serviced.
    virtual BYTE SerialPoll() = 0;

    // Queues one error (an HRESULT with optional error information).
    virtual void InsertError(const _com_error& error) = 0;
    // The oldest error, or "No error" with code 0. `text` is a new array
    // (delete[]) holding the text and its terminating zero.
    virtual void GetNextError(char** text, SHORT* code) = 0;

    virtual void ClearStatus() = 0;                      // *CLS
    virtual void OperationComplete() = 0;                // *OPC
    virtual BYTE ReadEventStatus() = 0;                  // *ESR?: the register, then 0
    virtual BYTE GetEventStatusEnable() = 0;             // *ESE?
    virtual void SetEventStatusEnable(BYTE value) = 0;   // *ESE
    virtual BYTE GetServiceRequestEnable() = 0;          // *SRE?
    virtual void SetServiceRequestEnable(BYTE value) = 0;  // *SRE: bit 0x40 is dropped
    virtual BYTE GetStatusByte() = 0;                    // *STB?
    // The controller has (true) or has no longer (false) a response to read.
    virtual void SetMessageAvailable(bool available) = 0;

protected:
    CKv4882MsgExchBase() = default;
    CKv4882MsgExchBase(const CKv4882MsgExchBase&) = delete;
    CKv4882MsgExchBase& operator=(const CKv4882MsgExchBase&) = delete;
};

}  // namespace quor::remote
