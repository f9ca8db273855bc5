#pragma once
// The transport server's link to the processor of its module: a stack of
// packet layers (socket, protocol id, session, session command) that opens a
// login session with the module, sends the object database's messages with
// acknowledgement and tells its observers (type 4) the module's messages as
// `QoConnectionBuffer`s, on the socket's receive thread.
//
// A module that acknowledges none of the transmissions of a send is taken
// as not answering: every acknowledged send fails at once, without a wait,
// until the module is heard again (any packet of the session, a late
// acknowledgement too) or a session opens; the observers of
// GetAnsweringSubject hear each change as a `QoModuleAnswering`.
//
// Every packet lives in a block of the connection's pool; the headers are
// written in front of the payload, so a buffer from AllocateBuffer starts
// after the room the layers of its mask need.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

#include "instruments/transport/runtime/argument.h"
#include "instruments/transport/runtime/callback.h"
#include "instruments/transport/runtime/subject.h"
#include "instruments/transport/link/echo_probe.h"
#include "instruments/transport/link/packet_buffer_pool.h"
#include "instruments/transport/link/session_command.h"
#include "platform/win/model_clock.h"

class CQoSocket;
class CProtocolId;
class CSessionLayer;

// Told to the connection's observers when the module stops or starts answering.
class QoModuleAnswering : public Argument {
public:
    explicit QoModuleAnswering(bool answering) : answering(answering) {}
    const bool answering;
};

class QoConnection : public CLinkCallback, public Subject {
public:
    static constexpr std::uint32_t kBufferSize = PacketBufferPool::kBlockSize;
    static constexpr std::uint16_t kModulePort = 1024;
    // How long the probe waits for the module's software on the platform transport.
    static constexpr DWORD kModuleReadyWait = 30000;  // ms, on the connection's clock
    static constexpr std::size_t kTextSize = 128;
    // Layer bits of the masks.
    enum : std::uint8_t {
        kSocketLayer = 0x01,
        kProtocolIdLayer = 0x02,
        kSessionLayer = 0x04,
        kSessionCommandLayer = 0x08,
        kReservedLayer = 0x20,
        kConnectionLayer = 0x40,
    };
    enum : std::uint32_t { kNoTransport = 0, kUdpTransport = 1, kPlatformTransport = 2 };
    // Open's results.
    enum : int { kOpened = 0, kRefused = 2, kModuleSilent = 3, kProbeFailed = -1 };

    using CLinkCallback::Register;
    using CLinkCallback::Unregister;
    using Subject::Register;
    using Subject::Unregister;

    QoConnection();
    ~QoConnection() override;

    // Before the layers are built: the transport and the module's address.
    void SetTransport(std::uint32_t kind, const char* address, std::uint16_t port = kModulePort);
    std::uint32_t GetTransport() const { return transport_; }
    const char* GetAddress() const { return address_; }
    // The module's place on the platform transport: card, link, unit, slot.
    void SetLocation(std::uint8_t card, std::uint8_t link, std::uint8_t unit, std::uint8_t slot) {
        location_[0] = card;
        location_[1] = link;
        location_[2] = unit;
        location_[3] = slot;
    }
    std::uint8_t GetLocation(int index) const { return location_[index]; }
    void SetModuleName(const char* name);
    void SetUserName(const char* name);
    void SetPassword(const char* password);
    // The clock of acknowledgement waits and of the probe (the system's by default).
    void SetClock(CModelClock* clock);
    // The network the probe uses (the kernel's by default).
    void SetEchoNetwork(std::unique_ptr<CEchoNetwork> network) { echo_ = std::move(network); }

    // For tests: run in CreateLayers once the layers are made and before
    // they are wired, the socket's receive thread already running.
    void SetBeforeWiring(std::function<void()> hook) { before_wiring_ = std::move(hook); }

    void CreateLayers();
    int Open();
    int Close(bool logout);
    int ProbeModule();

    std::uint32_t GetHeaderSpace(std::uint8_t layerMask) const;
    std::uint8_t* AllocateBuffer(std::uint32_t& room, std::uint8_t layerMask);
    // Sends a payload the module must acknowledge; the buffer goes back to
    // the pool whatever happens. Non-zero when the module acknowledged it.
    std::uint8_t SendAcknowledged(std::uint8_t* payload, std::uint32_t length);
    void ReleaseBuffer(std::uint8_t* payload);

