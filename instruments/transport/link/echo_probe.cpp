/*
 * Sends one ICMP echo request and turns the first matching message into a probe result. Probe
 * drives a CEchoNetwork in a fixed order: Open, Send, Identifier, then Receive until something
 * answers or the deadline passes. CSystemEchoNetwork does this with kernel sockets and hides how
 * datagram and raw ones differ. Identifiers keep their in-memory byte order from request to
 * comparison, so no step swaps them.
 */
#include "instruments/transport/link/echo_probe.h"

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <random>

#include "instruments/transport/runtime/trace.h"

namespace quor::link {

namespace {

constexpr std::uint8_t kEchoReply = 0;
constexpr std::uint8_t kEchoRequest = 8;
constexpr std::size_t kEchoHeader = 8;
constexpr std::size_t kPayload = 36;  // four zero bytes, then 32 x 0x45
// ICMP errors that quote the datagram they answer.
constexpr std::uint8_t kErrors[] = {3, 4, 5, 11, 12};

std::uint16_t HostOrder(const std::uint8_t* at) {
    std::uint16_t value = 0;
    std::memcpy(&value, at, sizeof value);
    return value;
}

// An echo reply with our identifier and sequence 0, or an error quoting our request.
bool AnswersRequest(const std::vector<std::uint8_t>& message, std::uint16_t identifier, bool& isReply) {
    if (message.size() < kEchoHeader) return false;
    isReply = message[0] == kEchoReply;
    if (isReply) return HostOrder(&message[4]) == identifier && HostOrder(&message[6]) == 0;
    // Other message types are no answer, among them an echo request, which a raw socket can
    // receive too.
    if (std::find(std::begin(kErrors), std::end(kErrors), message[0]) == std::end(kErrors)) return false;
    // The 20 bytes are the shortest IP header; this also makes sure the quoted header's first byte
    // exists before it is read below.
    if (message.size() < kEchoHeader + 20) return false;
    // The low four bits of the quoted IP header's first byte give its length in 32-bit words. With
    // 0x45 that is 5 * 4 = 20, so the quoted request starts at byte 28 and the message needs at
    // least 36 bytes.
    const std::size_t quoted = kEchoHeader + std::size_t{message[kEchoHeader] & 0x0Fu} * 4;
    return message.size() >= quoted + kEchoHeader && message[quoted] == kEchoRequest &&
           HostOrder(&message[quoted + 4]) == identifier && HostOrder(&message[quoted + 6]) == 0;
}

}  // namespace

// Adds big-endian 16-bit words, folds the carries back into the low half and inverts the result.
// The bytes F0 00 20 00 add up to 0x11000, fold to 0x1001 and give 0xEFFE.
std::uint16_t InternetChecksum(const std::uint8_t* bytes, std::size_t size) {
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i + 1 < size; i += 2) sum += std::uint32_t{bytes[i]} << 8 | bytes[i + 1];
    // An odd last byte counts as the high half of a word whose low half is zero.
    if (size % 2) sum += std::uint32_t{bytes[size - 1]} << 8;
    while (sum >> 16) sum = (sum & 0xFFFF) + (sum >> 16);
    return static_cast<std::uint16_t>(~sum);
}

std::vector<std::uint8_t> EchoRequest(std::uint16_t identifier) {
    std::vector<std::uint8_t> request(kEchoHeader + kPayload, 0);
    request[0] = kEchoRequest;
    std::memcpy(&request[4], &identifier, sizeof identifier);
    std::fill(request.begin() + kEchoHeader + 4, request.end(), 0x45);
    // The checksum field must still be zero here, since the sum covers the whole message including
    // that field.
    const std::uint16_t checksum = InternetChecksum(request.data(), request.size());
    request[2] = static_cast<std::uint8_t>(checksum >> 8);
    request[3] = static_cast<std::uint8_t>(checksum);
    return request;
}

