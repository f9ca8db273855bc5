/*
 * Emulates the register side of a packet interface and links it to a UDP peer. Bytes the host
 * writes to the data port gather in transmit_ until a rising doorbell bit makes take_frames parse
 * them and send out the payloads. Datagrams come back on a separate thread, which frames them into
 * receive_ for the host to read. The queues and counters are shared under lock_. With a flash
 * attached, reads and writes go to the mailbox functions first, and only what those decline
 * reaches the FIFO code.
 */
#include "outside/dorvik/host_interface.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "outside/dorvik/dorvik.h"

namespace quor::outside::dorvik {
namespace {

using namespace Dorvik;

constexpr std::size_t kHeaderSize = 5;
// What the module keeps of the frames written before a doorbell.
constexpr std::size_t kAssembly = 4 * HostInterface::kFifoSize;
constexpr BYTE kChecksumFlag = 0x01;
constexpr BYTE kCommandBusy = 0x40;

std::uint16_t Checksum(const BYTE* bytes, std::size_t count) {
    unsigned sum = 0;
    for (std::size_t i = 0; i < count; ++i) sum += bytes[i];
    return static_cast<std::uint16_t>(sum);
}

// The low three bits of a count, placed in bits 2 to 4; the count registers carry the count
// divided by 8. With 13 bytes waiting the host reads 5 << 2 = 0x14 here and 1 there, for 1 * 8 +
// 5.
BYTE LowCount(std::size_t count) { return static_cast<BYTE>((count & 7) << 2); }

// Register 21 as the host reads it: the room the transmit FIFO has.
BYTE SpaceBits(std::size_t used) {
    // `used` must not exceed kFifoSize, or the subtraction wraps. With 40 bytes used the space is
    // 2007, giving 0x10; with 2000 used it is 47, giving 0x04.
    const std::size_t space = HostInterface::kFifoSize - used;
    if (space == HostInterface::kFifoSize) return 0x20;
    if (space >= 2000) return 0x10;
    if (space >= 48) return 0;
    return 0x04;  // too little to promise the 48 bytes that a clear register stands for
}

}  // namespace

HostInterface::HostInterface(std::string peer, std::function<void()> arrived) : arrived_(std::move(arrived)) {
    if (peer.empty()) return;
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(kPeerPort);
    // A failure from here on leaves socket_ at -1 and starts no thread, so the object behaves as
    // one without a peer.
    if (::inet_pton(AF_INET, peer.c_str(), &to.sin_addr) != 1) return;
    socket_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP);
    if (socket_ < 0) return;
    if (::pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0) {
        ::close(socket_);
        socket_ = -1;
        return;
    }
    const auto* bytes = reinterpret_cast<const BYTE*>(&to);
    peer_address_.assign(bytes, bytes + sizeof to);
    thread_ = std::thread([this] { receive_from_peer(); });
}

HostInterface::~HostInterface() {
    // The thread must be joined before its descriptors close, or it could poll numbers already
    // reused elsewhere.
    stop();
    if (socket_ >= 0) ::close(socket_);
    for (const int fd : wake_)
        if (fd >= 0) ::close(fd);
}

void HostInterface::stop() {
    if (!thread_.joinable()) return;
    const char byte = 0;
    // The byte makes the pipe readable, which ends the unlimited poll in receive_from_peer and
    // lets the join return.
    [[maybe_unused]] const ssize_t written = ::write(wake_[1], &byte, 1);
    thread_.join();
}

void HostInterface::attach_flash(MailboxFlash::Settings settings) {
    flash_ = std::make_unique<MailboxFlash>(std::move(settings));
}

bool HostInterface::mailbox_read(ULONG reg, BYTE* buffer, ULONG count, std::array<BYTE, 256>& file) {
    // The busy bit is taken from the flash at each read, whatever the mode; the other bits are
    // those stored in the file.
    if (reg == kMailboxControl && count == 1) {
        *buffer = static_cast<BYTE>((file[kMailboxControl] & ~kCommandBusy) | (flash_->Busy() ? kCommandBusy : 0));
        return true;
    }
    if (file[kMode] != kFlashMode) return false;
    switch (reg) {
        case kDataPort: flash_->ReadMailbox(buffer, count); return true;
        case kReceiveCount:
        case kReceivePending:
            // The count register is one byte wide, so a longer answer reads as 255 units of 8
            // bytes until enough is drained.
            if (count != 1) return false;
            *buffer = static_cast<BYTE>(reg == kReceiveCount ? std::min<std::size_t>(flash_->Answered() / 8, 255)
                                                             : (flash_->Answered() ? 0 : 0x20));
            return true;
        default: return false;
    }
}

