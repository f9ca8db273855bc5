#pragma once
// The host interface of a module on the platform transport, through its
// registers: the link state, the two packet FIFOs behind the data port and
// the command mailbox that the flash driver uses. A failed register call
// raises the COM error; calls without registers raise E_POINTER.
//
// As the receiver of the platform-transport socket it frames the link's
// packets into the transmit FIFO and runs the receive thread "Dorvik Rx
// Proc", which hands each frame of the receive FIFO to its list 2 key
// (0,0,0), woken by the module's interrupt or every 10 ms. On the module's
// request it writes statistics to "C:\Dorvik.log" ("Dorvik Stat Log").
//
// One transmit lock orders the frames of every sender and each mailbox
// command: a frame never interleaves with another or with flash access.
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <future>
#include <mutex>
#include <thread>

#include "instruments/transport/runtime/callback.h"
#include "outside/dorvik/dorvik.h"
#include "platform/com/com_ptr.h"
#include "platform/win/model_clock.h"

class PacketBufferPool;

class CDorvik : public CLinkCallback {
public:
    static constexpr std::size_t kFifoSize = 2047;
    // How long a FIFO or the mailbox is waited for, on the link's clock.
    static constexpr DWORD kFifoWait = 1000;  // ms

    // The registers.
    using enum Dorvik::HostRegister;
    static constexpr BYTE kFlashMode = 0x73;
    // The largest packet: the frame takes 2047 bytes, and the checksum needs
    // two bytes behind the packet in its block.
    static constexpr std::uint32_t kMaxPacket = 2046;
    // How long StartReceiver waits for the thread to run (real time).
    static constexpr DWORD kStartWait = 5000;  // ms
    static constexpr DWORD kStatisticsPeriod = 10000;  // ms, on the link's clock
    static constexpr BYTE kFaultBits = 0xB8;

    struct Statistics {
        std::atomic<std::uint64_t> bytesSent{0};
        std::atomic<std::uint64_t> bytesReceived{0};
        std::atomic<std::uint32_t> packetsSent{0};
        std::atomic<std::uint32_t> packetsReceived{0};
        std::atomic<std::uint32_t> badCheckSums{0};
        std::atomic<std::uint32_t> rxOversize{0};
        std::atomic<std::uint32_t> txOversize{0};
        std::atomic<std::uint32_t> rxPacketsLoop{0};
        std::atomic<std::uint32_t> txPacketsLoop{0};
        // Frames refused beyond the counts above: bad header lengths, frames
        // that stopped halfway, frames with no free block, sends while the
        // flash owns the data port.
        std::atomic<std::uint32_t> rxBadHeader{0};
        std::atomic<std::uint32_t> rxTimeouts{0};
        std::atomic<std::uint32_t> rxNoBuffer{0};
        std::atomic<std::uint32_t> txRefused{0};
        void Clear();
    };

    CDorvik();
    ~CDorvik();
    CDorvik(const CDorvik&) = delete;
    CDorvik& operator=(const CDorvik&) = delete;

    // Starts the receive thread on the module at the location; false when
    // the thread could not reach the module's registers.
    bool StartReceiver(PacketBufferPool* pool, BYTE card, BYTE link, BYTE unit, BYTE slot);
    void StopReceiver();
    void StopStatistics();
    bool IsReceiving() const { return rx_running_; }
    bool IsLoggingStatistics() const { return stat_running_; }
    bool IsLoopback() const { return loopback_; }
    const Statistics& GetStatistics() const { return stats_; }

    // One packet into the transmit FIFO; the block goes back to the pool.
    // 1 when it went, 0 otherwise.
    std::uint8_t SendPacket(std::uint8_t* data, std::uint32_t length);
    // Brings the link up and waits for five changes of the module's software
    // status; false (and a line in "c:\post.log") otherwise.
    bool WaitForModuleReady(DWORD timeout);
    // The module's interrupt: wakes the receive thread.
    void OnInterrupt();
    // The mailbox's owner: the flash driver holds it around each command.
    std::unique_lock<std::mutex> LockTransmit() { return std::unique_lock<std::mutex>(transmit_lock_); }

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

    void ReceiveLoop(BYTE card, BYTE link, BYTE unit, BYTE slot, std::promise<bool>& started);
    void ReceiveOne();
    bool ReadFrameHeader(BYTE* header, std::size_t& size);
    void FlushAndCount(std::atomic<std::uint32_t>& counter);
    // Drops `count` bytes of the receive FIFO (a frame with no block to take it).
    void Discard(std::size_t count);
    void LogBadChecksum(const BYTE* header, std::size_t size, const BYTE* payload, std::size_t length,
                        std::uint16_t read, std::uint16_t expected);
    void Deliver(std::uint8_t* block, std::uint32_t length, BYTE flags);
    void ActOnControl(BYTE code);
    bool WriteFrame(const BYTE* header, std::uint8_t* data, std::uint32_t length);
    void StartStatistics();
    void StatisticsLoop();
    void WriteStatistics();
    bool WaitForInterrupt(DWORD milliseconds);

    CComPtr<Dorvik::IDorvikRegisters> registers_;
    CModelClock* clock_ = &CModelClock::System();
    PacketBufferPool* pool_ = nullptr;
    CComPtr<Dorvik::IModuleInterruptNotify> sink_;
    std::mutex transmit_lock_;
    std::mutex event_lock_;
    std::condition_variable event_changed_;
    bool interrupted_ = false;
    std::atomic<bool> loopback_{false};
    std::atomic<bool> rx_stop_{false};
    std::atomic<bool> rx_running_{false};
    std::thread rx_thread_;
    std::atomic<bool> stat_stop_{false};
    std::atomic<bool> stat_running_{false};
    std::thread stat_thread_;
    std::mutex stat_lock_;  // starts and stops of the statistics thread
    Statistics stats_;
    std::uint64_t reported_received_ = 0;
    std::uint64_t reported_sent_ = 0;
};
