/*
 * Drives a module through its registers: it steps the link state, moves bytes through a data port
 * and frames packets with a length, flags and a byte sum. A receive thread waits for an interrupt
 * or a short poll, reads a frame into a pool block, checks it, acts on its control code and then
 * passes the block on or sends it back. Senders share one transmit lock, and both directions leave
 * the data port alone while the mode register shows flash access. A second thread, started and
 * stopped by received control codes, writes the counters to a log. StartReceiver must come before
 * SendPacket, which sends nothing without the pool.
 */
#include "instruments/transport/link/dorvik.h"

#include <algorithm>
#include <cstdio>
#include <iterator>

#include "instruments/transport/runtime/trace.h"
#include "instruments/transport/link/developer_log.h"
#include "instruments/transport/link/dorvik_module_access.h"
#include "instruments/transport/link/packet_buffer_pool.h"
#include "instruments/transport/link/pass_on.h"
#include "instruments/transport/link/receive_step.h"
#include "instruments/transport/link/wire.h"
#include "platform/com/com_error.h"
#include "platform/com/object.h"
#include "platform/win/thread.h"

namespace {

using Dorvik::IDorvikRegisters;
using quor::link::GetBe16;
using quor::link::PutBe16;

constexpr char kStatisticsLog[] = "C:\\Dorvik.log";
constexpr char kBadChecksumLog[] = "C:\\BadCheckSum.log";
constexpr char kPostLog[] = "c:\\post.log";

constexpr std::size_t kMinHeader = 5;
constexpr std::size_t kMaxHeader = 16;
constexpr BYTE kChecksumFlag = 0x01;
constexpr BYTE kLoopbackFlag = 0x02;
constexpr BYTE kControlMask = 0x70;
constexpr BYTE kLastByte = 0x02;  // register 19: the next byte ends the packet
constexpr BYTE kDoorbellBit = 0x01;
constexpr DWORD kPoll = 10;  // ms

// Passing an earlier sum as `start` chains blocks, so header and payload add up as one run. The
// result is the sum modulo 65536, and cutting it between blocks does not change the total.
std::uint16_t ByteSum(const BYTE* bytes, std::size_t count, unsigned start = 0) {
    for (std::size_t i = 0; i < count; ++i) start += bytes[i];
    return static_cast<std::uint16_t>(start);
}

std::string HexLine(const BYTE* bytes, std::size_t count) {
    std::string line;
    // Two digits, the space and the terminator fill the four bytes exactly.
    char digits[4];
    for (std::size_t i = 0; i < count; ++i) {
        std::snprintf(digits, sizeof digits, "%02x ", bytes[i]);
        line += digits;
    }
    return line + "\n";
}

// The transmit space that register 21 reports.
std::size_t TransmitSpace(BYTE bits) {
    // Tested from the most room down, so the larger answer wins when several bits are set: 0x14
    // gives 2000, not 0. With none of the three set, 48 bytes are still taken as free.
    if (bits & 0x20) return 2047;
    if (bits & 0x10) return 2000;
    if (bits & 0x04) return 0;
    return 48;
}

// The component's notification sink: it only wakes its receiver, and goes
// quiet once the receiver lets go of it.
class InterruptSink : public quor::com::ComObject<InterruptSink, Dorvik::IModuleInterruptNotify> {
public:
    explicit InterruptSink(CDorvik* owner) : owner_(owner) {}
    HRESULT raw_OnInterrupt(ULONG, ULONG) override {
        // Held across the call to the owner, so that Detach waits for a notification under way.
        // Once Detach returns, no notification reaches the receiver, even if the sink itself lives
        // on through another reference.
        std::lock_guard<std::mutex> hold(lock_);
        if (owner_) owner_->OnInterrupt();
        return S_OK;
    }
    HRESULT raw_OnError(HRESULT) override { return S_OK; }
    void Detach() {
        std::lock_guard<std::mutex> hold(lock_);
        owner_ = nullptr;
    }

private:
    std::mutex lock_;
    CDorvik* owner_;
};

// Register 0's value for each link state, and the wait after it is written.
struct LinkStateStep {
    BYTE value;
    DWORD settle;  // ms
};
// The index is the state that ReadLinkState and SetLinkState speak of, the first number its
// register value: state 3 is written as 7. Reordering the rows would change the meaning of both
// methods.
constexpr LinkStateStep kLinkStates[] = {{0, 0}, {2, 500}, {3, 50}, {7, 0}};

constexpr BYTE kReceiveEmpty = 0x02;
constexpr BYTE kNothingPending = 0x20;
constexpr BYTE kCommandBusy = 0x40;
// The same bit in two different registers: this one belongs to the mailbox control, kLinkUp to the
// link state flags.
constexpr BYTE kFlashAccessOn = 0x80;
constexpr BYTE kLinkUp = 0x80;

}  // namespace

