/*
 * Replaces images in flash from firmware files and reports how far it has come. StartDownload and
 * StartAutonomousUpdate take a semaphore, hand the work to a worker thread and return at once; the
 * worker holds the flash lock while DownloadFileList runs and gives the semaphore back at the end.
 * DownloadFileList loads and checks the whole list before WriteImage erases sectors, drops the
 * image's table entry, writes the sections, reads them back for a CRC and enters the image in the
 * table. The counters, state_ and percentage_ are shared with callers that poll GetOperationState,
 * while refusal_ has its own mutex.
 */
#include "instruments/transport/link/firmware/firmware_update.h"

#include <openssl/evp.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>

#include "instruments/transport/runtime/exceptions.h"
#include "instruments/transport/runtime/trace.h"
#include "instruments/transport/link/firmware/app_info_header.h"
#include "instruments/transport/link/firmware/app_info_table_sector.h"
#include "instruments/transport/link/firmware/crypto_library.h"
#include "instruments/transport/link/firmware/exception_name.h"
#include "instruments/transport/link/firmware/firmware_image_file.h"
#include "instruments/transport/link/firmware/flash.h"
#include "instruments/transport/link/firmware/image_crc.h"
#include "instruments/transport/link/firmware/native_path.h"
#include "platform/win/file_io.h"
#include "platform/win/handle.h"
#include "platform/win/sync.h"
#include "platform/win/thread.h"

namespace {

constexpr std::uint32_t kTableSector = AppInfoTableSector::kSector;
constexpr std::size_t kSignatureSize = 64;
constexpr std::size_t kPublicKeySize = 32;

std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* format, ...) {
    char text[160];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    return text;
}

[[noreturn]] void Raise(const std::string& text, int line) {
    throw ExceptionRuntimeError(text, "FirmwareUpdate", line);
}

// A signature file: no more than one byte past a signature is read. The
// errno when it cannot be read (EINVAL or ELOOP: no regular file).
int ReadSignatureFile(const std::string& path, std::vector<std::uint8_t>& bytes) {
    quor::win::io::RegularFile file(path, quor::win::io::Links::refuse);
    if (file.error()) return file.error();
    // The spare byte makes an overlong file show: with 65 bytes or more the size comes out as 65
    // and CheckSignature refuses it, where a read of exactly 64 would take its beginning for a
    // signature.
    bytes.resize(kSignatureSize + 1);
    bytes.resize(file.read(bytes.data(), bytes.size()));
    return file.error();
}

// What is at the path but is no regular file: a FIFO, a device, a link.
bool IsNoRegularFile(int error) { return error == EINVAL || error == ELOOP; }

// 64 hex digits into 32 bytes.
bool ParseKey(const std::string& text, std::uint8_t key[kPublicKeySize]) {
    if (text.size() != 2 * kPublicKeySize) return false;
    for (std::size_t i = 0; i < kPublicKeySize; ++i) {
        unsigned value = 0;
        for (int n = 0; n < 2; ++n) {
            const char c = text[2 * i + static_cast<std::size_t>(n)];
            const int digit = c >= '0' && c <= '9'   ? c - '0'
                              : c >= 'a' && c <= 'f' ? c - 'a' + 10
                              : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                     : -1;
            if (digit < 0) return false;
            // The first digit ends up in the high half: "a3" gives 10, then 10 << 4 | 3 = 163.
            value = value << 4 | static_cast<unsigned>(digit);
        }
        key[i] = static_cast<std::uint8_t>(value);
    }
    return true;
}

// An image whose signature cannot be checked (libcrypto missing) is refused.
bool VerifyEd25519(const std::uint8_t key[kPublicKeySize], const std::vector<std::uint8_t>& signature,
                   const std::vector<std::uint8_t>& message) {
    return firmware_crypto::Using([&] {
        EVP_PKEY* public_key = FIRMWARE_CRYPTO(EVP_PKEY_new_raw_public_key)(EVP_PKEY_ED25519, nullptr, key,
                                                                             kPublicKeySize);
        if (!public_key) return false;
        EVP_MD_CTX* context = FIRMWARE_CRYPTO(EVP_MD_CTX_new)();
        // ed25519 hashes the message itself, so no digest is named and the whole message goes in
        // with one call. Only 1 means success; both functions can also answer 0 or a negative
        // number.
        const bool good =
            context && FIRMWARE_CRYPTO(EVP_DigestVerifyInit)(context, nullptr, nullptr, nullptr, public_key) == 1 &&
            FIRMWARE_CRYPTO(EVP_DigestVerify)(context, signature.data(), signature.size(), message.data(),
                                              message.size()) == 1;
        FIRMWARE_CRYPTO(EVP_MD_CTX_free)(context);
        FIRMWARE_CRYPTO(EVP_PKEY_free)(public_key);
        return good;
    }, false);
}

