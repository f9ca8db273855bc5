#pragma once
// A flash driver: jobs (erase, program and verify, read, blank check,
// verify) queued to one worker thread, a status table the submitters wait
// on, and the driver lock. The named mutex "FlashDrv" is shared by every
// driver of the machine, so one flash operation runs at a time; its owner
// passes it again, so a thread holding `Lock` submits its own jobs.
//
// Every wait is bounded: a submitter gives up after kLockWait for the
// mutex and after kJobWait for its job, and once the worker has stopped
// every queued and later job fails.
#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/win/wintypes.h"

enum FlashJobCommand : std::uint8_t {
    FlashJobErase = 1,
    FlashJobProgram = 2,
    FlashJobRead = 3,
    FlashJobBlankCheck = 4,
    FlashJobVerify = 7,
};

enum FlashJobStatus : std::uint32_t {
    FlashJobFree = 0,
    FlashJobQueued = 1,
    FlashJobRunning = 2,
    FlashJobDone = 3,
    FlashJobFailed = 4,
};

struct FlashJob {
    std::uint32_t id = 0;
    bool wait = false;
    std::uint8_t command = 0;
    std::uint32_t sector = 0;
    std::uint32_t address = 0;
    std::uint8_t* buffer = nullptr;
    std::uint32_t size = 0;
    // The job's own copy of the data, for a submitter that does not wait.
    std::vector<std::uint8_t> owned;
};

struct FlashJobStatistics {
    std::uint32_t count = 0;
    std::uint32_t shortest = 0xFFFFFFFF;
    std::uint32_t longest = 0;
    std::uint32_t total = 0;
};

class Flash {
public:
    static constexpr std::uint32_t kJobs = 200;
    static constexpr DWORD kLockWait = 10000;   // ms, for the driver mutex
    static constexpr DWORD kJobWait = 600000;   // ms, for one job to end

    class FlashLock {
    public:
        explicit FlashLock(Flash& flash) : flash_(flash), locked_(flash.Lock()) {}
        virtual ~FlashLock() { flash_.Unlock(); }
        FlashLock(const FlashLock&) = delete;
        FlashLock& operator=(const FlashLock&) = delete;
        bool IsLocked() const { return locked_; }

    private:
        Flash& flash_;
        bool locked_;
    };

    Flash(std::uint32_t base_address, std::uint32_t devices, std::uint8_t device_width);
    virtual ~Flash();
    Flash(const Flash&) = delete;
    Flash& operator=(const Flash&) = delete;

    virtual bool Read(const std::uint32_t& sector, std::uint32_t offset, const std::uint32_t& size,
                      std::uint8_t* buffer);
    virtual bool Write(const std::uint32_t& sector, std::uint32_t offset, const std::uint32_t& size,
                       const std::uint8_t* data, bool wait);
    virtual bool EraseSector(const std::uint32_t& sector, bool wait);
    virtual bool BlankCheck(const std::uint32_t& sector);
    virtual bool GetDeviceInfo(std::uint32_t info[6]);
    virtual const FlashJobStatistics* GetStatistics(std::uint32_t& count) const;
    virtual void ResetStatistics();
    virtual bool Lock();
    virtual bool Unlock();
    virtual bool Verify(const std::uint32_t& sector, const std::uint32_t& size, const std::uint8_t* data);
    virtual std::uint8_t DeviceWidth() const { return width_; }
    virtual std::uint32_t DeviceCount() const { return devices_; }
    virtual std::uint32_t SectorCount() const { return sector_count_; }
    virtual std::uint32_t SectorSize() const { return sector_size_ * devices_; }
    virtual std::uint32_t BaseAddress() const { return base_; }
    virtual std::uint32_t GetJobStatus(std::uint32_t id) const;
    virtual bool SetJobStatus(std::uint32_t id, std::uint32_t status);
    virtual std::uint32_t FindFreeJobSlot() const;
    virtual std::uint32_t SubmitJob(std::unique_ptr<FlashJob> job, bool wait);
    virtual bool IsValidRange(std::uint32_t address, std::uint32_t count) const;
    virtual bool IsValidAddress(std::uint32_t address) const;

    // How long Lock and SubmitJob wait for the driver mutex (tests shorten it).
    void SetLockWait(DWORD milliseconds) { lock_wait_ = milliseconds; }

protected:
    // The mutex alone, for drivers that add to the lock.
    bool TakeDriverMutex(const char* timeout_trace);
    bool ReleaseDriverMutex(const char* not_locked_trace);
    // The next queued job, null when none; the worker's side of the queue.
    std::unique_ptr<FlashJob> TakeJob();
    bool WaitForJobEvent(DWORD milliseconds);
    void RecordStatistics(std::uint8_t command, std::uint32_t elapsed);
    // The worker has stopped: queued jobs fail, and so will later ones.
    void FailQueuedJobs();
    // How a job ended, as its submitter reads it.
    void EndJob(const FlashJob& job, bool succeeded);

    std::uint32_t sector_count_ = 0;
    std::uint32_t sector_size_ = 0;  // per device
    std::array<std::uint32_t, 4> identification_{};  // device-id words 1 to 3, manufacturer

private:
    bool SubmitSized(const char* name, std::uint32_t size, std::uint8_t command, std::uint32_t sector,
                     std::uint32_t offset, std::uint8_t* buffer, bool wait);
    bool CheckSize(const char* name, std::uint32_t size) const;

    std::uint32_t base_;
    std::uint32_t devices_;
    std::uint8_t width_;
    HANDLE mutex_ = nullptr;
    HANDLE job_event_ = nullptr;
    mutable std::mutex lock_;  // the queue and the status table
    std::deque<std::unique_ptr<FlashJob>> queue_;
    std::array<std::atomic<std::uint32_t>, kJobs> status_{};
    std::array<FlashJobStatistics, kJobs> statistics_{};
    std::atomic<bool> stopped_{false};
    std::atomic<DWORD> lock_wait_{kLockWait};
};