IDorvikRegisters& CDorvik::Registers() const {
    if (!registers_) _com_issue_errorex(E_POINTER, nullptr, IDorvikRegisters::iid);
    return *registers_;
}

BYTE CDorvik::ReadRegisterByte(ULONG reg) {
    BYTE value = 0;
    CheckDorvik(Registers().ReadRegister(reg, &value, 1), IDorvikRegisters::iid);
    return value;
}

void CDorvik::WriteRegisterByte(ULONG reg, BYTE value) {
    CheckDorvik(Registers().WriteRegister(reg, &value, 1), IDorvikRegisters::iid);
}

bool CDorvik::ReadLinkState(int& state) {
    // Only the low three bits carry the state. 1, 4, 5 and 6 match no row and give false, with
    // `state` left as it was.
    const BYTE value = ReadRegisterByte(kLinkState) & 0x07;
    const auto found = std::find_if(std::begin(kLinkStates), std::end(kLinkStates),
                                    [value](const LinkStateStep& step) { return step.value == value; });
    if (found == std::end(kLinkStates)) return false;
    state = static_cast<int>(found - std::begin(kLinkStates));
    return true;
}

bool CDorvik::SetLinkState(int target) {
    if (target < 0 || target > 3) return false;
    int state = 0;
    if (!ReadLinkState(state)) return false;
    if (state == target) return true;
    // The recursion passes through each lower state from 1 up, with its wait. From state 0 to 3
    // the register gets 2 (500 ms), 3 (50 ms) and 7. Going down from 3 to 2 also passes through
    // state 1, since only an exact match ends the recursion early; targets 0 and 1 are written
    // directly.
    if (target > 1 && !SetLinkState(target - 1)) return false;
    WriteRegisterByte(kLinkState, kLinkStates[target].value);
    if (kLinkStates[target].settle) clock_->Sleep(kLinkStates[target].settle);
    if (target == 3) CheckDorvik(Registers().SetBits(kLinkStateFlags, kLinkUp), IDorvikRegisters::iid);
    return true;
}

std::size_t CDorvik::FifoCount(ULONG count_register, ULONG status_register) {
    // The count register holds whole groups of eight, bits 2 to 4 of the status the remainder:
    // count 5 with status 0x0C gives 5 * 8 + 3 = 43. The largest result, 255 * 8 + 7, is
    // kFifoSize.
    return std::size_t{ReadRegisterByte(count_register)} * 8 + ((ReadRegisterByte(status_register) >> 2) & 0x07);
}

std::size_t CDorvik::ReceiveFifoCount() { return FifoCount(kReceiveCount, kReceiveStatus); }
std::size_t CDorvik::TransmitFifoCount() { return FifoCount(kTransmitCount, kTransmitStatus); }

std::size_t CDorvik::Pump(std::size_t count, DWORD pause, const std::function<std::size_t()>& ready,
                          const std::function<void(std::size_t done, std::size_t chunk)>& move) {
    const unsigned long long started = clock_->Now();
    std::size_t done = 0;
    while (done < count) {
        const std::size_t chunk = std::min(count - done, ready());
        if (chunk > 0) {
            move(done, chunk);
            done += chunk;
        } else {
            // The limit is tested only in a round where nothing could move, and it runs from the
            // start of the call, not from the last progress. A steady flow may therefore go on
            // past kFifoWait, while the first stall after that ends the move.
            if (clock_->Now() - started >= kFifoWait) break;
            clock_->Sleep(pause);
        }
    }
    return done;
}