// The first and last sector of `size` bytes from `start` (size > 0).
struct SectorRange {
    std::uint64_t first;
    std::uint64_t last;
};
// The last byte, not the end, decides the last sector: with 0x10000-byte sectors, 0x20000 bytes
// from 0x10000 end at 0x2FFFF and give 1 to 2. A size of 0 could name the sector before the start,
// or wrap at address 0, so callers pass at least 1.
SectorRange SectorsOf(std::uint64_t start, std::uint64_t size, std::uint32_t sector_size) {
    return {start / sector_size, (start + size - 1) / sector_size};
}

// Adds an image's kept bytes and the sectors of its span to a list's totals.
void AddToTotals(const ImageSections& sections, std::uint32_t sector_size, std::uint32_t& bytes,
                 std::uint32_t& sectors) {
    for (const ImageSection& section : sections) bytes += section.size;
    std::uint32_t lowest = 0;
    std::uint32_t span = 0;
    GetImageExtent(sections, lowest, span);
    // Rounds the span up to whole sectors: 0x18000 bytes in sectors of 0x10000 count as 2. Gaps
    // between sections count here but not in the bytes, since they are erased but not written.
    if (sector_size) sectors += static_cast<std::uint32_t>((std::uint64_t{span} + sector_size - 1) / sector_size);
}

}  // namespace

// Polls every 5 ms until the state is neither analyzing nor in progress or the bound has passed.
// The last state seen is returned either way, so a caller that gets one of those two knows that
// the time ran out.
EOperationState WaitForUpdateEnd(FirmwareUpdate& update, std::chrono::milliseconds bound) {
    const auto deadline = std::chrono::steady_clock::now() + bound;
    std::int32_t progress = 0;
    EOperationState state = update.GetOperationState(progress);
    while ((state == OperationAnalyzingRequest || state == OperationInProgress) &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        state = update.GetOperationState(progress);
    }
    return state;
}

// The semaphore has a name, so engines that open it in the same session share one count of 1, even
// across processes, and only one update or comparison runs at a time. When it cannot be created
// the handle is null and TryTakeSemaphore refuses all work.
FirmwareUpdate::FirmwareUpdate() : semaphore_(CreateSemaphoreA(nullptr, 1, 1, "DownloadFile")) {}

// The worker uses this object and the semaphore up to its last step, so it is joined before the
// handle is closed.
FirmwareUpdate::~FirmwareUpdate() {
    JoinWorker();
    if (semaphore_) CloseHandle(semaphore_);
}

void FirmwareUpdate::JoinWorker() {
    if (worker_.joinable() && worker_.get_id() != std::this_thread::get_id()) worker_.join();
}

// Does not wait: a running update means false at once. Joining the finished worker matters because
// assigning a new std::thread to worker_ while the old one is still joinable would terminate the
// process.
bool FirmwareUpdate::TryTakeSemaphore() {
    if (!semaphore_ || WaitForSingleObject(semaphore_, 0) != WAIT_OBJECT_0) return false;
    JoinWorker();  // an earlier worker has given the semaphore back: it is ending
    return true;
}

void FirmwareUpdate::GiveSemaphore() {
    if (semaphore_) ReleaseSemaphore(semaphore_, 1, nullptr);
}

void FirmwareUpdate::ResetCounters() {
    {
        std::lock_guard<std::mutex> hold(refusal_lock_);
        refusal_.clear();
    }
    for (auto* counter : {&list_done_, &list_total_, &file_done_, &file_total_, &sectors_total_, &sectors_done_})
        *counter = 0;
    percentage_ = 0;
}

std::string FirmwareUpdate::ProductSetting(const char*) { return {}; }

EOperationState FirmwareUpdate::buildFileList(std::vector<std::string>& files) {
    files.clear();
    return OperationCompleted;
}

// Weighs erased sectors and written bytes together: each sector counts as kSectorWeight bytes, so
// the percentage moves during the erase too. Outside OperationInProgress it keeps its last value,
// and until DownloadFileList has set the totals it is 0. The state is read once, so the one
// returned is the one the percentage was worked out for.
EOperationState FirmwareUpdate::GetOperationState(std::int32_t& progress) {
    const EOperationState state = state_;
    if (state == OperationInProgress) {
        const std::uint64_t total = std::uint64_t{sectors_total_} * kSectorWeight + list_total_;
        const std::uint64_t done = std::uint64_t{sectors_done_} * kSectorWeight + file_done_ + list_done_;
        // Worked out in 64 bits, since done * 100 would pass 32 bits from 42,949,673 on.
        percentage_ = list_total_ == 0 || total == 0 ? 0 : static_cast<std::int32_t>(done * 100 / total);
    }
    progress = percentage_;
    return state;
}

// An observer's exception is traced and dropped here; let through, it would break off a write
// whose sectors are already erased.
void FirmwareUpdate::NotifyProgress() {
    std::int32_t progress = 0;
    const EOperationState state = GetOperationState(progress);
    FwUpgradeProgressNotification notification(state, progress);
    try {
        Notify(&notification, 0xFF);
    } catch (const std::exception& error) {
        TraceError("FirmwareUpdate: an observer failed: %s", error.what());
    }
}