int Probe(CEchoNetwork& network, std::uint32_t address, CModelClock& clock) {
    std::string refusal;
    if (!network.Open(refusal)) {
        TraceError("%s", refusal.c_str());
        return kProbeRefused;
    }
    std::random_device seed;
    // A raw socket also sees ICMP traffic meant for other processes; the random identifier is what
    // tells this probe's answers apart.
    const auto chosen = static_cast<std::uint16_t>(std::uniform_int_distribution<unsigned>(0, 0xFFFF)(seed));
    const std::vector<std::uint8_t> request = EchoRequest(chosen);
    // The deadline is fixed before sending, so time spent in Send counts against the timeout.
    const unsigned long long deadline = clock.Now() + kProbeTimeout;
    if (network.Send(request, address) == CEchoNetwork::SendResult::TimedOut) return kProbeSendTimedOut;
    const std::uint16_t identifier = network.Identifier(chosen);  // a datagram socket has one once it sent
    std::vector<std::uint8_t> message;
    std::uint32_t source = 0;
    while (network.Receive(message, source, clock, deadline)) {
        bool isReply = false;
        // Unrelated messages are skipped without moving the deadline, so steady foreign traffic
        // cannot prolong the probe.
        if (!AnswersRequest(message, identifier, isReply)) continue;
        // An error quoting our request, or a reply from a different address, ends the probe as
        // kProbeOtherAnswer.
        return isReply && source == address ? kProbeAnswered : kProbeOtherAnswer;
    }
    return kProbeSilent;
}

}  // namespace quor::link

namespace {

class CSystemEchoNetwork : public CEchoNetwork {
public:
    ~CSystemEchoNetwork() override {
        if (socket_ >= 0) ::close(socket_);
    }

    bool Open(std::string& refusal) override {
        socket_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_ICMP);
        if (socket_ < 0) {
            // From here on raw_ decides whether Identifier trusts the chosen value and whether
            // Receive strips an IP header.
            raw_ = true;
            socket_ = ::socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP);
        }
        if (socket_ >= 0) return true;
        refusal = "ICMP echo is not permitted for this user (net.ipv4.ping_group_range)";
        return false;
    }

    // A datagram socket writes its own port as the identifier.
    std::uint16_t Identifier(std::uint16_t chosen) const override {
        if (raw_) return chosen;
        sockaddr_in local{};
        socklen_t size = sizeof local;
        if (::getsockname(socket_, reinterpret_cast<sockaddr*>(&local), &size) != 0) return chosen;
        return local.sin_port;  // network order, as it stands in the message
    }

    SendResult Send(const std::vector<std::uint8_t>& request, std::uint32_t address) override {
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_addr.s_addr = address;
        // The send does not block; a socket that cannot take the message now reports EAGAIN or
        // EWOULDBLOCK, which becomes TimedOut.
        const ssize_t sent = ::sendto(socket_, request.data(), request.size(), MSG_DONTWAIT,
                                      reinterpret_cast<const sockaddr*>(&to), sizeof to);
        if (sent >= 0) return SendResult::Sent;
        return errno == EAGAIN || errno == EWOULDBLOCK ? SendResult::TimedOut : SendResult::Failed;
    }

    bool Receive(std::vector<std::uint8_t>& message, std::uint32_t& source, CModelClock& clock,
                 unsigned long long deadline) override {
        for (;;) {
            const unsigned long long now = clock.Now();
            if (now >= deadline) return false;
            pollfd entry{socket_, POLLIN, 0};
            // The wait is worked out anew on each pass, so after a signal or an unusable datagram
            // only the remaining time is spent.
            const int ready = ::poll(&entry, 1, static_cast<int>(deadline - now));
            if (ready < 0 && errno == EINTR) continue;
            if (ready <= 0) return false;
            std::uint8_t datagram[4096];
            sockaddr_in from{};
            socklen_t size = sizeof from;
            const ssize_t got = ::recvfrom(socket_, datagram, sizeof datagram, MSG_DONTWAIT,
                                           reinterpret_cast<sockaddr*>(&from), &size);
            // Readiness from poll does not guarantee a datagram, so an empty or failed receive
            // goes back to waiting until the deadline.
            if (got <= 0) continue;
            // A raw socket gives the IP header too.
            const std::size_t skip = raw_ ? std::size_t{datagram[0] & 0x0Fu} * 4 : 0;
            // A datagram with nothing after the IP header is dropped, so a delivered message has
            // at least one byte.
            if (static_cast<std::size_t>(got) <= skip) continue;
            message.assign(datagram + skip, datagram + got);
            source = from.sin_addr.s_addr;
            return true;
        }
    }

private:
    int socket_ = -1;
    bool raw_ = false;
};

}  // namespace

std::unique_ptr<CEchoNetwork> MakeSystemEchoNetwork() { return std::make_unique<CSystemEchoNetwork>(); }
