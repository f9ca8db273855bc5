#pragma once
// The host's whole receive path, for bad-input tests and the fuzzer: a
// connection opened to the module peer, the database over it with the
// module's inventory object, and datagrams handed to the socket layer as
// its channel hands them on.
#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <string>
#include <vector>

#include "instruments/transport/database/db_access_lock.h"
#include "instruments/transport/link/db_host_platform_specific.h"
#include "instruments/transport/database/db_manager.h"
#include "instruments/transport/runtime/exceptions.h"
#include "instruments/transport/runtime/observer.h"
#include "instruments/transport/link/inventory/db_mod_inv.h"
#include "instruments/transport/link/qo_connection.h"
#include "instruments/transport/link/qo_socket.h"
#include "instruments/transport/link/session_layer.h"
#include "instruments/transport/link/wire.h"
#include "outside/module_peer/module_peer.h"

namespace link_testing {

inline const std::string kInventoryKey = "ModInv\xA7ModuleInventoryInternal";

class ReceivePath : public Observer {
public:
    ReceivePath()
        : opened(peer.Connect(connection)), platform(&connection), manager(&platform),
          inventory(DbObjectIdentifier("ModInv", "ModuleInventoryInternal"), false) {
        manager.Register(&inventory, true);
        inventory.Register(this, 0xFF);
    }
    ~ReceivePath() override {
        inventory.Unregister(this);
        manager.Unregister(&inventory);
        manager.Stop();
    }

    void Update(Subject*, Argument*) override {
        std::lock_guard<std::mutex> hold(mutex_);
        ++updates_;
        changed_.notify_all();
    }
    int Updates() {
        std::lock_guard<std::mutex> hold(mutex_);
        return updates_;
    }
    bool WaitForUpdates(int count) {
        std::unique_lock<std::mutex> hold(mutex_);
        return changed_.wait_for(hold, std::chrono::seconds(5), [&] { return updates_ >= count; });
    }

    // One datagram, as the channel hands it to the socket layer (it drops
    // what is over 1520 bytes, and an observer's failure is only traced).
    void Receive(const std::uint8_t* data, std::size_t size) {
        if (size > quor::link::kMaximumDatagram) return;
        std::uint8_t* block = connection.GetPool().Allocate();
        if (!block) return;
        std::memcpy(block, data, size);
        try {
            connection.GetSocketLayer()->ReceiveEntry(block, static_cast<std::uint32_t>(size));
        } catch (const ExceptionBase&) {
        }
    }

    // The module's update of the inventory with `body`, numbered as the host expects next.
    std::vector<std::uint8_t> GoodUpdate(const std::vector<std::uint8_t>& body) const {
        const CommunicationHandle* session = connection.GetSessionLayer()->GetSession();
        std::vector<std::uint8_t> datagram = {4, quor::link::kAcknowledgedProtocol, 0, 0, 12, session->SessionId, 0x40, 0};
        const std::uint32_t sequence = session->nextExpectedSequence;
        for (int shift = 24; shift >= 0; shift -= 8) datagram.push_back(static_cast<std::uint8_t>(sequence >> shift));
        datagram.insert(datagram.end(), 4, 0);
        datagram.push_back(ModulePeer::Update);
        datagram.insert(datagram.end(), kInventoryKey.begin(), kInventoryKey.end());
        datagram.push_back(0);
        datagram.insert(datagram.end(), body.begin(), body.end());
        return datagram;
    }

    bool PoolFull() const {
        return connection.GetPool().WaitForFree(PacketBufferPool::kBlockCount, std::chrono::seconds(5));
    }

    ModulePeer peer;
    QoConnection connection;
    int opened;
    DbHostPlatformSpecific platform;
    DbManager manager;
    DbModInv inventory;

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    int updates_ = 0;
};

// A datagram of the link mutated from one of a few good shapes.
template <class Random>
std::vector<std::uint8_t> MutatedDatagram(Random& random, const std::vector<std::uint8_t>& good) {
    const std::vector<std::uint8_t> shapes[] = {
        good,
        ModulePeer::FromHex("04 01 00 00 01 00 00 00 00 00 00 03 00"),              // open reply
        ModulePeer::FromHex("04 01 00 00 06 00 00 00 00 00 00 01"),                 // parameters reply
        ModulePeer::FromHex("04 01 00 00 04 00 00 00 00 00 00 00"),                 // keep-alive
        ModulePeer::FromHex("04 02 00 00 0C 00 80 00 00 00 00 00 00 00 00 00"),     // acknowledgement
        ModulePeer::FromHex("04 02 00 00 0C 00 00 00 00 00 00 07 00 00 00 00 C8"),  // unacknowledged data
    };
    std::vector<std::uint8_t> datagram = shapes[random() % std::size(shapes)];
    switch (random() % 6) {
        case 0: datagram.resize(random() % (datagram.size() + 1)); break;               // cut
        case 1: datagram[random() % datagram.size()] = static_cast<std::uint8_t>(random()); break;  // corrupt
        case 2: datagram[0] = static_cast<std::uint8_t>(random() % 32); break;           // header length
        case 3: datagram[1] = static_cast<std::uint8_t>(random() % 8); break;            // protocol id
        case 4: if (datagram.size() > 5) datagram[5] = static_cast<std::uint8_t>(random() % 16); break;  // session id
        default: datagram.resize(datagram.size() + random() % 1600, static_cast<std::uint8_t>(random())); break;
    }
    return datagram;
}

}  // namespace link_testing