// The semaphore taken here passes to the worker once it has started, and the worker gives it back;
// the early return has to do so itself. False means that the semaphore was not obtained, the path
// is empty or there is no flash, and for the last two state_ says which.
bool FirmwareUpdate::StartDownload(const std::string& path) {
    if (!TryTakeSemaphore()) return false;
    file_ = path;
    if (file_.empty() || !flash_) {
        state_ = file_.empty() ? OperationMissingFileFailure : OperationHardwareFailure;
        GiveSemaphore();
        return false;
    }
    ResetCounters();
    // Set before the thread starts, so that a caller who polls right after the return does not
    // read the end state of the previous update.
    state_ = OperationInProgress;
    worker_ = std::thread([this] {
        quor::win::set_thread_name("Firmware Update Download File Task");
        EOperationState result = OperationHardwareFailure;
        {
            // The inner block ends the flash lock before Finish reports the end, so whoever reacts
            // to that does not meet this lock. Without the lock the result stays
            // OperationHardwareFailure.
            Flash::FlashLock lock(*flash_);
            if (lock.IsLocked()) result = DownloadFileList({file_});
        }
        Finish(result);
        GiveSemaphore();
    });
    return true;
}

// True also when there is nothing to do because updates are off or there is no flash; state_ then
// says OperationNoUpdate. False only means that the semaphore was not obtained.
bool FirmwareUpdate::StartAutonomousUpdate() {
    if (!TryTakeSemaphore()) return false;
    if (!IsAutoUpdateOn() || !flash_) {
        state_ = OperationNoUpdate;
        GiveSemaphore();
        return true;
    }
    ResetCounters();
    state_ = OperationAnalyzingRequest;
    worker_ = std::thread([this] {
        quor::win::set_thread_name("Autonomous Firmware Update Task");
        AutonomousUpdate();
        GiveSemaphore();
    });
    return true;
}

// Runs on the calling thread; the answer tells whether the flash was locked, not whether the
// update succeeded. RunAutonomous has returned, and its lock has ended, before Finish publishes
// the result.
bool FirmwareUpdate::AutonomousUpdate() {
    bool locked = false;
    Finish(RunAutonomous(locked));
    return locked;
}

EOperationState FirmwareUpdate::RunAutonomous(bool& locked) {
    Flash::FlashLock lock(*flash_);
    locked = lock.IsLocked();
    if (!locked) return OperationCommunicationTimeout;
    std::vector<std::string> files;
    const EOperationState built = buildFileList(files);
    if (built != OperationCompleted) return built;
    if (files.empty()) return OperationNoUpdate;
    state_ = OperationInProgress;
    return DownloadFileList(files);
}

// Observers hear the final state while state_ still shows the running one, so an observer that
// asks GetOperationState meanwhile gets the earlier answer.
void FirmwareUpdate::Finish(EOperationState state) {
    FwUpgradeProgressNotification notification(state, percentage_);
    try {
        Notify(&notification, 0xFF);
    } catch (const std::exception& error) {
        TraceError("FirmwareUpdate: an observer failed: %s", error.what());
    }
    // Whoever waits for the end may destroy the engine's derived part from here on.
    state_ = state;
}

EOperationState FirmwareUpdate::DownloadFileList(std::vector<std::string> files) {
    ResetCounters();
    state_ = OperationInProgress;
    if (!flash_ || flash_->SectorSize() == 0) {
        TraceError("Invalid Flash Driver");
        return OperationHardwareFailure;
    }
    // Every image of the list is read and checked before anything is erased,
    // and what is written is what was checked.
    std::vector<FirmwareImageFile> images(files.size());
    for (std::size_t i = 0; i < files.size(); ++i) {
        std::string reason;
        if (!LoadImage(files[i], images[i], reason)) return Refuse(files[i], reason, "");
    }
    std::uint32_t bytes = 0;
    std::uint32_t sectors = 0;
    // The totals have to stand before the first WriteImage, since they are what the progress is
    // divided by and sectors_done_ starts to count with the first erase.
    for (const FirmwareImageFile& image : images) AddToTotals(image.Sections(), flash_->SectorSize(), bytes, sectors);
    list_total_ = bytes;
    sectors_total_ = sectors;
    for (std::size_t i = 0; i < files.size(); ++i) {
        file_ = files[i];
        // The first failure ends the list. Files before it stay written and entered in the table,
        // as each WriteImage finishes its own image.
        const EOperationState result = WriteImage(images[i].Sections());
        if (result != OperationCompleted) {
            TraceError("File %s failed to download", file_.c_str());
            return result;
        }
        // list_done_ keeps the bytes of finished files while file_done_ starts again for each:
        // after files of 300 and 200 bytes it is 500.
        list_done_ += file_done_;
        file_done_ = 0;
        file_total_ = 0;
    }
    return OperationCompleted;
}

