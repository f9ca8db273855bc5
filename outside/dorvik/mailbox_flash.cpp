/*
 * Simulates flash devices that sit side by side on a 32-bit bus and are reached through a byte
 * mailbox. WriteMailbox gathers bytes, and Control then runs them either as address and data
 * pairs, fed to each device's command state machine, or as a read request whose result waits in
 * answer_ for ReadMailbox. Changes land in bytes_ and widen a dirty range, which Persist writes to
 * the optional backing file when the command ends. The public calls take lock_; the private
 * helpers expect it to be held, except for the constructor's Load.
 */
#include "outside/dorvik/mailbox_flash.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string_view>

#include "platform/win/debug_output.h"
#include "platform/win/file_io.h"

namespace quor::outside::dorvik {
namespace {

// Device word addresses of the command cycles.
constexpr std::uint32_t kUnlockAddress1 = 0x555;
constexpr std::uint32_t kUnlockAddress2 = 0x2AA;
constexpr std::uint32_t kCfiAddress = 0x55;

constexpr BYTE kStartWrite = 0xC0;
constexpr BYTE kStartRead = 0xE0;
// A 4-byte address and 4 bytes of data, both big-endian.
constexpr std::size_t kPairSize = 8;
// A 4-byte byte address, then a 2-byte count of 32-bit words.
constexpr std::size_t kReadRequestSize = 6;

// What autoselect reads answer, by device word address.
struct AutoselectWord {
    std::uint32_t address;
    std::uint16_t value;
};
constexpr AutoselectWord kAutoselect[] = {{0x00, 0x0001}, {0x01, 0x227E}, {0x0E, 0x2222}, {0x0F, 0x2201}};

std::uint32_t Be32(const BYTE* at) {
    return std::uint32_t{at[0]} << 24 | std::uint32_t{at[1]} << 16 | std::uint32_t{at[2]} << 8 | at[3];
}

}  // namespace

std::array<BYTE, MailboxFlash::kCfiWords> MailboxFlash::DefaultCfi() {
    std::array<BYTE, kCfiWords> cfi{};
    struct Field {
        std::size_t at;
        BYTE value;
    };
    // "QRY", the AMD command set, typical and maximum times (2^n us, ms and
    // their multipliers), 8 MiB, one region of 64 blocks of 64 KiB.
    constexpr Field kFields[] = {{0x10, 'Q'},  {0x11, 'R'},  {0x12, 'Y'},  {0x13, 0x02}, {0x1F, 0x04},
                                 {0x21, 0x0A}, {0x23, 0x04}, {0x25, 0x04}, {0x27, 0x17}, {0x2C, 0x01},
                                 {0x2D, 0x3F}, {0x2E, 0x00}, {0x2F, 0x00}, {0x30, 0x01}};
    for (const Field& field : kFields) cfi[field.at] = field.value;
    return cfi;
}

MailboxFlash::MailboxFlash(Settings settings) : settings_(std::move(settings)) {
    // The region fields alone set the size. The default table gives 0x3F + 1 = 64 sectors of 0x100
    // * 256 = 65536 bytes, 4 MiB for each device.
    const std::uint32_t sectors = (std::uint32_t{settings_.cfi[0x2E]} << 8 | settings_.cfi[0x2D]) + 1;
    const std::uint32_t sector_bytes = (std::uint32_t{settings_.cfi[0x30]} << 8 | settings_.cfi[0x2F]) * 256;
    sector_words_ = sector_bytes / 2;
    // A geometry past what a module carries is cut to it.
    constexpr std::size_t kMaxBytes = std::size_t{64} << 20;
    bytes_.assign(std::min(std::size_t{sectors} * sector_bytes * kDevices, kMaxBytes), 0xFF);
    if (!settings_.file) return;
    std::error_code ignored;
    std::filesystem::create_directories(settings_.file->parent_path(), ignored);
    Load();
}

void MailboxFlash::Load() {
    // Erased first, because Persist also calls this to discard changes that the file did not take.
    std::fill(bytes_.begin(), bytes_.end(), BYTE{0xFF});
    const int fd = ::open(settings_.file->c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    // A shorter file keeps its bytes; the rest of the flash reads erased.
    std::size_t done = 0;
    while (done < bytes_.size()) {
        const ssize_t got = ::pread(fd, bytes_.data() + done, bytes_.size() - done, static_cast<off_t>(done));
        if (got <= 0) break;
        done += static_cast<std::size_t>(got);
    }
    ::close(fd);
}

void MailboxFlash::WriteMailbox(const BYTE* buffer, std::size_t count) {
    std::lock_guard hold(lock_);
    const std::size_t room = kMailboxSize - mailbox_.size();
    if (count > room) refused_ += count - room;
    mailbox_.insert(mailbox_.end(), buffer, buffer + std::min(count, room));
}

void MailboxFlash::ReadMailbox(BYTE* buffer, std::size_t count) {
    std::lock_guard hold(lock_);
    for (std::size_t i = 0; i < count; ++i) {
        buffer[i] = answer_.empty() ? 0 : answer_.front();
        if (!answer_.empty()) answer_.pop_front();
    }
}

std::size_t MailboxFlash::Answered() const {
    std::lock_guard hold(lock_);
    return answer_.size();
}

void MailboxFlash::ClearMailbox() {
    std::lock_guard hold(lock_);
    mailbox_.clear();
    answer_.clear();
}

// Does the work at once and only simulates its duration: Cycle adds to pending_, and Busy compares
// the clock with busy_until_. Any other value returns false and leaves the mailbox alone. Device
// states outlast the call, so a command sequence may span several.
bool MailboxFlash::Control(BYTE value) {
    if (value != kStartWrite && value != kStartRead) return false;
    std::lock_guard hold(lock_);
    pending_ = {};
    if (value == kStartRead) {
        RunRead();
    } else {
        // An incomplete last pair is dropped: 20 bytes run two pairs and lose 4.
        for (std::size_t at = 0; at + kPairSize <= mailbox_.size(); at += kPairSize)
            Apply(Be32(mailbox_.data() + at), Be32(mailbox_.data() + at + 4));
    }
    mailbox_.clear();
    busy_until_ = std::chrono::steady_clock::now() + pending_;
    Persist();
    return true;
}

bool MailboxFlash::Busy() const {
    std::lock_guard hold(lock_);
    // Without power the flash reads busy until CutPower restores it.
    return !powered_ || std::chrono::steady_clock::now() < busy_until_;
}

// Appends to answer_ in the byte order of bytes_, with device 1 in the upper half of each word.
// The request 00 00 01 00 00 02 reads word addresses 0x40 and 0x41, which in array mode are bytes
// 0x100 to 0x107. A request under six bytes gives no answer.
void MailboxFlash::RunRead() {
    if (mailbox_.size() < kReadRequestSize) return;
    const std::uint32_t address = Be32(mailbox_.data());
    const std::uint32_t words = std::uint32_t{mailbox_[4]} << 8 | mailbox_[5];
    for (std::uint32_t i = 0; i < words; ++i) {
        const std::uint32_t word_address = address / 4 + i;
        const std::uint32_t value = std::uint32_t{ReadWord(1, word_address)} << 16 | ReadWord(0, word_address);
        for (int shift = 24; shift >= 0; shift -= 8) answer_.push_back(static_cast<BYTE>(value >> shift));
    }
}

// Both devices see the same word address, device 0 with the low half of the data and device 1 with
// the high half. Byte address 0x1554 with 0x00AA00AA is thus the first unlock cycle, 0xAA at
// 0x555, for both.
void MailboxFlash::Apply(std::uint32_t address, std::uint32_t data) {
    for (int device = 0; device < kDevices; ++device)
        Cycle(device, address / 4, static_cast<std::uint16_t>(data >> (16 * device)));
}

void MailboxFlash::Cycle(int device, std::uint32_t word_address, std::uint16_t data) {
    State& state = devices_[static_cast<std::size_t>(device)].state;
    const BYTE command = static_cast<BYTE>(data);
    const std::uint32_t low = word_address & 0x7FF;  // the unlock cycles decode these bits
    // A cycle that breaks a sequence drops the device to Read and is not tried as the start of a
    // new one.
    const auto next = [&](bool matches, State to) {
        state = matches ? to : State::Read;
    };
    // This comes before the command checks because the cycle carries data: a programmed 0xF0 must
    // not act as a reset.
    if (state == State::Program || state == State::BypassProgram) {
        ProgramWord(device, word_address, data);
        state = state == State::Program ? State::Read : State::Bypass;
        return;
    }
    // Bypass programs without unlock cycles and ignores 0xF0; only 0x90 followed by 0x00 leaves
    // it.
    if (state == State::Bypass) {
        state = command == 0xA0 ? State::BypassProgram : command == 0x90 ? State::BypassReset : State::Bypass;
        return;
    }
    if (state == State::BypassReset) {
        state = command == 0x00 ? State::Read : State::Bypass;
        return;
    }
    if (command == 0xF0) {
        state = State::Read;
        return;
    }
    switch (state) {
        case State::Read:
        case State::Autoselect:
        case State::Cfi:
            if (command == 0x98 && low == kCfiAddress) {
                state = State::Cfi;
            } else if (command == 0xAA && low == kUnlockAddress1) {
                state = State::Unlock1;
            }
            return;
        case State::Unlock1: return next(command == 0x55 && low == kUnlockAddress2, State::Unlock2);
        case State::Unlock2:
            if (low != kUnlockAddress1) return next(false, State::Read);
            if (command == 0x90) return next(true, State::Autoselect);
            if (command == 0xA0) return next(true, State::Program);
            if (command == 0x80) return next(true, State::EraseSetup);
            return next(command == 0x20, State::Bypass);
        case State::EraseSetup: return next(command == 0xAA && low == kUnlockAddress1, State::EraseUnlock1);
        case State::EraseUnlock1: return next(command == 0x55 && low == kUnlockAddress2, State::EraseUnlock2);
        case State::EraseUnlock2:
            if (command == 0x30) {
                // Rounds down to the sector's first word: with 0x8000 words to a sector, 0x12345
                // becomes 0x10000.
                EraseWords(device, word_address / sector_words_ * sector_words_, sector_words_);
                pending_ += std::chrono::milliseconds(settings_.erase_ms);
            } else if (command == 0x10 && low == kUnlockAddress1) {
                EraseWords(device, 0, static_cast<std::uint32_t>(bytes_.size() / 4));
                pending_ += std::chrono::milliseconds(settings_.erase_ms);
            }
            state = State::Read;
            return;
        default: state = State::Read; return;
    }
}

std::uint16_t MailboxFlash::Half(int device, std::uint32_t word_address) const {
    // Each word address covers 4 bytes, device 1 first: word 3 is bytes 12 and 13 for device 1, 14
    // and 15 for device 0.
    const std::size_t at = std::size_t{word_address} * 4 + (device == 0 ? 2 : 0);
    if (at + 1 >= bytes_.size()) return 0xFFFF;
    return static_cast<std::uint16_t>(bytes_[at] << 8 | bytes_[at + 1]);
}

std::uint16_t MailboxFlash::ReadWord(int device, std::uint32_t word_address) const {
    // Each device answers by its own state, and reading does not change it; in the middle of a
    // sequence the array is read.
    switch (devices_[static_cast<std::size_t>(device)].state) {
        case State::Cfi: return word_address < kCfiWords ? settings_.cfi[word_address] : 0;
        case State::Autoselect:
            for (const AutoselectWord& word : kAutoselect)
                if (word.address == (word_address & 0xFF)) return word.value;
            return 0;
        default: return Half(device, word_address);
    }
}

// A word holding 0x00F0 and programmed with 0x0F30 ends as 0x0030; only an erase sets bits again.
// Time is charged per device word, even if nothing changes.
void MailboxFlash::ProgramWord(int device, std::uint32_t word_address, std::uint16_t data) {
    if (std::size_t{word_address} * 4 >= bytes_.size()) return;
    // Programming only clears bits.
    Change(device, word_address, Half(device, word_address) & data);
    pending_ += std::chrono::microseconds(settings_.program_us);
}

void MailboxFlash::EraseWords(int device, std::uint32_t first, std::uint32_t count) {
    for (std::uint32_t i = 0; i < count && std::size_t{first + i} * 4 < bytes_.size(); ++i)
        Change(device, first + i, 0xFFFF);
}

void MailboxFlash::Change(int device, std::uint32_t word_address, std::uint16_t value) {
    // Unchanged words cost no power budget. With a budget of 2, two changed words are stored, and
    // the third turns the power off and is lost.
    if (Half(device, word_address) == value || !powered_) return;
    if (power_budget_ && (*power_budget_)-- <= 0) {
        powered_ = false;
        return;
    }
    const std::size_t at = std::size_t{word_address} * 4 + (device == 0 ? 2 : 0);
    bytes_[at] = static_cast<BYTE>(value >> 8);
    bytes_[at + 1] = static_cast<BYTE>(value);
    dirty_low_ = std::min(dirty_low_, static_cast<std::uint32_t>(at));
    dirty_high_ = std::max(dirty_high_, static_cast<std::uint32_t>(at + 2));
}

// If the store fails, Load puts memory back in step with the file, so the command's changes are
// lost.
void MailboxFlash::Persist() {
    if (dirty_low_ >= dirty_high_) return;
    if (settings_.file) {
        if (const int error = Store()) {
            win::trace("MailboxFlash: cannot write " + settings_.file->string() + ": " + win::io::file_error_text(error) +
                       "; the flash keeps what the file holds");
            Load();
        }
    }
    // An empty range, reset only now because Store reads both bounds.
    dirty_low_ = UINT32_MAX;
    dirty_high_ = 0;
}

// 0, or the errno of the write that failed.
int MailboxFlash::Store() const {
    const std::string_view all(reinterpret_cast<const char*>(bytes_.data()), bytes_.size());
    // Opened without O_CREAT, so a missing file takes the whole-file path below, as does a short
    // one. Otherwise only the dirty range is written in place.
    const int fd = ::open(settings_.file->c_str(), O_WRONLY | O_CLOEXEC);
    struct stat info {};
    if (fd < 0 || ::fstat(fd, &info) != 0 || static_cast<std::size_t>(info.st_size) < bytes_.size()) {
        // The whole flash the first time, so that the file has its size:
        // whole or not at all.
        if (fd >= 0) ::close(fd);
        win::io::AtomicWrite how;
        how.mode = 0644;
        return win::io::write_atomically(*settings_.file, all, how);
    }
    int error = 0;
    for (std::uint32_t at = dirty_low_; at < dirty_high_ && error == 0;) {
        const ssize_t written = ::pwrite(fd, bytes_.data() + at, dirty_high_ - at, static_cast<off_t>(at));
        // An interrupted write is retried; a write of 0 bytes counts as a full disk, or the loop
        // would not end.
        if (written > 0) at += static_cast<std::uint32_t>(written);
        else if (written == 0 || errno != EINTR) error = written == 0 ? ENOSPC : errno;
    }
    ::close(fd);
    return error;
}

// Bypasses the command states and the power budget, so it can also set bits. True means that the
// range fits, not that the file took it. The bounds test subtracts so that a large offset cannot
// wrap.
bool MailboxFlash::SetBytes(std::uint32_t offset, const std::vector<BYTE>& bytes) {
    std::lock_guard hold(lock_);
    if (offset > bytes_.size() || bytes.size() > bytes_.size() - offset) return false;
    std::copy(bytes.begin(), bytes.end(), bytes_.begin() + offset);
    dirty_low_ = std::min(dirty_low_, offset);
    dirty_high_ = std::max(dirty_high_, offset + static_cast<std::uint32_t>(bytes.size()));
    Persist();
    return true;
}

std::vector<BYTE> MailboxFlash::GetBytes(std::uint32_t offset, std::uint32_t count) const {
    std::lock_guard hold(lock_);
    if (offset > bytes_.size()) return {};
    // A range running past the end is cut short; the sum is made in size_t so that it does not
    // wrap at 32 bits.
    const std::size_t end = std::min<std::size_t>(bytes_.size(), std::size_t{offset} + count);
    return {bytes_.begin() + offset, bytes_.begin() + static_cast<std::ptrdiff_t>(end)};
}

// A negative count restores power, ends any busy time and returns the devices to Read. Zero cuts
// power at once; a positive count allows that many changed words first.
void MailboxFlash::CutPower(long long words) {
    std::lock_guard hold(lock_);
    if (words < 0) {
        power_budget_.reset();
        powered_ = true;
        busy_until_ = {};
        for (Device& device : devices_) device.state = State::Read;
    } else {
        power_budget_ = words;
        powered_ = words > 0;
    }
}

}  // namespace quor::outside::dorvik