    // The connection's own entry points (lists 3 and 4).
    std::uint8_t Send(std::uint8_t* data, std::uint32_t length);
    std::uint8_t Receive(std::uint8_t* data, std::uint32_t length);

    // The layer of a mask bit (the connection itself for 64), or null.
    CLinkCallback* GetLayer(std::uint8_t bit) const;
    CQoSocket* GetSocketLayer() const { return socket_.get(); }
    CProtocolId* GetProtocolIdLayer() const { return protocol_id_.get(); }
    CSessionLayer* GetSessionLayer() const { return session_layer_.get(); }
    CSessionCommand* GetSessionCommandLayer() const { return session_command_.get(); }
    CommunicationHandle* GetSession() const { return session_; }
    PacketBufferPool& GetPool() { return pool_; }
    const PacketBufferPool& GetPool() const { return pool_; }
    bool IsOpen() const { return session_ != nullptr; }
    bool IsModuleAnswering() const { return answering_; }
    // Apart from the module's messages, which its observers must take.
    Subject& GetAnsweringSubject() { return answering_changes_; }
    bool LayersBuilt() const { return layers_built_; }
    std::size_t GetBufferCount() const { return PacketBufferPool::kBlockCount; }
    std::size_t GetFreeBufferCount() const { return pool_.GetFreeCount(); }
    const char* GetComputerName() const { return computer_name_; }

    // Wiring rows and mask bits, as ConnectLayers and DisconnectLayers walk them.
    static constexpr std::size_t kWiringRecords = 12;
    static constexpr std::size_t kMaskBits = 6;

protected:
    std::uint8_t client_kind_ = 0xFF;
    std::uint8_t open_flag_ = 0;

private:
    std::function<void()> before_wiring_;
    struct LayerUse {
        std::uint8_t count = 0;
        std::uint16_t wiring = 0;
    };
    struct WiringRecord {
        std::uint32_t cookie = 0;
        std::uint8_t count = 0;
    };

    void CreateLayersByMask(std::uint8_t mask);
    void DestroyLayersByMask(std::uint8_t mask);
    void ConnectLayers(std::uint8_t mask);
    void DisconnectLayers(std::uint8_t mask);
    void CreateLayer(std::uint8_t bit);
    void DestroyLayer(std::uint8_t bit);
    LayerUse& UseOf(std::uint8_t bit);
    void TearDown();
    void Logout();
    // The open and parameters commands; whether a session opened.
    bool OpenSession();
    void ForgetSession();
    void Resynchronise();
    std::uint8_t SendThrough(std::uint8_t protocolId, std::uint8_t* data, std::uint32_t length);
    // The module answers (again); its observers are told of a change.
    void Heard();

    std::uint32_t transport_ = kNoTransport;
    std::atomic<CommunicationHandle*> session_{nullptr};
    char module_name_[kTextSize] = {};
    char computer_name_[kTextSize] = {};
    char user_name_[kTextSize] = {};
    char password_[kTextSize] = {};
    std::uint32_t open_parameter_ = 600;
    char address_[kTextSize] = {};
    std::uint16_t port_ = kModulePort;
    std::uint8_t location_[4] = {0, 0, 1, 0};
    std::unique_ptr<CQoSocket> socket_;
    std::unique_ptr<CProtocolId> protocol_id_;
    std::unique_ptr<CSessionCommand> session_command_;
    std::unique_ptr<CSessionLayer> session_layer_;
    // The mask bits of the layers that exist, set once a layer is made and
    // cleared before it goes: what a buffer request on another thread reads.
    std::atomic<std::uint8_t> present_{0};
    LayerUse uses_[kMaskBits];
    WiringRecord wiring_[kWiringRecords];
    std::uint8_t open_bytes_[2] = {0, 1};
    std::recursive_mutex send_lock_;
    bool layers_built_ = false;
    std::atomic<bool> link_alive_{true};
    std::atomic<bool> answering_{true};
    std::uint32_t heard_when_lost_ = 0;  // the session layer's count, under the send lock
    Subject answering_changes_;
    CModelClock* clock_ = &CModelClock::System();
    std::unique_ptr<CEchoNetwork> echo_;
    PacketBufferPool pool_;
};