// A file that cannot be opened or read makes the answer false but does not stop the loop, so the
// totals still cover the others. Without a flash the bytes are counted and the sectors stay 0.
// Signature and placement play no part.
bool FirmwareUpdate::getListTotalFileSize(std::vector<std::string> files, std::uint32_t& bytes,
                                          std::uint32_t& sectors) {
    bytes = sectors = 0;
    const std::uint32_t sector_size = flash_ ? flash_->SectorSize() : 0;
    bool all = true;
    for (const std::string& file : files) {
        const std::string native = firmware::NativePath(file);
        FirmwareImageFile image(native);
        if (!image.IsOpen()) {
            TraceError("Error open file %s (%s)", file.c_str(), native.c_str());
            all = false;
            continue;
        }
        if (image.ReadSections(false) != 0) {
            TraceError("Error read file %s", file.c_str());
            all = false;
            continue;
        }
        AddToTotals(image.Sections(), sector_size, bytes, sectors);
    }
    return all;
}

bool FirmwareUpdate::CheckPlacement(const ImageSections& sections, std::uint32_t relocation, std::uint32_t type,
                                    std::string& reason) {
    std::uint32_t lowest = 0;
    std::uint32_t span = 0;
    if (!GetImageExtent(sections, lowest, span)) {
        reason = "its sections span more than 4 GiB";
        return false;
    }
    for (const ImageSection& section : sections)
        if (section.size % 4 != 0) {
            reason = "section " + section.name + " is not a multiple of 4 bytes";
            return false;
        }
    // Addresses in 64 bits: a relocation near 4 GiB must not wrap to the flash's first sectors.
    const std::uint32_t sector_size = flash_ ? flash_->SectorSize() : 0;
    const std::uint64_t start = std::uint64_t{relocation} + lowest;
    // Erasing works on whole sectors, so an image that began inside one would wipe what lies
    // before it there. readFlash also counts on this, as it reads each sector from offset 0.
    if (sector_size == 0 || start % sector_size != 0) {
        reason = "its start is no sector boundary";
        return false;
    }
    const SectorRange range = SectorsOf(start, std::max<std::uint32_t>(span, 1), sector_size);
    const std::uint64_t sector_count = flash_->SectorCount();
    // With 0x10000-byte sectors, relocation 0xFFFF0000 and lowest 0x20000 add up to 0x100010000,
    // sector 65537, which a flash of 512 sectors refuses; in 32 bits the sum would have been
    // 0x10000, sector 1.
    if (range.last >= sector_count) {
        reason = Format("its sectors %llu to %llu leave the flash of %llu sectors",
                        static_cast<unsigned long long>(range.first), static_cast<unsigned long long>(range.last),
                        static_cast<unsigned long long>(sector_count));
        return false;
    }
    // WriteImage erases every sector of the range, gaps included, so a span over the table's
    // sector would wipe the entries of the other images even if no section had bytes there.
    if (range.first <= kTableSector && kTableSector <= range.last) {
        reason = Format("its sectors %llu to %llu cover the table's sector %u",
                        static_cast<unsigned long long>(range.first), static_cast<unsigned long long>(range.last),
                        kTableSector);
        return false;
    }
    return CheckClearOfOthers(type, range.first, range.last, reason);
}

bool FirmwareUpdate::CheckClearOfOthers(std::uint32_t type, std::uint64_t first, std::uint64_t last,
                                        std::string& reason) {
    std::vector<std::uint8_t> bytes;
    if (!ReadTable(bytes)) {
        reason = "the flash's table cannot be read";
        return false;
    }
    const std::uint32_t sector_size = flash_->SectorSize();
    AppInfoTableSector table(bytes.data(), bytes.size());
    for (std::uint32_t other = 0; other < AppInfoHeader::kAppTypes; ++other) {
        // The installed image of the same type is the one this update replaces, so it may be
        // overlapped.
        const std::uint8_t* entry = other == type ? nullptr : table.Find(other);
        if (!entry) continue;
        AppInfoHeader installed(entry, static_cast<std::size_t>(bytes.data() + bytes.size() - entry), true);
        if (!installed.Check()) continue;
        // An entry names where its image starts; the image holds at least its
        // header and its section-information table.
        const std::uint64_t size =
            std::max<std::uint64_t>(installed.EntrySize(), std::uint64_t{installed.SectionTableOffset()} + 4);
        const SectorRange theirs = SectorsOf(installed.RelocationAddress(), size, sector_size);
        // Two closed ranges meet when each starts no later than the other ends: for a new image in
        // sectors 4 to 7, one installed in 7 to 9 is refused and one in 8 to 9 is not.
        if (theirs.first <= last && first <= theirs.last) {
            reason = Format("it overlaps the installed image of type %u in sectors %llu to %llu", other,
                            static_cast<unsigned long long>(theirs.first),
                            static_cast<unsigned long long>(theirs.last));
            return false;
        }
    }
    return true;
}

