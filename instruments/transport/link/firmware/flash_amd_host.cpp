/*
 * Runs flash jobs on a worker thread by sending AMD command cycles through the receiver's mailbox.
 * The constructor first identifies the devices, because the geometry and timeouts found there
 * govern the range checks and the waits of later jobs. Run takes each job from the base class
 * queue and hands it to Carry, which checks it and calls the program, erase, read or compare step.
 * These steps build on MailboxCommand for address and data pairs and on ReadRequest for data, and
 * both wait for the command to complete. The blank_ table remembers per sector what a blank check
 * found until a program or erase discards it.
 */
#include "instruments/transport/link/firmware/flash_amd_host.h"

#include <chrono>

#include "instruments/transport/runtime/exceptions.h"
#include "instruments/transport/runtime/trace.h"
#include "instruments/transport/link/dorvik.h"
#include "instruments/transport/link/firmware/exception_name.h"
#include "platform/com/com_error.h"
#include "platform/win/thread.h"

namespace {

// Bus addresses of the command cycles (device word addresses 0x555, 0x2AA, 0x55).
constexpr std::uint32_t kUnlockAddress1 = 0x1554;
constexpr std::uint32_t kUnlockAddress2 = 0x0AA8;
constexpr std::uint32_t kCfiAddress = 0x0154;
constexpr std::uint32_t kCfiStart = 0x40;  // byte address of CFI word 0x10
constexpr std::size_t kPairBytes = 8;
constexpr DWORD kShortCommand = 1;  // ms
// Marks a sector in blank_ whose content has not been checked; 1 stands for blank and 0 for not
// blank.
constexpr BYTE kUnknown = 0xFF;
constexpr int kJobPause = 10;  // ms after each job

// Most significant byte first: 0x00001554 is stored as 00 00 15 54.
void PutBe32(std::uint8_t* at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) at[i] = static_cast<std::uint8_t>(value >> (24 - 8 * i));
}
std::uint32_t GetBe32(const std::uint8_t* at) {
    return std::uint32_t{at[0]} << 24 | std::uint32_t{at[1]} << 16 | std::uint32_t{at[2]} << 8 | at[3];
}

// The steady clock keeps timeouts right when the system time is changed.
std::uint64_t Milliseconds() {
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                          std::chrono::steady_clock::now().time_since_epoch())
                                          .count());
}

}  // namespace