bool HostInterface::mailbox_write(ULONG reg, const BYTE* buffer, ULONG count, std::array<BYTE, 256>& file) {
    if (reg == kMailboxControl && count == 1) {
        file[kMailboxControl] = buffer[0];
        if (file[kMode] == kFlashMode) flash_->Control(buffer[0]);
        return true;
    }
    if (reg != kDataPort || file[kMode] != kFlashMode) return false;
    flash_->WriteMailbox(buffer, count);
    return true;
}

bool HostInterface::read(ULONG reg, BYTE* buffer, ULONG count, std::array<BYTE, 256>& file) {
    if (flash_ && mailbox_read(reg, buffer, count, file)) return true;
    if (reg == kDataPort) {
        std::lock_guard hold(lock_);
        // Flash mode gets this far only without a flash: the port then gives zeros, and receive_
        // keeps its bytes.
        const bool mailbox = file[kMode] == kFlashMode;
        for (ULONG i = 0; i < count; ++i) {
            buffer[i] = mailbox || receive_.empty() ? 0 : receive_.front();
            if (!mailbox && !receive_.empty()) receive_.pop_front();
        }
        return true;
    }
    if (count != 1 || reg < kStatus || reg > kTransmitCount) return false;
    *buffer = status(reg, file);
    return true;
}

BYTE HostInterface::status(ULONG reg, std::array<BYTE, 256>& file) {
    if (reg == kStatus) {
        // The software's heartbeat; the other bits are what the file holds.
        if (running_) file[kStatus] ^= 0x01;
        return file[kStatus];
    }
    std::lock_guard hold(lock_);
    // At most 2047, so received / 8 is at most 255 and fits the register.
    const std::size_t received = receive_.size();
    const std::size_t transmitted = 0;  // drained as written
    switch (reg) {
        case kReceiveStatus: return static_cast<BYTE>(LowCount(received) | (received ? 0 : 0x02));
        case kTransmitStatus: return static_cast<BYTE>(LowCount(transmitted) | (file[kTransmitStatus] & 0x02));
        case kReceivePending: return received ? 0 : 0x20;
        case kTransmitSpace: return SpaceBits(transmitted);
        case kReceiveCount: return static_cast<BYTE>(received / 8);
        default: return static_cast<BYTE>(transmitted / 8);
    }
}

bool HostInterface::write(ULONG reg, const BYTE* buffer, ULONG count, std::array<BYTE, 256>& file) {
    if (flash_ && mailbox_write(reg, buffer, count, file)) return true;
    if (reg == kDataPort) {
        if (file[kMode] == kFlashMode) return true;  // the mailbox: no flash behind it here
        // The module drains the FIFO as it fills, into the frame it assembles.
        std::lock_guard hold(lock_);
        // Bytes past the room are dropped and the rest kept; refused_ rises once for the write,
        // however many were lost.
        const std::size_t room = kAssembly - transmit_.size();
        if (count > room) ++refused_;
        transmit_.insert(transmit_.end(), buffer, buffer + std::min<std::size_t>(count, room));
        return true;
    }
    if (reg == kDoorbell && count == 1) {
        // Saved before the store, since only a change of bit 0 from 0 to 1 rings: writing 1 again
        // while it is set sends nothing.
        const BYTE before = file[kDoorbell];
        file[kDoorbell] = buffer[0];
        changed(reg, before, buffer[0]);
        return true;
    }
    return false;
}

void HostInterface::changed(ULONG reg, BYTE before, BYTE after) {
    // The host's two pulses before a command empty the mailbox both ways.
    if (reg == kMailboxControl && flash_ && (after & ~before & 0x03)) flash_->ClearMailbox();
    if (reg == kDoorbell && !(before & 0x01) && (after & 0x01)) take_frames();
}

