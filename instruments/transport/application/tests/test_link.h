#pragma once
// The database's platform in a test: the recording local platform, or the
// host platform over a real module link with the module peer at its other
// end. Either way a test reads what the peer received and hands the
// database the peer's messages in the same hex form.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "instruments/transport/link/db_host_platform_specific.h"
#include "instruments/transport/application/tests/sent_messages.h"
#include "instruments/transport/link/qo_connection.h"
#include "instruments/transport/link/session_layer.h"
#include "outside/module_peer/module_peer.h"

namespace app_testing {

// The module peer with the host's end of the link.
struct PeerLink {
    ModulePeer peer;
    QoConnection connection;
    const int opened = peer.Connect(connection);
    DbHostPlatformSpecific platform{&connection};
};

class TestLink {
public:
    explicit TestLink(bool over_peer = false) : link_(over_peer ? std::make_unique<PeerLink>() : nullptr) {}

    DbPlatformSpecific* Platform() {
        return link_ ? static_cast<DbPlatformSpecific*>(&link_->platform) : &recording_;
    }
    bool OverPeer() const { return link_ != nullptr; }
    // Only over the peer.
    ModulePeer& Peer() { return link_->peer; }
    // Only over the peer: a send learns that the peer is gone only when its
    // retransmissions go unacknowledged, each after this wait.
    void SetAckWait(std::uint32_t milliseconds) { link_->connection.GetSessionLayer()->m_ackTimeout = milliseconds; }

    // The messages sent since the last call, as hex. The host waits for the
    // peer's answer to each of them, so they have all arrived.
    std::vector<std::string> Take() {
        if (!link_) return recording_.Take();
        const std::vector<ModulePeer::Message> messages = link_->peer.Messages();
        std::vector<std::string> taken;
        for (std::size_t i = taken_; i < messages.size(); ++i) taken.push_back(ModulePeer::ToHex(messages[i].bytes));
        taken_ = messages.size();
        return taken;
    }
    // A message from the peer, given as hex pairs.
    void Receive(const std::string& hex) {
        if (link_)
            link_->peer.Send(ModulePeer::FromHex(hex));
        else
            recording_.Receive(hex);
    }

    // On the local platform: the received messages handled so far.
    std::uint64_t Released() const { return recording_.Released(); }

private:
    SentMessages recording_;
    std::unique_ptr<PeerLink> link_;
    std::size_t taken_ = 0;
};

}  // namespace app_testing