void CDorvik::MovePort(BYTE* buffer, std::size_t chunk) {
    CheckDorvik(Registers().ReadRegister(kDataPort, buffer, static_cast<ULONG>(chunk)), IDorvikRegisters::iid);
}

bool CDorvik::ReadFifo(BYTE* buffer, std::size_t count) {
    return Pump(count, 10, [this] { return ReceiveFifoCount(); },
                [&](std::size_t done, std::size_t chunk) { MovePort(buffer + done, chunk); }) == count;
}

bool CDorvik::WriteFifo(const BYTE* buffer, std::size_t count) {
    // The room is what the fill count leaves of the FIFO. The minimum keeps the unsigned
    // subtraction from wrapping to a huge chunk.
    return Pump(count, 10, [this] { return kFifoSize - std::min(TransmitFifoCount(), kFifoSize); },
                [&](std::size_t done, std::size_t chunk) {
                    CheckDorvik(Registers().WriteRegister(kDataPort, buffer + done, static_cast<ULONG>(chunk)),
                                IDorvikRegisters::iid);
                }) == count;
}

void CDorvik::FlushReceiveFifo() {
    // Bounded, so that a status that never reads empty cannot hold the thread.
    for (std::size_t read = 0; read <= 2 * kFifoSize; ++read) {
        if (ReadRegisterByte(kReceiveStatus) & kReceiveEmpty) return;
        ReadRegisterByte(kDataPort);
    }
}

void CDorvik::PulseControl2() { CheckDorvik(Registers().SetBits(kMailboxControl, 0x02), IDorvikRegisters::iid); }
void CDorvik::PulseControl1() { CheckDorvik(Registers().SetBits(kMailboxControl, 0x01), IDorvikRegisters::iid); }

bool CDorvik::SetFlashAccess(bool on) {
    const bool is_on = ReadRegisterByte(kMode) == kFlashMode;
    if (on == is_on) return false;
    if (on) {
        // The mode changes first, so that ReceiveOne and SendPacket, which both look at it, keep
        // off the data port before the mailbox is opened. Switching off runs the other way round:
        // the mailbox closes before the mode lets frames through again.
        WriteRegisterByte(kMode, kFlashMode);
        WriteRegisterByte(kMailboxControl, kFlashAccessOn);
        clock_->Sleep(1);
    } else {
        WriteRegisterByte(kMailboxControl, 0);
        WriteRegisterByte(kMode, 0);
    }
    return true;
}

// Both commands keep the access bit 0x80 set and raise 0x40, the bit that IsCommandBusy reads
// back.
void CDorvik::StartWriteCommand() { WriteRegisterByte(kMailboxControl, 0xC0); }
void CDorvik::StartReadCommand() { WriteRegisterByte(kMailboxControl, 0xE0); }
bool CDorvik::IsCommandBusy() { return (ReadRegisterByte(kMailboxControl) & kCommandBusy) != 0; }

bool CDorvik::WriteMailbox(const BYTE* buffer, std::size_t length) {
    if (length > kFifoSize) return false;
    // Written in one call without asking for room, unlike WriteFifo.
    CheckDorvik(Registers().WriteRegister(kDataPort, buffer, static_cast<ULONG>(length)), IDorvikRegisters::iid);
    return true;
}

std::size_t CDorvik::ReadMailbox(BYTE* buffer, std::size_t length) {
    const auto available = [this] {
        const std::size_t counted = std::size_t{ReadRegisterByte(kReceiveCount)} * 8;
        // The count register knows only groups of eight, so a tail shorter than that reads as 0.
        // While the pending register still reports data, the tail is taken byte by byte: ten
        // waiting bytes go as one chunk of eight and two of one.
        if (counted == 0 && !(ReadRegisterByte(kReceivePending) & kNothingPending)) return std::size_t{1};
        return counted;
    };
    return Pump(length, 1, available, [&](std::size_t done, std::size_t chunk) { MovePort(buffer + done, chunk); });
}

