/*
 * Turns flash requests into queued jobs and reports how they ended. Read, Write, EraseSector,
 * BlankCheck and Verify go through SubmitSized to SubmitJob, which takes the driver mutex, claims
 * an entry in the status table, queues the job and, when asked to wait, polls that entry. A worker
 * in a derived class takes jobs with TakeJob and ends them with EndJob. The queue and the claiming
 * of entries are guarded by lock_, while the driver mutex is held for the whole submission,
 * waiting included.
 */
#include "instruments/transport/link/firmware/flash.h"

#include <chrono>
#include <thread>

#include "instruments/transport/runtime/trace.h"
#include "platform/win/handle.h"
#include "platform/win/sync.h"

namespace {

constexpr auto kPoll = std::chrono::milliseconds(10);

}  // namespace

Flash::Flash(std::uint32_t base_address, std::uint32_t devices, std::uint8_t device_width)
    : base_(base_address), devices_(devices), width_(device_width) {
    ResetStatistics();
    mutex_ = CreateMutexA(nullptr, FALSE, "FlashDrv");
    // Auto-reset, so one wake-up may stand for several queued jobs and the worker has to empty the
    // queue each time.
    job_event_ = CreateEventA(nullptr, FALSE, FALSE, "FlashJobEvent");
}

Flash::~Flash() {
    if (mutex_) CloseHandle(mutex_);
    if (job_event_) CloseHandle(job_event_);
}

// SectorSize() counts all devices together, so two devices of 65536 bytes per sector allow up to
// 131072 bytes. While the sector size is still 0, only size 0 passes.
bool Flash::CheckSize(const char* name, std::uint32_t size) const {
    if (size % 4 == 0 && size <= SectorSize()) return true;
    TraceError("Flash::%s: Invalid size %d (must be 4-bytes multiplicator and max %d)", name, static_cast<int>(size),
               static_cast<int>(SectorSize()));
    return false;
}

bool Flash::SubmitSized(const char* name, std::uint32_t size, std::uint8_t command, std::uint32_t sector,
                        std::uint32_t offset, std::uint8_t* buffer, bool wait) {
    if (name && !CheckSize(name, size)) return false;
    auto job = std::make_unique<FlashJob>();
    job->command = command;
    job->sector = sector;
    // With a sector size of 0x20000, sector 3 and offset 0x100 give address 0x60100.
    job->address = SectorSize() * sector + offset;
    job->size = size;
    job->buffer = buffer;
    // A submitter that does not wait may release its buffer before the worker runs, so the job
    // carries a copy. Moving the job later does not move the vector's storage, so the pointer
    // stays valid.
    if (!wait && buffer) {
        job->owned.assign(buffer, buffer + size);
        job->buffer = job->owned.data();
    }
    const std::uint32_t status = SubmitJob(std::move(job), wait);
    return !wait || status == FlashJobDone;
}

bool Flash::Read(const std::uint32_t& sector, std::uint32_t offset, const std::uint32_t& size, std::uint8_t* buffer) {
    return SubmitSized("Read", size, FlashJobRead, sector, offset, buffer, true);
}

bool Flash::Write(const std::uint32_t& sector, std::uint32_t offset, const std::uint32_t& size,
                  const std::uint8_t* data, bool wait) {
    return SubmitSized("Write", size, FlashJobProgram, sector, offset, const_cast<std::uint8_t*>(data), wait);
}

bool Flash::EraseSector(const std::uint32_t& sector, bool wait) {
    return SubmitSized(nullptr, 0, FlashJobErase, sector, 0, nullptr, wait);
}

bool Flash::BlankCheck(const std::uint32_t& sector) {
    return SubmitSized(nullptr, 0, FlashJobBlankCheck, sector, 0, nullptr, true);
}

bool Flash::Verify(const std::uint32_t& sector, const std::uint32_t& size, const std::uint8_t* data) {
    return SubmitSized("Verify", size, FlashJobVerify, sector, 0, const_cast<std::uint8_t*>(data), true);
}

bool Flash::GetDeviceInfo(std::uint32_t info[6]) {
    for (std::size_t i = 0; i < 4; ++i) info[i] = identification_[i];
    info[4] = info[5] = 0;
    return true;
}

const FlashJobStatistics* Flash::GetStatistics(std::uint32_t& count) const {
    count = kJobs;
    return statistics_.data();
}

void Flash::ResetStatistics() {
    std::lock_guard hold(lock_);
    statistics_.fill(FlashJobStatistics{});
}

void Flash::RecordStatistics(std::uint8_t command, std::uint32_t elapsed) {
    std::lock_guard hold(lock_);
    // One record per command code; shortest starts at 0xFFFFFFFF, so the first elapsed time
    // replaces it.
    FlashJobStatistics& record = statistics_[command % kJobs];
    ++record.count;
    record.shortest = std::min(record.shortest, elapsed);
    record.longest = std::max(record.longest, elapsed);
    record.total += elapsed;
}

bool Flash::TakeDriverMutex(const char* timeout_trace) {
    if (mutex_ && WaitForSingleObject(mutex_, lock_wait_) == WAIT_OBJECT_0) return true;
    TraceError("%s", timeout_trace);
    return false;
}

bool Flash::ReleaseDriverMutex(const char* not_locked_trace) {
    if (mutex_ && ReleaseMutex(mutex_)) return true;
    TraceError("%s", not_locked_trace);
    return false;
}

