#pragma once
// The host interface of a module on the simulated platform transport: the
// two 2047-byte packet FIFOs behind the data port (register 4), their status
// registers (18 to 23), the doorbell (6) and the software status (17).
//
// The module drains the transmit FIFO as it is written, so that it reads
// empty; at each doorbell it takes the frames written since (header
// length, 0, payload length big-endian, flags, payload, checksum when flag
// bit 0 is set: the byte sum of header and payload) and sends each payload
// as one datagram to its peer; each datagram of the peer is framed (flags 1)
// into the receive FIFO, and every byte put there calls `arrived` (the
// module's interrupt). A frame that does not parse or check empties the
// transmit FIFO and is counted.
//
// The object guards its own state: the register calls come under the
// chassis's lock, the peer's datagrams on the interface's own thread.
#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "outside/dorvik/mailbox_flash.h"
#include "platform/win/wintypes.h"

namespace quor::outside::dorvik {

class HostInterface {
public:
    static constexpr std::size_t kFifoSize = 2047;
    static constexpr std::uint16_t kPeerPort = 1024;

    // `peer` an IPv4 address, or empty for none.
    HostInterface(std::string peer, std::function<void()> arrived);
    ~HostInterface();
    HostInterface(const HostInterface&) = delete;
    HostInterface& operator=(const HostInterface&) = delete;

    // Ends the peer's thread; no `arrived` after it returns.
    void stop();

    // Register calls; false for a register the interface leaves to the plain
    // register file. `file` is that file (registers 0 to 255).
    bool read(ULONG reg, BYTE* buffer, ULONG count, std::array<BYTE, 256>& file);
    bool write(ULONG reg, const BYTE* buffer, ULONG count, std::array<BYTE, 256>& file);
    // After the file's register changed by SetBits or ClearBits.
    void changed(ULONG reg, BYTE before, BYTE after);

    // Raw bytes into the receive FIFO (past its room they are dropped).
    void put_received(const std::vector<BYTE>& bytes);
    // The module's software: while it runs bit 0 of register 17 toggles at each read.
    void set_running(bool running) { running_ = running; }

    // The firmware flash behind the mailbox (registers 4, 7, 20 and 22 while
    // register 14 reads 0x73); without one the mailbox takes and gives nothing.
    void attach_flash(MailboxFlash::Settings settings);
    MailboxFlash* flash() { return flash_.get(); }

    // Frames taken from the transmit FIFO, and those refused.
    std::size_t frames_taken() const;
    std::size_t frames_refused() const;

private:
    static constexpr BYTE kFlashMode = 0x73;

    BYTE status(ULONG reg, std::array<BYTE, 256>& file);
    bool mailbox_read(ULONG reg, BYTE* buffer, ULONG count, std::array<BYTE, 256>& file);
    bool mailbox_write(ULONG reg, const BYTE* buffer, ULONG count, std::array<BYTE, 256>& file);
    void take_frames();
    void send_to_peer(const std::vector<BYTE>& payload);
    void receive_from_peer();
    void push_received(const BYTE* bytes, std::size_t count);

    mutable std::mutex lock_;
    std::deque<BYTE> receive_;
    std::vector<BYTE> transmit_;
    std::size_t taken_ = 0;
    std::size_t refused_ = 0;
    std::atomic<bool> running_{true};
    std::function<void()> arrived_;
    int socket_ = -1;
    int wake_[2] = {-1, -1};
    std::vector<BYTE> peer_address_;  // a sockaddr_in, empty without a peer
    std::thread thread_;
    std::unique_ptr<MailboxFlash> flash_;
};

}  // namespace quor::outside::dorvik