// The signature covers the whole file and lies beside it under the same path with .sig appended.
// AllowUnsignedFirmware helps only when that file cannot be read: a signature that is there but
// wrong is refused whatever the setting says, and so is one that is no regular file.
bool FirmwareUpdate::CheckSignature(const std::string& path, const std::vector<std::uint8_t>& bytes,
                                    std::string& reason) {
    std::vector<std::uint8_t> signature;
    const std::string native = firmware::NativePath(path + ".sig");
    const int error = ReadSignatureFile(native, signature);
    if (IsNoRegularFile(error)) {
        reason = "its signature " + native + " is not a regular file";
        return false;
    }
    if (error) {
        if (ProductSetting("AllowUnsignedFirmware") == "1") {
            TraceWarning("Firmware image %s is not signed", path.c_str());
            return true;
        }
        reason = "not signed";
        return false;
    }
    std::uint8_t key[kPublicKeySize];
    if (signature.size() != kSignatureSize) {
        reason = "its signature is not 64 bytes";
    } else if (!ParseKey(ProductSetting("FirmwarePublicKey"), key)) {
        reason = "no public key of 64 hex digits is set";
    } else if (!VerifyEd25519(key, signature, bytes)) {
        // Tells a wrong signature from one that could not be checked. The text belongs to this
        // thread's last Using, which VerifyEd25519 has just run, so no other use of libcrypto may
        // come between.
        const std::string& unchecked = firmware_crypto::Unavailable();
        reason = unchecked.empty() ? "bad signature" : "its signature cannot be checked: " + unchecked;
    } else {
        return true;
    }
    return false;
}

// Each step relies on the one before: file read, size accepted, signature good, sections parsed,
// contents checked. The image keeps the bytes that were checked, and DownloadFileList writes its
// sections without opening the file again. On false, reason holds the cause.
bool FirmwareUpdate::LoadImage(const std::string& path, FirmwareImageFile& image, std::string& reason) {
    const std::string native = firmware::NativePath(path);
    try {
        image = FirmwareImageFile(native);
        if (!image.IsOpen()) {
            reason = IsNoRegularFile(image.OpenError()) ? native + " is not a regular file"
                                                        : "it cannot be opened as " + native;
            return false;
        }
        if (image.IsTooLarge()) {
            reason = Format("it is larger than %llu bytes",
                            static_cast<unsigned long long>(FirmwareImageFile::kMaxFileSize));
            return false;
        }
        // The signature first: nothing of an image that is not the product's is laid out.
        if (!CheckSignature(path, image.FileBytes(), reason)) return false;
        if (image.ReadSections(false) != 0) {
            reason = "unreadable";
            return false;
        }
        return CheckLoaded(image.Sections(), reason);
    } catch (const std::bad_alloc&) {
        image = FirmwareImageFile();
        reason = "it does not fit in memory";
        return false;
    }
}

// Every refusal ends as OperationMissingFileFailure, whatever the cause; the cause itself goes to
// the trace and to refusal_, where it lasts until the next refusal or ResetCounters.
EOperationState FirmwareUpdate::Refuse(const std::string& path, const std::string& reason, const char* where) {
    TraceError("%sFirmware image %s refused: %s", where, path.c_str(), reason.c_str());
    std::lock_guard<std::mutex> hold(refusal_lock_);
    refusal_ = path + " refused: " + reason;
    return OperationMissingFileFailure;
}

std::string FirmwareUpdate::Refusal() {
    std::lock_guard<std::mutex> hold(refusal_lock_);
    return refusal_;
}

// Runs the same checks as a download and then drops the image; the flash is read for its table but
// not written.
bool FirmwareUpdate::CheckImage(const std::string& path, std::string& reason) {
    FirmwareImageFile image;
    return LoadImage(path, image, reason);
}

// Checks the application header first, since the relocation, the type and the CRC that the later
// steps need come from it, then the placement, then the CRC. A header whose section table offset
// is 0 is accepted without a CRC comparison.
bool FirmwareUpdate::CheckLoaded(const ImageSections& sections, std::string& reason) {
    const std::vector<std::uint8_t>* header = FindSection(sections);
    if (!header) {
        reason = "no application information";
        return false;
    }
    AppInfoHeader view(header->data(), header->size(), true);
    if (!view.Check()) {
        reason = AppInfoCheckText(view.CheckResult());
        return false;
    }
    // The placement bounds the span by the flash before it is laid out.
    if (!CheckPlacement(sections, view.RelocationAddress(), view.AppType(), reason)) return false;
    if (view.SectionTableOffset() == 0) return true;
    // The image as the flash will hold it, gaps erased.
    std::uint32_t lowest = 0;
    std::uint32_t span = 0;
    GetImageExtent(sections, lowest, span);
    // Has to match what reading the flash back will give, where bytes between sections stay 0xFF
    // after the erase. With sections of 0x100 bytes at 0x1000 and 0x1200, the second goes to index
    // 0x200 and 0x100 to 0x1FF stay 0xFF.
    std::vector<std::uint8_t> laid(span, 0xFF);
    for (const ImageSection& section : sections)
        std::copy(section.data.begin(), section.data.end(), laid.begin() + (section.address - lowest));
    std::uint32_t crc = 0;
    if (!ComputeImageCrc(laid, view.SectionTableOffset(), span, crc) || crc != view.ImageCrc()) {
        reason = Format("image CRC %08X, header %08X", crc, view.ImageCrc());
        return false;
    }
    return true;
}