// ---- the receiver ------------------------------------------------------------

void CDorvik::Statistics::Clear() {
    // Two loops because the counters have two widths. Each is cleared by itself, so a reader at
    // that moment may see old and new values side by side.
    for (auto* count : {&bytesSent, &bytesReceived}) *count = 0;
    for (auto* count : {&packetsSent, &packetsReceived, &badCheckSums, &rxOversize, &txOversize, &rxPacketsLoop,
                        &txPacketsLoop, &rxBadHeader, &rxTimeouts, &rxNoBuffer, &txRefused})
        *count = 0;
}

CDorvik::CDorvik() {
    InterruptSink* sink = nullptr;
    if (SUCCEEDED(InterruptSink::CreateInstance(&sink, this))) sink_.Attach(sink);
}

CDorvik::~CDorvik() {
    // The receiver stops first, since a control code in its thread could start the statistics
    // thread again. The sink is cut off last, before the members that OnInterrupt uses are gone.
    StopReceiver();
    StopStatistics();
    if (sink_) static_cast<InterruptSink*>(sink_.p)->Detach();
}

void CDorvik::OnInterrupt() {
    {
        // The flag changes under the lock, so a wait between testing it and falling asleep cannot
        // miss the notification.
        std::lock_guard<std::mutex> hold(event_lock_);
        interrupted_ = true;
    }
    event_changed_.notify_one();
}

// The event is auto-reset: a wait takes the interrupt that ended it.
bool CDorvik::WaitForInterrupt(DWORD milliseconds) {
    std::unique_lock<std::mutex> hold(event_lock_);
    const bool woken = event_changed_.wait_for(hold, std::chrono::milliseconds(milliseconds),
                                               [this] { return interrupted_ || rx_stop_.load(); });
    interrupted_ = false;
    return woken;
}

// Must not be called from the receive thread: StopReceiver would skip the join there, and
// assigning to a std::thread that is still joinable ends the program. The pool and the counters
// are set before the new thread exists, because it uses the pool pointer without a lock.
bool CDorvik::StartReceiver(PacketBufferPool* pool, BYTE card, BYTE link, BYTE unit, BYTE slot) {
    StopReceiver();
    stats_.Clear();
    pool_ = pool;
    // StopReceiver has just set this flag; left set, it would end the new thread's loop before its
    // first frame.
    rx_stop_ = false;
    // Shared: a thread that reports after the wait gave up still has it.
    auto started = std::make_shared<std::promise<bool>>();
    std::future<bool> running = started->get_future();
    rx_thread_ = std::thread([this, card, link, unit, slot, started] { ReceiveLoop(card, link, unit, slot, *started); });
    if (running.wait_for(std::chrono::milliseconds(kStartWait)) == std::future_status::ready && running.get())
        return true;
    TraceError("CDorvik::StartReceiver: the receive thread did not reach the module");
    StopReceiver();
    return false;
}

void CDorvik::StopReceiver() {
    rx_stop_ = true;
    // Wakes the thread from its wait, so the stop is seen without waiting for the poll to run out.
    // A thread cannot join itself, so a stop from the receive thread only leaves the flag set.
    OnInterrupt();
    if (rx_thread_.joinable() && rx_thread_.get_id() != std::this_thread::get_id()) rx_thread_.join();
}

