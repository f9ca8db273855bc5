#pragma once
// The module's AMD flash as the host programs it: each job becomes bus
// cycles (address and data pairs) written into the platform transport's
// command mailbox, carried out on the thread "Flash Driver Handling". The
// devices' geometry and time-outs come from their CFI data; a blank-state
// cache per sector spares reading a sector twice until it is erased or
// programmed.
//
// Each mailbox command holds the transport's transmit lock, so no frame of
// the link reaches the mailbox while a command is written. A command that
// does not complete in its time-out fails the operation (traced, never
// shown).
#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

#include "instruments/transport/link/firmware/flash_amd.h"

class CDorvik;

class FlashAmdHost : public FlashAmd {
public:
    static constexpr std::uint32_t kPairsPerPacket = 254;  // 127 words of two pairs
    static constexpr std::uint32_t kWordsPerPacket = kPairsPerPacket / 2;
    static constexpr std::uint32_t kCfiWords = 45;         // CFI word addresses 0x10 to 0x3C

    FlashAmdHost(std::uint32_t base_address, std::uint32_t devices, std::uint8_t device_width, CDorvik* access);
    ~FlashAmdHost() override;

    bool Lock() override;
    bool Unlock() override;

    void ResetFlash();
    bool ReadWords(std::uint32_t address, const std::uint32_t& size, std::uint8_t* buffer);
    bool ProgramWords(std::uint32_t address, const std::uint32_t& size, const std::uint8_t* data);
    bool EraseSectorAt(std::uint32_t address);
    bool isBlank(const std::uint32_t& sector);
    bool WaitForCompletion(DWORD timeout);
    void StopThread();
    bool Identify();
    std::uint16_t ReadDeviceId(std::uint32_t device, std::uint32_t word);
    std::uint16_t ReadManufacturerId(std::uint32_t device);
    bool ReadCfi();
    bool verify(std::uint32_t address, const std::uint32_t& size, const std::uint8_t* data);

    DWORD EraseTimeout() const { return erase_timeout_; }
    DWORD ProgramTimeout() const { return program_timeout_; }

private:
    struct Pair {
        std::uint32_t address;
        std::uint32_t data;
    };
    // Clears the mailbox (unless told not to), writes the pairs, starts them
    // and waits; under the transmit lock.
    bool MailboxCommand(const std::vector<Pair>& pairs, DWORD timeout, bool clear = true);
    bool SendPairs(const std::vector<Pair>& pairs, DWORD timeout, bool clear);
    bool ReadRequest(std::uint32_t address, std::uint32_t words, std::uint8_t* buffer);
    std::uint32_t UnlockWord(FlashAmdCommand command) const;
    void Forget(std::uint32_t address, std::uint32_t size);  // blank-state entries of the bytes
    void Run();
    bool Carry(FlashJob& job);
    std::uint32_t Cfi(std::uint32_t word_address) const;

    CDorvik* access_;
    std::vector<std::uint8_t> blank_;  // per sector: 0xFF unknown, 0 not blank, 1 blank
    std::vector<std::uint32_t> cfi_;   // empty until read
    DWORD erase_timeout_ = 1024;       // ms
    DWORD program_timeout_ = 1;        // ms, per packet
    std::atomic<bool> stop_{false};
    std::atomic<bool> running_{false};
    std::thread thread_;
};