// Loads and writes the single file named by file_ on the calling thread. It takes neither the
// semaphore nor the flash lock and sets no totals, and the percentage stays 0 while list_total_ is
// 0.
EOperationState FirmwareUpdate::DownloadFile() {
    FirmwareImageFile image;
    std::string reason;
    if (!LoadImage(file_, image, reason)) return Refuse(file_, reason, "DownloadFile: ");
    return WriteImage(image.Sections());
}

// The order matters: erase, drop the old table entry, write, read back for the CRC, and only then
// enter the new image. A failed erase, write or CRC returns before WriteAppInfoEntry, so the new
// header is not entered for an image that did not get through.
EOperationState FirmwareUpdate::WriteImage(const ImageSections& sections) {
    const std::vector<std::uint8_t>* header = FindSection(sections);
    if (!header) {
        TraceError("DownloadFile: Unable to get Application Information Table");
        return OperationHardwareFailure;
    }
    AppInfoHeader view(header->data(), header->size(), true);
    if (!view.Check()) {
        TraceError("DownloadFile: Invalid Application Information Table");
        return OperationHardwareFailure;
    }
    const std::uint32_t relocation = view.RelocationAddress();
    Trace(0, "Firmware update file: %s Type %d Ver: %d.%d.%d.%d len %d CRC %08X Reloc %08X", file_.c_str(),
          static_cast<int>(view.AppType()), view.VersionPart(1), view.VersionPart(2), view.VersionPart(3),
          view.VersionPart(4), static_cast<int>(header->size()), view.ImageCrc(), relocation);
    std::uint32_t lowest = 0;
    std::uint32_t total = 0;
    GetImageExtent(sections, lowest, total);
    // The placement was checked: every sector named here lies in the flash.
    const std::uint32_t sector_size = flash_->SectorSize();
    const SectorRange range = SectorsOf(std::uint64_t{relocation} + lowest, std::max<std::uint32_t>(total, 1),
                                        sector_size);
    try {
        std::uint64_t failed = UINT64_MAX;
        for (std::uint64_t sector = range.first; sector <= range.last; ++sector) {
            const std::uint32_t number = static_cast<std::uint32_t>(sector);
            const bool erased = flash_->EraseSector(number, true);
            ++sectors_done_;
            if (!erased || !flash_->BlankCheck(number)) {
                failed = sector;
                break;
            }
            NotifyProgress();
        }
        // Done even after a failed erase, because the sectors erased so far may already have
        // destroyed the image that the entry describes; the failure is raised only afterwards.
        RemoveAppInfoEntry(sections);
        if (failed != UINT64_MAX)
            Raise(Format("Sector %llu Not Blank\n", static_cast<unsigned long long>(failed)), __LINE__);
        file_done_ = 0;
        file_total_ = total;
        for (const ImageSection& section : sections) {
            Trace(0, ">>>>> LOADING SECTION %d of %d : %s  %d bytes", static_cast<int>(section.sequence),
                  static_cast<int>(sections.size()), section.name.c_str(), static_cast<int>(section.size));
            // For example, relocation 0x40000 and section address 0x10100 with 0x10000-byte
            // sectors give sector 5, offset 0x100.
            const std::uint64_t address = std::uint64_t{section.address} + relocation;
            std::uint32_t sector = static_cast<std::uint32_t>(address / sector_size);
            const std::uint32_t offset = static_cast<std::uint32_t>(address % sector_size);
            const std::uint8_t* data = section.data.data();
            for (std::uint32_t left = section.size; left > 0;) {
                const std::uint32_t chunk = std::min(left, sector_size);
                if (!flash_->Write(sector, offset, chunk, data, true))
                    Raise(Format("Writing to flash failed Sector %u Offset %u\n", sector, offset), __LINE__);
                file_done_ += chunk;
                data += chunk;
                left -= chunk;
                if (chunk == sector_size) ++sector;
            }
            NotifyProgress();
        }
        if (!CheckImageCrc(sections)) {
            TraceError("DownloadFile: Integrity failure: %s", file_.c_str());
            return OperationHardwareFailure;
        }
        return WriteAppInfoEntry(sections) ? OperationCompleted : OperationHardwareFailure;
    } catch (const ExceptionBase& error) {
        TraceError("WARNING: %s(%d) %s: %s from Download File task", error.GetFile(), error.GetLine(),
                   firmware::ExceptionClassName(error).c_str(), error.what());
        return OperationHardwareFailure;
    } catch (const std::bad_alloc&) {
        TraceError("DownloadFile: no memory to check %s in flash", file_.c_str());
        return OperationHardwareFailure;
    }
}