void CDorvik::ReceiveLoop(BYTE card, BYTE link, BYTE unit, BYTE slot, std::promise<bool>& started) {
    quor::win::set_thread_name("Dorvik Rx Proc");
    const HRESULT initialized = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    CComPtr<Dorvik::IDorvikInterruptSource> interrupts;
    CComPtr<Dorvik::IDorvikPlatform> platform;  // held while the registers are used
    bool reached = false;
    try {
        platform = CreateDorvikPlatform(kDorvikAccessContexts | CLSCTX_REMOTE_SERVER);
        const CComPtr<Dorvik::IDorvikModule> module = FindDorvikModule(*platform, card, link, unit, slot);
        CComPtr<IDorvikRegisters> registers;
        if (module) module.QueryInterface(&registers);
        if (registers) {
            SetRegisters(registers);
            module.QueryInterface(&interrupts);
            // A module without an interrupt source is accepted, and the poll alone then finds its
            // frames. If the source exists but refuses the sink, CheckDorvik raises, `reached`
            // stays false and the start fails.
            if (interrupts) {
                interrupts->UnregisterSink();
                CheckDorvik(interrupts->RegisterSink(sink_), Dorvik::IDorvikInterruptSource::iid);
            }
            reached = true;
        }
    } catch (const _com_error& error) {
        TraceError("CDorvik: the module's registers cannot be reached (0x%08x)", static_cast<unsigned>(error.Error()));
    }
    // Set before the promise, so IsReceiving already answers true when StartReceiver returns true.
    rx_running_ = reached;
    started.set_value(reached);
    bool failing = false;
    while (reached && !rx_stop_) {
        WaitForInterrupt(kPoll);
        if (rx_stop_) break;
        bool failed = false;
        const bool go_on = quor::link::RunReceiveStep("Dorvik Rx thread", [&] {
            try {
                ReceiveOne();
            } catch (const _com_error& error) {
                // Traced once per run of failures, so that a module gone does not flood the trace.
                if (!failing) TraceError("WARNING: COM error 0x%08x from Dorvik Rx thread", static_cast<unsigned>(error.Error()));
                failed = true;
            }
        });
        // A step that succeeds ends the run of failures, so the next error is traced again.
        failing = failed;
        if (!go_on) break;
    }
    // The COM pointers are released by hand, because their destructors would only run after
    // CoUninitialize. With registers_ empty, later register calls raise E_POINTER until
    // SetRegisters is called or a new start fills it.
    if (interrupts) interrupts->UnregisterSink();
    interrupts.Release();
    registers_.Release();
    platform.Release();
    // Each successful CoInitializeEx needs its own CoUninitialize; a failed one must have none.
    if (SUCCEEDED(initialized)) CoUninitialize();
    rx_running_ = false;
}

// Header lengths 5 to 16 are read (bytes past the fifth skipped); others
// cannot be told from noise and flush the FIFO.
bool CDorvik::ReadFrameHeader(BYTE* header, std::size_t& size) {
    if (!ReadFifo(header, 1)) {
        FlushAndCount(stats_.rxTimeouts);
        return false;
    }
    // The first byte is the length of the whole header, itself included, so size - 1 bytes are
    // still to come. A zero flushes the FIFO like other bad lengths but is not counted.
    size = header[0];
    if (size == 0) {
        FlushReceiveFifo();
        return false;
    }
    if (size < kMinHeader || size > kMaxHeader) {
        FlushAndCount(stats_.rxBadHeader);
        return false;
    }
    if (!ReadFifo(header + 1, size - 1)) {
        FlushAndCount(stats_.rxTimeouts);
        return false;
    }
    return true;
}

// Counted once the FIFO is clean, so that a count seen means the next frame reads clean.
void CDorvik::FlushAndCount(std::atomic<std::uint32_t>& counter) {
    FlushReceiveFifo();
    ++counter;
}

void CDorvik::Discard(std::size_t count) {
    BYTE sink[64];
    while (count > 0) {
        const std::size_t chunk = std::min(count, sizeof sink);
        // A chunk that does not arrive in time means the frame broke off. The FIFO is emptied
        // instead of waiting again for each remaining chunk.
        if (!ReadFifo(sink, chunk)) {
            FlushReceiveFifo();
            return;
        }
        count -= chunk;
    }
}

