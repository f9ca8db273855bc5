#pragma once
// The firmware update engine: writes image files into the module's flash
// through a flash driver, checks them there against their header's CRC,
// keeps the flash's table of installed images (sector 3), and reports its
// state and percentage on demand and to its observers.
//
// One update runs at a time on the machine: the named semaphore
// "DownloadFile" (one count) is taken by an accepted start and given back
// by the thread that ends the update.
//
// Each image file of a list is read once, and before the first erase every
// one is checked on the bytes that will be written: first its ed25519
// signature ("<image>.sig", 64 bytes) against the product's
// "FirmwarePublicKey" (an unsigned image passes only where
// "AllowUnsignedFirmware" is exactly "1"), then its header, its placement
// (inside the flash, off the table's sector, clear of the installed images
// of other types) and its CRC over its sections laid out at their
// addresses. A refused image writes nothing (OperationMissingFileFailure);
// Refusal() says which and why.
//
// A derived class joins the worker (JoinWorker) in its destructor, before
// its own part goes; the worker publishes the final state as its last use
// of anything but the semaphore.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "instruments/transport/runtime/subject.h"
#include "instruments/transport/link/firmware/fw_upgrade_progress_notification.h"
#include "instruments/transport/link/firmware/image_section.h"
#include "platform/win/wintypes.h"

class Flash;
class FirmwareImageFile;
class FirmwareUpdate;

// The state once the update has left analysing and writing, or the state
// it is in when `bound` has passed.
EOperationState WaitForUpdateEnd(FirmwareUpdate& update, std::chrono::milliseconds bound);

class FirmwareUpdate : public Subject {
public:
    static constexpr std::uint32_t kSectorWeight = 65536;  // bytes one erase counts as

    FirmwareUpdate();
    ~FirmwareUpdate() override;

    virtual bool StartDownload(const std::string& path);
    virtual EOperationState CompareFile(const std::string& path);
    virtual bool StartAutonomousUpdate();
    // The state and, in progress, the percentage done; otherwise the last one.
    virtual EOperationState GetOperationState(std::int32_t& progress);
    virtual EOperationState buildFileList(std::vector<std::string>& files);
    virtual bool IsAutoUpdateOn() { return false; }
    // A product setting ("FirmwarePublicKey", "AllowUnsignedFirmware"); empty when absent.
    virtual std::string ProductSetting(const char* name);
    virtual bool AutonomousUpdate();
    virtual EOperationState DownloadFile();
    virtual EOperationState DownloadFileList(std::vector<std::string> files);
    virtual bool CheckImageCrc(const ImageSections& sections);
    virtual std::uint32_t ComputeFlashImageCrc(const ImageSections& sections);
    virtual bool WriteAppInfoEntry(const ImageSections& sections);
    virtual bool RemoveAppInfoEntry(const ImageSections& sections);
    // Whether the file's version is the one in flash (true: no update).
    virtual bool compareFileVersion(const std::string& path);
    virtual bool getListTotalFileSize(std::vector<std::string> files, std::uint32_t& bytes, std::uint32_t& sectors);
    virtual bool readFlash(std::uint32_t address, std::uint32_t size, std::uint32_t relocation, std::uint8_t* buffer);

    // Whether the image may be written; the reason when not.
    bool CheckImage(const std::string& path, std::string& reason);
    // The image the last update refused and why ("<image> refused: <reason>");
    // empty when it refused none.
    std::string Refusal();
    Flash* GetFlash() const { return flash_; }

protected:
    void SetFlash(Flash* flash) { flash_ = flash; }
    void NotifyProgress();
    // Waits for a worker of an earlier update; the semaphore says it ended.
    void JoinWorker();

    std::atomic<EOperationState> state_{OperationNoUpdate};

private:
    bool TryTakeSemaphore();
    void GiveSemaphore();
    void ResetCounters();
    bool ReadTable(std::vector<std::uint8_t>& bytes);
    bool RewriteTable(const std::vector<std::uint8_t>* table);
    // The final notification, then the final state: the last thing the worker does before the semaphore.
    void Finish(EOperationState state);
    EOperationState RunAutonomous(bool& locked);
    // Reads the file once into `image` and checks it; the reason when refused.
    bool LoadImage(const std::string& path, FirmwareImageFile& image, std::string& reason);
    bool CheckLoaded(const ImageSections& sections, std::string& reason);
    bool CheckPlacement(const ImageSections& sections, std::uint32_t relocation, std::uint32_t type,
                        std::string& reason);
    bool CheckClearOfOthers(std::uint32_t type, std::uint64_t first, std::uint64_t last, std::string& reason);
    bool CheckSignature(const std::string& path, const std::vector<std::uint8_t>& bytes, std::string& reason);
    EOperationState WriteImage(const ImageSections& sections);
    // Traces and keeps why the image is refused; `where` begins the trace.
    EOperationState Refuse(const std::string& path, const std::string& reason, const char* where);

    Flash* flash_ = nullptr;
    std::string file_;
    HANDLE semaphore_ = nullptr;
    std::thread worker_;
    std::atomic<std::uint32_t> list_done_{0};
    std::atomic<std::uint32_t> list_total_{0};
    std::atomic<std::uint32_t> file_done_{0};
    std::atomic<std::uint32_t> file_total_{0};
    std::atomic<std::uint32_t> sectors_total_{0};
    std::atomic<std::uint32_t> sectors_done_{0};
    std::atomic<std::int32_t> percentage_{0};
    std::mutex refusal_lock_;
    std::string refusal_;
};