// Reads from offset 0 of each sector, so relocation plus address has to be a sector boundary, as
// CheckPlacement demands for an image's lowest address. With 0x10000-byte sectors, 0x18000 bytes
// are read as 0x10000 and then 0x8000 from the next sector.
bool FirmwareUpdate::readFlash(std::uint32_t address, std::uint32_t size, std::uint32_t relocation,
                               std::uint8_t* buffer) {
    const std::uint32_t sector_size = flash_->SectorSize();
    for (std::uint32_t left = size; left > 0;) {
        const auto sector = static_cast<std::uint32_t>((std::uint64_t{relocation} + address) / sector_size);
        const std::uint32_t chunk = std::min(left, sector_size);
        if (!flash_->Read(sector, 0, chunk, buffer)) {
            TraceError("readFlash: ERROR reading %d bytes sector %d", static_cast<int>(chunk),
                       static_cast<int>(sector));
            return false;
        }
        address += chunk;
        buffer += chunk;
        left -= chunk;
    }
    return true;
}

// Reads the whole span back, gaps included, just as CheckLoaded laid it out, so both CRCs cover
// the same bytes. Gives 0 when there is no flash or header or when a read fails.
std::uint32_t FirmwareUpdate::ComputeFlashImageCrc(const ImageSections& sections) {
    std::uint32_t lowest = 0;
    std::uint32_t total = 0;
    GetImageExtent(sections, lowest, total);
    const std::vector<std::uint8_t>* header = FindSection(sections);
    if (!flash_ || flash_->SectorSize() == 0 || !header) return 0;
    AppInfoHeader view(header->data(), header->size(), true);
    std::vector<std::uint8_t> bytes(total);
    if (!readFlash(lowest, total, view.RelocationAddress(), bytes.data())) return 0;
    std::uint32_t crc = 0;
    ComputeImageCrc(bytes, view.SectionTableOffset(), total, crc);
    return crc;
}

bool FirmwareUpdate::CheckImageCrc(const ImageSections& sections) {
    const std::vector<std::uint8_t>* header = FindSection(sections);
    if (!flash_ || flash_->SectorSize() == 0 || !header) return false;
    AppInfoHeader view(header->data(), header->size(), true);
    if (!view.Check()) return false;
    if (view.SectionTableOffset() == 0) return true;
    const std::uint32_t crc = ComputeFlashImageCrc(sections);
    if (crc == view.ImageCrc()) return true;
    TraceError("Bad CRC: Flash %08X AppInfo %08X", crc, view.ImageCrc());
    return false;
}

bool FirmwareUpdate::ReadTable(std::vector<std::uint8_t>& bytes) {
    // One full sector, because rewriting the table erases that much and whatever was not read
    // first would be lost.
    bytes.assign(flash_->SectorSize(), 0xFF);
    if (flash_->Read(kTableSector, 0, flash_->SectorSize(), bytes.data())) return true;
    TraceError("ERROR: Flash Read Failed Sector %d", static_cast<int>(kTableSector));
    return false;
}

// Erases the table's sector and writes `table` back into it, when it has entries.
bool FirmwareUpdate::RewriteTable(const std::vector<std::uint8_t>* table) {
    if (!flash_->EraseSector(kTableSector, true) || !flash_->BlankCheck(kTableSector)) {
        TraceError("ERROR: Sector %d Not Blank", static_cast<int>(kTableSector));
        return false;
    }
    // The sector is already blank at this point: a table with nothing in it leaves it erased and
    // gives false.
    if (!table || table->empty()) {
        TraceError("ERROR: Invalid AppInfoTableSector object");
        return false;
    }
    return flash_->Write(kTableSector, 0, static_cast<std::uint32_t>(table->size()), table->data(), true);
}

bool FirmwareUpdate::WriteAppInfoEntry(const ImageSections& sections) {
    const std::vector<std::uint8_t>* header = FindSection(sections);
    if (!flash_ || flash_->SectorSize() == 0 || !header) return false;
    std::vector<std::uint8_t> bytes;
    if (!ReadTable(bytes)) return false;
    AppInfoTableSector table(bytes.data(), bytes.size());
    const std::vector<std::uint8_t>& result = table.AddOrReplace(header->data(), header->size());
    // Tested before RewriteTable, so an entry that does not go in leaves the old table in the
    // flash.
    if (result.empty()) {
        TraceError("ERROR: Invalid AppInfoTableSector object");
        return false;
    }
    return RewriteTable(&result);
}

bool FirmwareUpdate::RemoveAppInfoEntry(const ImageSections& sections) {
    const std::vector<std::uint8_t>* header = FindSection(sections);
    if (!flash_ || flash_->SectorSize() == 0 || !header) return false;
    std::vector<std::uint8_t> bytes;
    if (!ReadTable(bytes)) return false;
    AppInfoTableSector table(bytes.data(), bytes.size());
    return RewriteTable(table.Remove(header->data(), header->size()));
}