// Takes at most one frame per call. Each path that drops a frame empties the FIFO or reads past
// the frame, because nothing else marks where the next header begins.
void CDorvik::ReceiveOne() {
    if (ReadRegisterByte(kMode) == kFlashMode) return;
    if (ReadRegisterByte(kReceivePending) & kNothingPending) return;
    BYTE header[kMaxHeader] = {};
    std::size_t size = 0;
    if (!ReadFrameHeader(header, size)) return;
    // Bytes 2 and 3 hold the payload length, high byte first, and byte 4 the flags. The header 05
    // 00 01 2C 01 announces 300 bytes plus a two-byte checksum, so 302 bytes go into the block.
    const std::uint32_t length = GetBe16(header + 2);
    const BYTE flags = header[4];
    const std::size_t trailer = (flags & kChecksumFlag) ? 2 : 0;
    if (length > kFifoSize || length + trailer > PacketBufferPool::kBlockSize) {
        FlushAndCount(stats_.rxOversize);
        return;
    }
    std::uint8_t* block = pool_ ? pool_->Allocate() : nullptr;
    if (!block) {
        // Read into nothing, so that the next frame starts clean.
        Discard(length + trailer);
        ++stats_.rxNoBuffer;
        return;
    }
    if (!ReadFifo(block, length + trailer)) {
        pool_->Release(block);
        FlushAndCount(stats_.rxTimeouts);
        return;
    }
    if (trailer) {
        // The sum covers the header, including skipped extra bytes, and the payload. Header 05 00
        // 00 02 01 adds up to 8; with the payload 10 20 (hex) the sum is 0x38, and the trailer
        // must read 00 38.
        const std::uint16_t expected = ByteSum(block, length, ByteSum(header, size));
        const auto read = static_cast<std::uint16_t>(GetBe16(block + length));
        if (read != expected) {
            LogBadChecksum(header, size, block, length, read, expected);
            pool_->Release(block);
            FlushAndCount(stats_.badCheckSums);
            return;
        }
    }
    // Only after the checksum has passed, and before delivery, so a code already applies to its
    // own frame: the frame that switches loopback on is itself sent back. One that clears the
    // counters is counted afterwards as the first.
    ActOnControl(flags & kControlMask);
    // The block is given away here and must not be touched afterwards; the counting below needs
    // only the lengths.
    Deliver(block, length, flags);
    stats_.bytesReceived += size + length + trailer;
    ++stats_.packetsReceived;
}

void CDorvik::Deliver(std::uint8_t* block, std::uint32_t length, BYTE flags) {
    if ((flags & kLoopbackFlag) || loopback_) {
        ++stats_.rxPacketsLoop;
        SendPacket(block, length);
        return;
    }
    quor::link::PassOn(*this, *pool_, 2, 0, block, length);
}

// Runs in the receive thread, so a stop of the statistics holds reception until their thread has
// ended. Codes not listed, 0 among them, change nothing.
void CDorvik::ActOnControl(BYTE code) {
    switch (code) {
        case 0x10: StartStatistics(); break;
        case 0x20: StopStatistics(); break;
        case 0x30: loopback_ = true; break;
        case 0x40: loopback_ = false; break;
        case 0x50: stats_.Clear(); break;
        default: break;
    }
}

void CDorvik::LogBadChecksum(const BYTE* header, std::size_t size, const BYTE* payload, std::size_t length,
                             std::uint16_t read, std::uint16_t expected) {
    const quor::link::LogTime time = quor::link::LocalLogTime();
    char line[64];
    std::string text = "\n\n*** " + time.text + " " + time.half + " ***\n";
    // The dump ends with the payload; the two trailer bytes appear as checksumRead below.
    text += HexLine(header, size) + HexLine(payload, length);
    std::snprintf(line, sizeof line, "checksumRead     %04x\n", read);
    text += line;
    std::snprintf(line, sizeof line, "checksumExpected %04x\n", expected);
    text += line;
    quor::link::AppendDeveloperLog(kBadChecksumLog, text);
}

