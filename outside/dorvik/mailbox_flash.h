#pragma once
// The module's firmware flash behind its host interface's command mailbox:
// two 16-bit NOR devices of the AMD command set side by side on a 32-bit
// bus (device 0 the low half of each bus word, which lies big-endian in
// the flash's bytes).
//
// While the mode register reads 0x73 the data port is the mailbox. The host
// writes 8-byte pairs (bus byte address, data word; big-endian) and starts
// them with 0xC0 in register 7: they are applied to the devices in order.
// With 0xE0 the mailbox holds a read request (byte address, 16-bit word
// count) and the words read come back through the data port. Bit 6 of
// register 7 stays set for the command's duration (the erase and program
// times of the chassis file, in real time).
//
// Each device keeps its own command state: unlock cycles, reset (0xF0),
// autoselect, CFI query, single and unlock-bypass programming where bits
// only fall, sector and chip erase. Sequences it does not know put a device
// back to reading the array.
//
// The content lives in memory and, when a file is named, in that file, so
// that what was programmed survives the process. The flash holds what its
// file holds: a change the file cannot take (a full or read-only disk) is
// undone and traced, so that the host reads back a failed erase or program
// and the file keeps its old content. A test can cut the power
// after a number of changed words: from then on nothing changes and the
// command bit stays set, until the power comes back.
#include <array>
#include <chrono>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/win/wintypes.h"

namespace quor::outside::dorvik {

class MailboxFlash {
public:
    static constexpr std::size_t kMailboxSize = 2047;
    static constexpr std::size_t kCfiWords = 0x3D;  // word addresses 0 to 0x3C
    static constexpr int kDevices = 2;

    struct Settings {
        std::array<BYTE, kCfiWords> cfi{};  // the CFI query's bytes by word address
        std::uint32_t erase_ms = 0;         // busy time of one sector erase
        std::uint32_t program_us = 0;       // busy time of one programmed word
        std::optional<std::filesystem::path> file;
    };
    // The CFI bytes of the module's devices: 64 sectors of 64 KiB each.
    static std::array<BYTE, kCfiWords> DefaultCfi();

    explicit MailboxFlash(Settings settings);

    // The geometry the CFI bytes give.
    std::uint32_t SectorBytes() const { return sector_words_ * 2 * kDevices; }  // on the bus
    std::uint32_t Size() const { return static_cast<std::uint32_t>(bytes_.size()); }

    // The mailbox.
    void WriteMailbox(const BYTE* buffer, std::size_t count);
    void ReadMailbox(BYTE* buffer, std::size_t count);
    std::size_t Answered() const;
    void ClearMailbox();
    // A write of register 7; true when it started a command.
    bool Control(BYTE value);
    bool Busy() const;

    // Test controls: bytes of the flash, and its power.
    bool SetBytes(std::uint32_t offset, const std::vector<BYTE>& bytes);
    std::vector<BYTE> GetBytes(std::uint32_t offset, std::uint32_t count) const;
    // After `words` more changed bus words nothing changes; < 0 restores.
    void CutPower(long long words);
    std::size_t RefusedBytes() const { return refused_; }

private:
    enum class State {
        Read,
        Unlock1,
        Unlock2,
        Autoselect,
        Cfi,
        Program,
        EraseSetup,
        EraseUnlock1,
        EraseUnlock2,
        Bypass,
        BypassProgram,
        BypassReset,
    };
    struct Device {
        State state = State::Read;
    };

    void Apply(std::uint32_t address, std::uint32_t data);
    void Cycle(int device, std::uint32_t word_address, std::uint16_t data);
    std::uint16_t ReadWord(int device, std::uint32_t word_address) const;
    void ProgramWord(int device, std::uint32_t word_address, std::uint16_t data);
    void EraseWords(int device, std::uint32_t first, std::uint32_t count);
    // Changes one device's half of a bus word, within the power budget.
    void Change(int device, std::uint32_t word_address, std::uint16_t value);
    std::uint16_t Half(int device, std::uint32_t word_address) const;
    void RunRead();
    void Persist();
    int Store() const;
    void Load();

    mutable std::mutex lock_;
    Settings settings_;
    std::uint32_t sector_words_ = 0;  // per device
    std::vector<BYTE> bytes_;
    std::array<Device, kDevices> devices_{};
    std::vector<BYTE> mailbox_;
    std::deque<BYTE> answer_;
    std::chrono::steady_clock::duration pending_{};
    std::chrono::steady_clock::time_point busy_until_{};
    std::optional<long long> power_budget_;  // words left before the power goes
    bool powered_ = true;
    std::size_t refused_ = 0;
    std::uint32_t dirty_low_ = UINT32_MAX;
    std::uint32_t dirty_high_ = 0;
};

}  // namespace quor::outside::dorvik