// Runs on the calling thread and only reads the flash. It shares the semaphore with the updates
// and does not wait for it, answering OperationCommunicationTimeout when it is not obtained.
EOperationState FirmwareUpdate::CompareFile(const std::string& path) {
    if (!TryTakeSemaphore()) {
        TraceError("Firmware update already running");
        return OperationCommunicationTimeout;
    }
    // Gives the semaphore back on every return below. Being declared before the flash lock, it is
    // destroyed after it, so the lock has ended before the next update can start.
    struct Give {
        FirmwareUpdate& update;
        ~Give() { update.GiveSemaphore(); }
    } give{*this};
    if (path.empty()) {
        TraceError("Invalid file name (empty)");
        return OperationMissingFileFailure;
    }
    if (!flash_ || flash_->SectorSize() == 0) {
        TraceError("Flash driver not initialized");
        return OperationHardwareFailure;
    }
    FirmwareImageFile image(firmware::NativePath(path));
    if (!image.IsOpen()) {
        TraceError("CompareFile: Cannot open firmware update file: %s", path.c_str());
        return OperationMissingFileFailure;
    }
    if (image.ReadSections(false) != 0) {
        TraceError("Cannot read firmware update file: %s", path.c_str());
        return OperationMissingFileFailure;
    }
    const std::vector<std::uint8_t>* header = FindSection(image.Sections());
    if (!header) return OperationHardwareFailure;
    AppInfoHeader view(header->data(), header->size(), true);
    if (!view.Check()) return OperationHardwareFailure;
    const std::uint32_t relocation = view.RelocationAddress();
    Trace(0, "Compare file: %s Type %d Ver: %d.%d.%d.%d len %d CRC %08X Reloc %08X SectionInfoTable %08X",
          path.c_str(), static_cast<int>(view.AppType()), view.VersionPart(1), view.VersionPart(2),
          view.VersionPart(3), view.VersionPart(4), static_cast<int>(header->size()), view.ImageCrc(), relocation,
          view.SectionTableOffset());
    Flash::FlashLock lock(*flash_);
    if (!lock.IsLocked()) return OperationHardwareFailure;
    // Each section against the flash at its own address.
    const std::uint32_t sector_size = flash_->SectorSize();
    std::vector<std::uint8_t> read(sector_size);
    for (const ImageSection& section : image.Sections()) {
        const std::uint64_t start = std::uint64_t{relocation} + section.address;
        for (std::uint32_t done = 0; done < section.size;) {
            const std::uint64_t address = start + done;
            const std::uint32_t offset = static_cast<std::uint32_t>(address % sector_size);
            // A piece ends at the sector's end or the section's: with 0x10000-byte sectors, 0x300
            // bytes at 0x1FF00 are read as 0x100 bytes at offset 0xFF00 of sector 1 and 0x200
            // bytes at offset 0 of sector 2. Hence no piece is larger than the one-sector buffer.
            const std::uint32_t chunk = std::min(section.size - done, sector_size - offset);
            const std::uint32_t sector = static_cast<std::uint32_t>(address / sector_size);
            // A piece that is not a multiple of 4 bytes and a failed read both count as a
            // difference.
            if (chunk % 4 != 0 || !flash_->Read(sector, offset, chunk, read.data()) ||
                !std::equal(read.begin(), read.begin() + chunk, section.data.begin() + done))
                return OperationFileCompareFailed;
            done += chunk;
        }
    }
    return OperationCompleted;
}

// True means that the file counts as up to date: it has the installed version, or it cannot be
// opened or read. False covers a different version, an empty path, no flash, a missing or invalid
// header, an unreadable table and no valid entry for this type.
bool FirmwareUpdate::compareFileVersion(const std::string& path) {
    if (path.empty() || !flash_ || flash_->SectorSize() == 0) return false;
    FirmwareImageFile image(firmware::NativePath(path));
    if (!image.IsOpen()) {
        TraceError("compareFileVersion: Cannot open firmware update file: %s", path.c_str());
        TraceWarning("Firmware image %s cannot be opened: counted as up to date", path.c_str());
        return true;
    }
    if (image.ReadSections(false) != 0) {
        TraceError("ERROR: Cannot read firmware update file: %s", path.c_str());
        return true;
    }
    const std::vector<std::uint8_t>* header = FindSection(image.Sections());
    if (!header) return false;
    AppInfoHeader view(header->data(), header->size(), true);
    if (!view.Check()) return false;
    std::vector<std::uint8_t> bytes;
    if (!ReadTable(bytes)) return false;
    AppInfoTableSector table(bytes.data(), bytes.size());
    const std::uint8_t* entry = table.Find(view.AppType());
    if (!entry) return false;
    AppInfoHeader installed(entry, bytes.data() + bytes.size() - entry, true);
    if (!installed.Check()) return false;
    Trace(0, "Compare revision: %s Type %d Ver: %d.%d.%d.%d FlashVer: %d.%d.%d.%d", path.c_str(),
          static_cast<int>(view.AppType()), view.VersionPart(1), view.VersionPart(2), view.VersionPart(3),
          view.VersionPart(4), installed.VersionPart(1), installed.VersionPart(2), installed.VersionPart(3),
          installed.VersionPart(4));
    return view.SameVersion(installed);
}