// Once there are data and a pool, the block is handed to Release on each path, sent or not, so the
// caller must not use it afterwards. The data may begin inside its block, which is why the room
// behind it is measured from the block's start.
std::uint8_t CDorvik::SendPacket(std::uint8_t* data, std::uint32_t length) {
    if (!data || !pool_) return 0;
    const std::uint8_t* block = pool_->BlockOf(data);
    if (length > kMaxPacket || !block || data + length + 2 > block + PacketBufferPool::kBlockSize) {
        ++stats_.txOversize;
        pool_->Release(data);
        return 0;
    }
    bool sent = false;
    try {
        // Held from the mode check to the doorbell, so the mode cannot be changed in between by an
        // owner of LockTransmit. Being inside the try block, it is also released when a register
        // call raises.
        const std::lock_guard<std::mutex> hold(transmit_lock_);
        if (ReadRegisterByte(kMode) == kFlashMode) {
            // The mailbox owns the data port: the frame would become flash commands.
            ++stats_.txRefused;
        } else {
            const BYTE flags = loopback_ ? (kChecksumFlag | kLoopbackFlag) : kChecksumFlag;
            const BYTE header[kMinHeader] = {static_cast<BYTE>(kMinHeader), 0, static_cast<BYTE>(length >> 8),
                                             static_cast<BYTE>(length), flags};
            // Written into the block right behind the packet, the two bytes that the room check
            // above reserved.
            PutBe16(data + length, ByteSum(data, length, ByteSum(header, kMinHeader)));
            sent = WriteFrame(header, data, length);
            if (!sent) ++stats_.txRefused;
        }
    } catch (const _com_error& error) {
        TraceError("CDorvik::SendPacket: COM error 0x%08x", static_cast<unsigned>(error.Error()));
    }
    pool_->Release(data);
    if (!sent) return 0;
    // Five header bytes and two of checksum are counted with the packet.
    stats_.bytesSent += length + 7;
    ++stats_.packetsSent;
    if (loopback_) ++stats_.txPacketsLoop;
    return 1;
}

// Header, then all but the last byte, the end mark, the last byte and the
// doorbell; straight to the data port while the space register vouches for
// the room, through the FIFO's wait otherwise.
bool CDorvik::WriteFrame(const BYTE* header, std::uint8_t* data, std::uint32_t length) {
    // Read once and counted down from there. With 48 bytes reported, a packet of 41 still goes
    // straight through: 5 + 42 + 1. One of 42 does not fit after the header, and from then on
    // `space` is 0, so the last byte takes the waiting path too.
    std::size_t space = TransmitSpace(ReadRegisterByte(kTransmitSpace));
    const auto put = [&](const BYTE* bytes, std::size_t count) {
        if (count <= space) {
            CheckDorvik(Registers().WriteRegister(kDataPort, bytes, static_cast<ULONG>(count)), IDorvikRegisters::iid);
            space -= count;
            return true;
        }
        space = 0;
        return WriteFifo(bytes, count);
    };
    const std::size_t total = length + 2;
    if (!put(header, kMinHeader) || !put(data, total - 1)) return false;
    CheckDorvik(Registers().SetBits(kTransmitStatus, kLastByte), IDorvikRegisters::iid);
    if (!put(data + total - 1, 1)) return false;
    // Cleared and then set, so the bit rises from 0 to 1 for each frame, whatever it was before.
    CheckDorvik(Registers().ClearBits(kDoorbell, kDoorbellBit), IDorvikRegisters::iid);
    CheckDorvik(Registers().SetBits(kDoorbell, kDoorbellBit), IDorvikRegisters::iid);
    return true;
}