// Parses from the front and stops at the first frame that fails, since without a valid size the
// next start is unknown. Earlier frames are still sent, the remainder is discarded, and refused_
// rises by one.
void HostInterface::take_frames() {
    std::vector<std::vector<BYTE>> payloads;
    {
        std::lock_guard hold(lock_);
        std::size_t at = 0;
        while (at < transmit_.size()) {
            const BYTE* frame = transmit_.data() + at;
            const std::size_t left = transmit_.size() - at;
            const std::size_t header = frame[0];
            // At least 5 bytes must be present before frame[2] to frame[4] are read below.
            if (header < kHeaderSize || left < header) break;
            const std::size_t length = std::size_t{frame[2]} << 8 | frame[3];
            const bool checked = frame[4] & kChecksumFlag;
            // A 5-byte header, length 3 and flag 1 give 5 + 3 + 2 = 10 bytes.
            const std::size_t size = header + length + (checked ? 2 : 0);
            if (length > kFifoSize || left < size) break;
            if (checked) {
                const std::uint16_t sum =
                    static_cast<std::uint16_t>(Checksum(frame, header) + Checksum(frame + header, length));
                if (sum != (frame[header + length] << 8 | frame[header + length + 1])) break;
            }
            payloads.emplace_back(frame + header, frame + header + length);
            ++taken_;
            at += size;
        }
        if (at < transmit_.size()) ++refused_;
        transmit_.clear();
    }
    // Sent from copies after the lock is released, so that the system calls do not hold up the
    // receiving thread.
    for (const auto& payload : payloads) send_to_peer(payload);
}

// With no peer, or when the send would block, the payload is dropped, though taken_ has already
// counted it.
void HostInterface::send_to_peer(const std::vector<BYTE>& payload) {
    if (socket_ < 0) return;
    ::sendto(socket_, payload.data(), payload.size(), MSG_NOSIGNAL | MSG_DONTWAIT,
             reinterpret_cast<const sockaddr*>(peer_address_.data()), static_cast<socklen_t>(peer_address_.size()));
}

void HostInterface::receive_from_peer() {
    // Larger than any UDP payload, so recv gives the true length and oversized datagrams are
    // skipped rather than cut.
    std::vector<BYTE> datagram(65536);
    for (;;) {
        pollfd fds[2] = {{socket_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) continue;
        if (fds[1].revents) return;
        const ssize_t length = ::recv(socket_, datagram.data(), datagram.size(), MSG_DONTWAIT);
        if (length < 0 || static_cast<std::size_t>(length) > kFifoSize) continue;
        std::vector<BYTE> frame{static_cast<BYTE>(kHeaderSize), 0, static_cast<BYTE>(length >> 8),
                                static_cast<BYTE>(length), kChecksumFlag};
        frame.insert(frame.end(), datagram.begin(), datagram.begin() + length);
        // Payload 0x10 0x20 has the header 5, 0, 0, 2, 1 and the sum 8 + 0x30 = 0x38, appended as
        // 0x00 0x38. These 7 extra bytes mean that a payload over 2040 bytes never fits the FIFO.
        const std::uint16_t sum = Checksum(frame.data(), frame.size());
        frame.push_back(static_cast<BYTE>(sum >> 8));
        frame.push_back(static_cast<BYTE>(sum));
        push_received(frame.data(), frame.size());
    }
}

void HostInterface::put_received(const std::vector<BYTE>& bytes) { push_received(bytes.data(), bytes.size()); }

void HostInterface::push_received(const BYTE* bytes, std::size_t count) {
    {
        std::lock_guard hold(lock_);
        // A frame that does not fit is lost whole, as the module would keep it.
        if (count > kFifoSize - receive_.size()) return;
        receive_.insert(receive_.end(), bytes, bytes + count);
    }
    // Called once per push, even an empty one, and outside lock_, so that the callback can read
    // registers without deadlock. It may run on the peer's thread.
    if (arrived_) arrived_();
}

std::size_t HostInterface::frames_taken() const {
    std::lock_guard hold(lock_);
    return taken_;
}

std::size_t HostInterface::frames_refused() const {
    std::lock_guard hold(lock_);
    return refused_;
}

}  // namespace quor::outside::dorvik
