#pragma once
// The reachability probe of the module link: one ICMP echo request to the
// module's address, and the first answer to it within 1000 ms.
//
// The network is a seam: the system's reaches the kernel through an ICMP
// datagram socket where net.ipv4.ping_group_range allows it, else a raw ICMP
// socket where the process may open one, else it refuses.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/win/model_clock.h"

class CEchoNetwork {
public:
    enum class SendResult { Sent, TimedOut, Failed };

    virtual ~CEchoNetwork() = default;
    // False, with the reason, when no ICMP socket can be had.
    virtual bool Open(std::string& refusal) = 0;
    // The identifier the requests carry on the wire (a datagram socket puts its own).
    virtual std::uint16_t Identifier(std::uint16_t chosen) const { return chosen; }
    virtual SendResult Send(const std::vector<std::uint8_t>& request, std::uint32_t address) = 0;
    // The next ICMP message (without IP header) and its source address
    // (network order); false when none came before `deadline` on `clock`.
    virtual bool Receive(std::vector<std::uint8_t>& message, std::uint32_t& source, CModelClock& clock,
                         unsigned long long deadline) = 0;
};

// The kernel's ICMP sockets.
std::unique_ptr<CEchoNetwork> MakeSystemEchoNetwork();

namespace quor::link {

inline constexpr unsigned kProbeTimeout = 1000;  // ms
// Probe results.
enum : int { kProbeAnswered = 0, kProbeSendTimedOut = 1, kProbeSilent = 2, kProbeOtherAnswer = 3, kProbeRefused = 4,
             kProbeNoSocket = 5 };

// The 44-byte echo request: type 8, code 0, checksum, identifier (host
// order), sequence 0, four zero bytes, 32 bytes of 0x45.
std::vector<std::uint8_t> EchoRequest(std::uint16_t identifier);
// The Internet checksum (RFC 1071) of `bytes`.
std::uint16_t InternetChecksum(const std::uint8_t* bytes, std::size_t size);
// 0 when the module at `address` (network order) answered, else the probe's failure.
int Probe(CEchoNetwork& network, std::uint32_t address, CModelClock& clock);

}  // namespace quor::link