bool CDorvik::WaitForModuleReady(DWORD timeout) {
    BYTE last = ReadRegisterByte(kStatus);
    if (!SetLinkState(3)) return false;
    // Taken after the link is up, so the waits of SetLinkState do not use up the timeout. At most
    // one change is seen per 10 ms poll, and five changes need at least five polls.
    const unsigned long long started = clock_->Now();
    int changes = 0;
    while (changes < 5 && clock_->Now() - started < timeout) {
        clock_->Sleep(kPoll);
        const BYTE value = ReadRegisterByte(kStatus);
        if ((value ^ last) & 0x01) ++changes;
        last = value;
    }
    // Fault bits in the last status add a line to the log but do not alter the result, which rests
    // on the changes alone.
    if ((last & kFaultBits) || changes < 5) {
        const quor::link::LogTime time = quor::link::LocalLogTime();
        char line[64];
        std::snprintf(line, sizeof line, "[%s %s] 0x%02x\n", time.text.c_str(), time.half, last);
        quor::link::AppendDeveloperLog(kPostLog, line);
    }
    return changes >= 5;
}

// ---- statistics --------------------------------------------------------------

void CDorvik::StartStatistics() {
    std::lock_guard<std::mutex> hold(stat_lock_);
    if (stat_running_) return;
    // A thread that has finished stays joinable until joined, and assigning over it would end the
    // program.
    if (stat_thread_.joinable()) stat_thread_.join();
    stat_stop_ = false;
    // Set here and not in the thread, so a second start right after this one already sees it.
    stat_running_ = true;
    stat_thread_ = std::thread([this] { StatisticsLoop(); });
}

void CDorvik::StopStatistics() {
    std::lock_guard<std::mutex> hold(stat_lock_);
    stat_stop_ = true;
    // Joined with stat_lock_ held, which cannot deadlock because the statistics thread does not
    // take that lock.
    if (stat_thread_.joinable()) stat_thread_.join();
}

void CDorvik::StatisticsLoop() {
    quor::win::set_thread_name("Dorvik Stat Log");
    while (!stat_stop_) {
        // The period passes in short sleeps so that a stop is noticed between them. A stop in
        // mid-period ends the loop without a last report.
        const unsigned long long started = clock_->Now();
        while (!stat_stop_ && clock_->Now() - started < kStatisticsPeriod) clock_->Sleep(kPoll);
        if (!stat_stop_) WriteStatistics();
    }
    stat_running_ = false;
}

void CDorvik::WriteStatistics() {
    const quor::link::LogTime time = quor::link::LocalLogTime();
    // Read once, so the totals printed and the rates worked out below come from the same values.
    const std::uint64_t received = stats_.bytesReceived;
    const std::uint64_t sent = stats_.bytesSent;
    char text[1024];
    int used = std::snprintf(
        text, sizeof text,
        "\n\n*** %s %s *** Lpbk %s\npacketsRx:       %u\npacketsTx:       %u\nbytesRx:         %llu\n"
        "bytesTx:         %llu\nbadCheckSum:     %u\nrxOversize:      %u\ntxOversize:      %u\n"
        "rxPacketsLoop:   %u\ntxPacketsLoop:   %u\n",
        time.text.c_str(), time.half, loopback_ ? "On" : "Off", stats_.packetsReceived.load(),
        stats_.packetsSent.load(), static_cast<unsigned long long>(received), static_cast<unsigned long long>(sent),
        stats_.badCheckSums.load(), stats_.rxOversize.load(), stats_.txOversize.load(), stats_.rxPacketsLoop.load(),
        stats_.txPacketsLoop.load());
    // The rates are left out when neither total has moved since the last report. 50,000 bytes more
    // in a period of 10,000 ms give 50,000 * 1000 / 10,000 = 5000 per second.
    if (received != reported_received_ || sent != reported_sent_) {
        std::snprintf(text + used, sizeof text - static_cast<std::size_t>(used),
                      "rx rate (Bps):   %llu\ntx rate (Bps):   %llu\n",
                      static_cast<unsigned long long>((received - reported_received_) * 1000 / kStatisticsPeriod),
                      static_cast<unsigned long long>((sent - reported_sent_) * 1000 / kStatisticsPeriod));
    }
    // Used by the statistics thread alone, so these two need no lock.
    reported_received_ = received;
    reported_sent_ = sent;
    quor::link::AppendDeveloperLog(kStatisticsLog, text);
}