bool Flash::Lock() { return TakeDriverMutex("Lock: Timeout while waiting for the flash to be unlocked"); }
bool Flash::Unlock() { return ReleaseDriverMutex("Unlock: Flash is not locked"); }

std::uint32_t Flash::GetJobStatus(std::uint32_t id) const { return id < kJobs ? status_[id].load() : 0; }

bool Flash::SetJobStatus(std::uint32_t id, std::uint32_t status) {
    if (id >= kJobs) return false;
    std::lock_guard hold(lock_);
    status_[id] = status;
    return true;
}

// Returns kJobs when the table is full. It takes no lock itself: SubmitJob holds lock_ across the
// search and the claim, so both are one step.
std::uint32_t Flash::FindFreeJobSlot() const {
    for (std::uint32_t id = 0; id < kJobs; ++id)
        if (status_[id] == FlashJobFree) return id;
    return kJobs;
}

std::uint32_t Flash::SubmitJob(std::unique_ptr<FlashJob> job, bool wait) {
    job->wait = wait;
    if (!mutex_ || stopped_) return FlashJobFailed;
    if (WaitForSingleObject(mutex_, lock_wait_) != WAIT_OBJECT_0) {
        TraceError("Flash::SubmitJob: Timeout while waiting for the flash to be unlocked");
        return FlashJobFailed;
    }
    // One deadline covers all three stages: finding an entry, finding room in the queue and
    // waiting for the end.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kJobWait);
    const auto give_up = [&] { return stopped_ || std::chrono::steady_clock::now() >= deadline; };
    // An entry, then room in the queue; the worker frees both as it goes.
    for (;;) {
        std::unique_lock hold(lock_);
        const std::uint32_t id = FindFreeJobSlot();
        if (id < kJobs) {
            status_[id] = FlashJobQueued;
            job->id = id;
            break;
        }
        // The worker needs lock_ to take jobs and to free entries, so it must not be held during
        // the sleep.
        hold.unlock();
        if (give_up()) {
            ReleaseMutex(mutex_);
            return FlashJobFailed;
        }
        std::this_thread::sleep_for(kPoll);
    }
    const std::uint32_t id = job->id;
    for (;;) {
        std::unique_lock hold(lock_);
        if (queue_.size() < kJobs && !stopped_) {
            queue_.push_back(std::move(job));
            SetEvent(job_event_);
            break;
        }
        if (give_up()) {
            // Written directly because lock_ is already held; SetJobStatus would lock the same
            // non-recursive mutex again.
            status_[id] = FlashJobFree;
            hold.unlock();
            ReleaseMutex(mutex_);
            return FlashJobFailed;
        }
        hold.unlock();
        std::this_thread::sleep_for(kPoll);
    }
    std::uint32_t status = GetJobStatus(id);
    if (wait) {
        while (status != FlashJobDone && status != FlashJobFailed && !give_up()) {
            std::this_thread::sleep_for(kPoll);
            status = GetJobStatus(id);
        }
        // Only a finished entry may be freed here. If it were freed while the worker still had the
        // job, a new job could claim the same id and receive the old job's result.
        if (status == FlashJobDone || status == FlashJobFailed) {
            SetJobStatus(id, FlashJobFree);
        } else {
            status = FlashJobFailed;  // given up: the entry stays the worker's
        }
    }
    ReleaseMutex(mutex_);
    return status;
}

std::unique_ptr<FlashJob> Flash::TakeJob() {
    std::lock_guard hold(lock_);
    if (queue_.empty()) return nullptr;
    std::unique_ptr<FlashJob> job = std::move(queue_.front());
    queue_.pop_front();
    return job;
}

bool Flash::WaitForJobEvent(DWORD milliseconds) {
    return job_event_ && WaitForSingleObject(job_event_, milliseconds) == WAIT_OBJECT_0;
}

void Flash::EndJob(const FlashJob& job, bool succeeded) {
    // A waited job leaves its result in the table until the submitter has read and freed it; for
    // other jobs nobody reads it, so the entry is freed at once.
    SetJobStatus(job.id, job.wait ? (succeeded ? FlashJobDone : FlashJobFailed) : FlashJobFree);
}

void Flash::FailQueuedJobs() {
    // The flag must be set before the queue is emptied. SubmitJob tests it under lock_ when it
    // queues, so a job either gets in early enough to be drained here or is refused.
    stopped_ = true;
    while (std::unique_ptr<FlashJob> job = TakeJob()) EndJob(*job, false);
}

bool Flash::IsValidRange(std::uint32_t address, std::uint32_t count) const {
    // The end is exclusive: one past the last byte is no flash address.
    const std::uint64_t end = std::uint64_t{SectorSize()} * sector_count_;
    if (address < base_ || address >= end) {
        TraceError("Flash: Invalid Flash address range %08xh", address);
        return false;
    }
    // The sum is taken in 64 bits so that it cannot wrap. With 64 sectors of 0x20000 the end is
    // 0x800000: address 0x7FFFFC passes with count 4 and fails with count 8.
    if (std::uint64_t{address} + count > end) {
        TraceError("Flash: Invalid Flash address range %08xh %d words", address, static_cast<int>(count));
        return false;
    }
    return true;
}

bool Flash::IsValidAddress(std::uint32_t address) const {
    const std::uint64_t end = std::uint64_t{SectorSize()} * sector_count_;
    if (address >= base_ && address < end) return true;
    TraceError("FlashLib: Invalid Flash address range %08xh", address);
    return false;
}