FlashAmdHost::FlashAmdHost(std::uint32_t base_address, std::uint32_t devices, std::uint8_t device_width,
                           CDorvik* access)
    : FlashAmd(base_address, devices, device_width), access_(access) {
    try {
        if (access_) access_->SetFlashAccess(false);
    } catch (const _com_error& error) {
        TraceError("FlashAmdHost: the flash access cannot be set (0x%08x)", static_cast<unsigned>(error.Error()));
    }
    Identify();
    // Sized from the sector count that Identify has just found; it stays empty when the devices
    // gave no geometry.
    blank_.assign(sector_count_, kUnknown);
    // Started last, since the worker uses the table, geometry and timeouts set above.
    thread_ = std::thread([this] { Run(); });
    while (!running_) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

FlashAmdHost::~FlashAmdHost() {
    // The worker uses this object's members, so it must have ended before they are destroyed.
    StopThread();
    if (thread_.joinable()) thread_.join();
}

// Takes the mutex first, then switches the flash access on. If the second step fails, the result
// is false but the mutex is still held, so callers call Unlock even after a failure, as Identify
// and FlashLock do.
bool FlashAmdHost::Lock() {
    if (!TakeDriverMutex("FlashAmdHost::Lock: Timeout while waiting for the flash to be unlocked")) return false;
    if (!access_) return false;
    try {
        return access_->SetFlashAccess(true);
    } catch (const _com_error&) {
        return false;
    }
}

bool FlashAmdHost::Unlock() {
    if (!ReleaseDriverMutex("FlashAmdHost::Unlock: Flash is not locked")) return false;
    if (!access_) return false;
    try {
        return access_->SetFlashAccess(false);
    } catch (const _com_error&) {
        return false;
    }
}

std::uint32_t FlashAmdHost::UnlockWord(FlashAmdCommand command) const { return Command(command); }

// Packs each pair into eight bytes, address then data, and sends them as one mailbox write.
// ProgramWords passes clear as false for its packets, which then go out without the control
// pulses.
bool FlashAmdHost::SendPairs(const std::vector<Pair>& pairs, DWORD timeout, bool clear) {
    if (!access_) return false;
    std::vector<std::uint8_t> bytes(pairs.size() * kPairBytes);
    for (std::size_t i = 0; i < pairs.size(); ++i) {
        PutBe32(bytes.data() + i * kPairBytes, pairs[i].address);
        PutBe32(bytes.data() + i * kPairBytes + 4, pairs[i].data);
    }
    {
        // Held from the pulses to the start so that another holder of this lock cannot come
        // between them; released before the wait for completion.
        auto hold = access_->LockTransmit();
        if (clear) {
            access_->PulseControl2();
            access_->PulseControl1();
        }
        if (!access_->WriteMailbox(bytes.data(), bytes.size())) return false;
        access_->StartWriteCommand();
    }
    return WaitForCompletion(timeout);
}

// Turns a COM error into false, so the command sequences below need to check only one kind of
// failure.
bool FlashAmdHost::MailboxCommand(const std::vector<Pair>& pairs, DWORD timeout, bool clear) {
    try {
        return SendPairs(pairs, timeout, clear);
    } catch (const _com_error& error) {
        TraceError("Flash: mailbox command failed (0x%08x)", static_cast<unsigned>(error.Error()));
        return false;
    }
}

bool FlashAmdHost::WaitForCompletion(DWORD timeout) {
    if (!access_) return false;
    const std::uint64_t started = Milliseconds();
    try {
        for (;;) {
            // Tested before the time, so a command that has finished counts as completed even if
            // this thread was held up past the timeout.
            if (!access_->IsCommandBusy()) return true;
            if (Milliseconds() - started >= timeout) break;
            std::this_thread::yield();
        }
    } catch (const _com_error& error) {
        TraceError("Flash: command state unreadable (0x%08x)", static_cast<unsigned>(error.Error()));
        return false;
    }
    TraceError("Flash: Command completion timeout");
    TraceError("Flash: Command completion timeout %d ms", static_cast<int>(Milliseconds() - started));
    return false;
}

void FlashAmdHost::ResetFlash() { MailboxCommand({{0, Command(AmdReset)}}, kShortCommand); }

// The request is a four-byte address and a two-byte word count, so words must not exceed 65535.
// For 300 words the count bytes are 01 2C and the buffer must hold 1200 bytes.
bool FlashAmdHost::ReadRequest(std::uint32_t address, std::uint32_t words, std::uint8_t* buffer) {
    std::uint8_t request[6];
    PutBe32(request, address);
    request[4] = static_cast<std::uint8_t>(words >> 8);
    request[5] = static_cast<std::uint8_t>(words);
    const std::size_t length = std::size_t{words} * 4;
    try {
        {
            auto hold = access_->LockTransmit();
            access_->PulseControl2();
            access_->PulseControl1();
            access_->WriteMailbox(request, sizeof request);
            access_->StartReadCommand();
            if (access_->ReadMailbox(buffer, length) != length) return false;
        }
        return WaitForCompletion(kShortCommand);
    } catch (const _com_error& error) {
        TraceError("Flash: read request failed (0x%08x)", static_cast<unsigned>(error.Error()));
        return false;
    }
}

bool FlashAmdHost::ReadWords(std::uint32_t address, const std::uint32_t& size, std::uint8_t* buffer) {
    if (!access_) return false;
    // Puts the devices back to delivering stored data instead of identification data.
    ResetFlash();
    // One request reads at most 65535 words.
    for (std::uint32_t done = 0; done < size;) {
        // A size of 262148 bytes takes two requests, 65535 words and then 2. A rest of fewer than
        // four bytes is not read.
        const std::uint32_t words = std::min<std::uint32_t>((size - done) / 4, 0xFFFF);
        if (words == 0) break;
        if (!ReadRequest(address + done, words, buffer + done)) return false;
        done += words * 4;
    }
    return true;
}

// Uses the unlock bypass mode: after one unlock sequence, each word needs only a program command
// and the data, instead of repeating the unlock cycles. Sending stops at the first packet that
// fails.
bool FlashAmdHost::ProgramWords(std::uint32_t address, const std::uint32_t& size, const std::uint8_t* data) {
    ResetFlash();
    // Done before the first write, so that even a failed attempt leaves no outdated blank result.
    Forget(address, size);
    if (!MailboxCommand({{kUnlockAddress1, Command(AmdUnlock1)},
                         {kUnlockAddress2, Command(AmdUnlock2)},
                         {kUnlockAddress1, Command(AmdUnlockBypass)}},
                        kShortCommand))
        return false;
    bool last = true;
    std::vector<Pair> packet;
    for (std::uint32_t done = 0; done + 4 <= size && last;) {
        packet.clear();
        for (std::uint32_t w = 0; w < kWordsPerPacket && done + 4 <= size; ++w, done += 4) {
            packet.push_back({0, Command(AmdUnlockBypassProgram)});
            packet.push_back({address + done, GetBe32(data + done)});
        }
        last = MailboxCommand(packet, program_timeout_, false);
    }
    // Also sent after a failed packet, because the devices stay in bypass mode until they receive
    // these two cycles.
    MailboxCommand({{0, Command(AmdAutoselect)}, {0, Command(AmdUnlockBypassReset)}}, kShortCommand, false);
    ResetFlash();
    return last;
}

// Sends the six-cycle sector erase; only the last cycle carries the sector's own address. A length
// of 1 is enough for Forget to discard the sector that contains it.
bool FlashAmdHost::EraseSectorAt(std::uint32_t address) {
    ResetFlash();
    Forget(address, 1);
    const bool erased = MailboxCommand({{kUnlockAddress1, Command(AmdUnlock1)},
                                        {kUnlockAddress2, Command(AmdUnlock2)},
                                        {kUnlockAddress1, Command(AmdEraseSetup)},
                                        {kUnlockAddress1, Command(AmdUnlock1)},
                                        {kUnlockAddress2, Command(AmdUnlock2)},
                                        {address, Command(AmdSectorErase)}},
                                       erase_timeout_);
    ResetFlash();
    return erased;
}

void FlashAmdHost::Forget(std::uint32_t address, std::uint32_t size) {
    const std::uint32_t sector_size = SectorSize();
    if (sector_size == 0 || size == 0) return;
    // With sectors of 0x20000 bytes, address 0x1FFFC and size 8 end at byte 0x20003, so sectors 0
    // and 1 are both discarded.
    for (std::uint64_t s = address / sector_size; s <= (std::uint64_t{address} + size - 1) / sector_size; ++s)
        if (s < blank_.size()) blank_[s] = kUnknown;
}

// Answers from blank_ when the sector is known and otherwise reads the whole sector. A failed read
// returns false without being remembered, so the next call tries again.
bool FlashAmdHost::isBlank(const std::uint32_t& sector) {
    if (sector < blank_.size() && blank_[sector] != kUnknown) return blank_[sector] == 1;
    if (!access_) return false;
    const std::uint32_t size = SectorSize();
    if (!IsValidRange(size * sector, size)) return false;
    std::vector<std::uint8_t> bytes(size);
    if (!ReadWords(size * sector, size, bytes.data())) {
        TraceError("Flash::isBlank: Error reading flash");
        return false;
    }
    bool blank = true;
    // Erased flash reads as all ones; the loop ends at the first word that differs.
    for (std::uint32_t i = 0; i + 4 <= size && blank; i += 4) blank = GetBe32(bytes.data() + i) == 0xFFFFFFFF;
    if (sector < blank_.size()) blank_[sector] = blank ? 1 : 0;
    return blank;
}

// Reads the flash into its own buffer and compares. The size must be a multiple of 4, because
// ReadWords leaves out a shorter tail.
bool FlashAmdHost::verify(std::uint32_t address, const std::uint32_t& size, const std::uint8_t* data) {
    std::vector<std::uint8_t> bytes(size);
    if (!ReadWords(address, size, bytes.data())) {
        TraceError("Flash::verify: Error reading flash");
        return false;
    }
    return std::equal(bytes.begin(), bytes.end(), data);
}

// Returns 0 when the command or the read fails. The word number becomes a byte address, so 0x0E is
// read at 0x38.
std::uint16_t FlashAmdHost::ReadDeviceId(std::uint32_t device, std::uint32_t word) {
    ResetFlash();
    if (!MailboxCommand({{kUnlockAddress1, Command(AmdUnlock1)},
                         {kUnlockAddress2, Command(AmdUnlock2)},
                         {kUnlockAddress1, Command(AmdAutoselect)}},
                        kShortCommand))
        return 0;
    std::uint8_t bytes[4] = {};
    const bool read = ReadRequest(word * 4, 1, bytes);
    ResetFlash();
    if (!read) return 0;
    // Devices share the 32-bit word: from 0x12345678, device 0 gets 0x5678 and device 1 gets
    // 0x1234.
    return static_cast<std::uint16_t>(GetBe32(bytes) >> (16 * device));
}

std::uint16_t FlashAmdHost::ReadManufacturerId(std::uint32_t device) { return ReadDeviceId(device, 0); }

bool FlashAmdHost::ReadCfi() {
    ResetFlash();
    if (!MailboxCommand({{kCfiAddress, Command(AmdCfiQuery)}}, kShortCommand)) return true;
    std::vector<std::uint8_t> bytes(kCfiWords * 4);
    const bool read = ReadRequest(kCfiStart, kCfiWords, bytes.data());
    ResetFlash();
    if (!read) return true;
    // Filled only after a successful read, so an empty cfi_ tells Identify that there is no
    // geometry.
    cfi_.resize(kCfiWords);
    for (std::uint32_t i = 0; i < kCfiWords; ++i) cfi_[i] = GetBe32(bytes.data() + 4 * i);
    return true;
}

// Entry 0 holds CFI word 0x10, so word 0x2D is entry 29. The table must be filled and the address
// at least 0x10; the mask keeps the first device's byte.
std::uint32_t FlashAmdHost::Cfi(std::uint32_t word_address) const {
    return cfi_[word_address - 0x10] & 0xFF;
}

bool FlashAmdHost::Identify() {
    if (!Lock()) {
        Unlock();
        return false;
    }
    for (std::uint32_t d = 0; d < DeviceCount(); ++d) {
        identification_[0] = ReadDeviceId(d, 0x01);
        identification_[1] = ReadDeviceId(d, 0x0E);
        identification_[2] = ReadDeviceId(d, 0x0F);
        identification_[3] = ReadManufacturerId(d);
    }
    ReadCfi();
    // Without this data sector_count_ stays 0, and the range checks then refuse all addresses.
    if (!cfi_.empty()) {
        // The devices report the count less one: 0x3F in word 0x2D and 0 in word 0x2E mean 64
        // sectors.
        sector_count_ = Cfi(0x2E) * 256 + Cfi(0x2D) + 1;
        // Given in units of 256 bytes: 1 in word 0x30 and 0 in word 0x2F mean 65536 bytes per
        // device.
        sector_size_ = (Cfi(0x30) * 256 + Cfi(0x2F)) * 256;
        const std::uint32_t mask = DeviceWidth() >= 32 ? 0xFFFFFFFF : (1u << DeviceWidth()) - 1;
        // Exponents past 31 would overflow; the devices report small ones.
        const auto p = [mask](std::uint32_t x) { return std::uint64_t{1} << std::min<std::uint32_t>(x & mask, 31); };
        // Typical time multiplied by the longest-time factor, both powers of two: exponents 10 and
        // 4 give 1024 * 16 = 16384 ms.
        erase_timeout_ = static_cast<DWORD>(std::min<std::uint64_t>(p(Cfi(0x25)) * p(Cfi(0x21)), 0xFFFFFFFF));
        // Ten times the devices' longest time for a packet; at least 1 ms per
        // packet even where the words' time rounds down to 0.
        const std::uint64_t words_ms = std::max<std::uint64_t>(p(Cfi(0x1F)) * kWordsPerPacket / 1000, 1);
        // A packet time of 1 ms and an exponent of 5 give 1 * 32 * 10 = 320 ms.
        program_timeout_ = static_cast<DWORD>(std::min<std::uint64_t>(words_ms * p(Cfi(0x23)) * 10, 0xFFFFFFFF));
    }
    Unlock();
    return true;
}

// Run looks at stop_ only when the queue is empty, so jobs already queued are normally still
// carried out and this wait lasts as long as they do.
void FlashAmdHost::StopThread() {
    stop_ = true;
    while (running_) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// Checks the address before the flash is touched; for a blank check isBlank does so itself.
// Programming succeeds only if the data read back matches, and an unknown command fails.
bool FlashAmdHost::Carry(FlashJob& job) {
    switch (job.command) {
        case FlashJobErase: return IsValidAddress(job.address) && EraseSectorAt(job.address);
        case FlashJobProgram:
            if (!IsValidRange(job.address, job.size)) {
                char text[96];
                std::snprintf(text, sizeof text, "Invalid Flash address range %08xh %d words", job.address,
                              static_cast<int>(job.size));
                // Caught in Run, which traces it and ends this job as failed while the worker goes
                // on.
                throw ExceptionRuntimeError(text, "FlashAmdHost", __LINE__);
            }
            return ProgramWords(job.address, job.size, job.buffer) && verify(job.address, job.size, job.buffer);
        case FlashJobRead: return IsValidRange(job.address, job.size) && ReadWords(job.address, job.size, job.buffer);
        case FlashJobBlankCheck: return isBlank(job.sector);
        case FlashJobVerify: return IsValidRange(job.address, job.size) && verify(job.address, job.size, job.buffer);
        default: return false;
    }
}

void FlashAmdHost::Run() {
    quor::win::set_thread_name("Flash Driver Handling");
    running_ = true;
    try {
        while (!stop_) {
            // The result is not needed: the queue is examined at least every 50 ms while idle, so
            // a missed event only delays a job, and stop_ is noticed too.
            WaitForJobEvent(50);
            while (std::unique_ptr<FlashJob> job = TakeJob()) {
                if (!access_) {
                    EndJob(*job, false);
                    std::this_thread::sleep_for(std::chrono::milliseconds(kJobPause));
                    continue;
                }
                SetJobStatus(job->id, FlashJobRunning);
                const std::uint64_t started = Milliseconds();
                bool succeeded = false;
                try {
                    // Only an ExceptionBase is confined to its job. Anything else reaches the
                    // outer handler and ends the worker, and the submitter then gives up because
                    // the driver has stopped.
                    succeeded = Carry(*job);
                } catch (const ExceptionBase& error) {
                    TraceError("WARNING: %s(%d) %s: %s from Flash Driver Thread", error.GetFile(), error.GetLine(),
                               firmware::ExceptionClassName(error).c_str(), error.what());
                }
                EndJob(*job, succeeded);
                RecordStatistics(job->command, static_cast<std::uint32_t>(Milliseconds() - started));
                std::this_thread::sleep_for(std::chrono::milliseconds(kJobPause));
            }
        }
    } catch (...) {
        TraceError("ERROR: Software exception catched in FlashAmdHost driver thread, ending task");
    }
    // Comes before running_ is cleared, so that StopThread returns only after the remaining jobs
    // have been failed.
    FailQueuedJobs();
    running_ = false;
}
