#pragma once
// The host interface of a module on the platform transport, through its
// registers: the link state, the two packet FIFOs behind the data port and
// the command mailbox that the flash driver uses. A failed register call
// raises the COM error; calls without registers raise E_POINTER.
#include <cstddef>
#include <cstdint>
#include <functional>

#include "outside/dorvik/dorvik.h"
#include "platform/com/com_ptr.h"
#include "platform/win/model_clock.h"

class CDorvik {
public:
    static constexpr std::size_t kFifoSize = 2047;
    // How long a FIFO or the mailbox is waited for, on the link's clock.
    static constexpr DWORD kFifoWait = 1000;  // ms

    // The registers.
    enum : ULONG {
        kLinkState = 0,
        kDataPort = 4,
        kDoorbell = 6,
        kMailboxControl = 7,
        kLinkStateFlags = 11,
        kMode = 14,
        kStatus = 17,
        kReceiveStatus = 18,
        kTransmitStatus = 19,
        kReceivePending = 20,
        kTransmitSpace = 21,
        kReceiveCount = 22,
        kTransmitCount = 23,
    };
    static constexpr BYTE kFlashMode = 0x73;

    void SetRegisters(Dorvik::IDorvikRegisters* registers) { registers_ = registers; }
    void SetClock(CModelClock* clock) { clock_ = clock; }
    CModelClock& GetClock() const { return *clock_; }

    BYTE ReadRegisterByte(ULONG reg);
    bool ReadLinkState(int& state);
    // Steps through the states below the target; false above 3.
    bool SetLinkState(int target);
    // False when the FIFO did not take or give all bytes within kFifoWait.
    bool ReadFifo(BYTE* buffer, std::size_t count);
    bool WriteFifo(const BYTE* buffer, std::size_t count);
    void FlushReceiveFifo();
    std::size_t ReceiveFifoCount();
    std::size_t TransmitFifoCount();

    void PulseControl2();
    void PulseControl1();
    // False when the access already was as asked (nothing is written then).
    bool SetFlashAccess(bool on);
    void StartWriteCommand();
    void StartReadCommand();
    bool IsCommandBusy();
    // False for more than kFifoSize bytes, with nothing written.
    bool WriteMailbox(const BYTE* buffer, std::size_t length);
    // The number of bytes read, fewer when the mailbox stayed empty.
    std::size_t ReadMailbox(BYTE* buffer, std::size_t length);

private:
    Dorvik::IDorvikRegisters& Registers() const;
    void WriteRegisterByte(ULONG reg, BYTE value);
    std::size_t FifoCount(ULONG count_register, ULONG status_register);
    // Moves up to `count` bytes as `ready` says they can go, pausing between
    // rounds, for at most kFifoWait; the number moved.
    std::size_t Pump(std::size_t count, DWORD pause, const std::function<std::size_t()>& ready,
                     const std::function<void(std::size_t done, std::size_t chunk)>& move);
    // Reads `chunk` bytes of the data port.
    void MovePort(BYTE* buffer, std::size_t chunk);

    CComPtr<Dorvik::IDorvikRegisters> registers_;
    CModelClock* clock_ = &CModelClock::System();
};
