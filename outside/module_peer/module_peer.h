#pragma once
// The module at the other end of the module link, for tests, benchmarks and
// the quor-module-peer program: a UDP socket on (127.a.b.c, 1024) served by
// its own thread, with the module's side of the link's layers (protocol id,
// session, session command) and the database's answers above them.
//
//   ModulePeer peer;                   // a free loopback address, port 1024
//   QoConnection connection;
//   peer.Connect(connection);          // transport, login word, probe seam; Open
//   peer.SetBody("Application\xA7TimeSync", ModulePeer::FromHex("00 00 00 00 00 65 53 F1 00"));
//   ... the host sends ...
//   peer.WaitForMessages(1, 5000);
//   peer.Messages()[0].operation == 200
//
// The peer answers open (status 3 and its session id when user name and
// unscrambled password are its login word, else status 2), close and the
// session parameters (code 6, byte 11 = 1); acknowledges the host's data;
// numbers and retransmits its own; and answers the database's messages:
//   200 (update)                      -> 203 <key>
//   202 (event) with a code of 5 up   -> 203 <key>
//   202 with event 3 (visible)        -> 200 <key> <body>, when a body is set
//   201 (request)                     -> 204 <key> <body>, when a body is set
// A test can withhold or delay each kind of answer, send any database bytes
// or raw datagrams, script the network of each direction (drop, delay,
// duplicate, reorder, corrupt or cut datagrams, drop a seeded share), go
// silent for data or for commands too, read every datagram of each side
// with its headers, and add a reaction to each message (as a module that
// reports back). Retransmissions and delays run on the peer's clock.
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "outside/module_peer/fault_script.h"
#include "outside/module_peer/record_trail.h"

class QoConnection;
class CEchoNetwork;
class CModelClock;

class ModulePeer {
public:
    // Operations on the link, as their first byte.
    enum : std::uint8_t { Update = 200, Request = 201, Event = 202, Completed = 203, RequestedUpdate = 204 };
    static constexpr std::uint16_t kPort = 1024;
    // Milliseconds on the peer's clock between transmissions of its own data.
    static constexpr unsigned kRetransmission = 1000;
    static constexpr int kRetries = 2;
    // The peer's own data in flight at most (the host's receive window), and
    // what waits behind them for room; a send beyond both is refused.
    static constexpr std::uint32_t kSendWindow = 32;
    static constexpr std::size_t kBacklog = 4096;
    enum class Direction { FromHost, ToHost };
    using Fault = FaultScript::Fault;

    // One database message of the host, split as the database writes it.
    struct Message {
        std::uint8_t operation = 0;       // the first byte; 0 for an empty payload
        std::string key;                  // up to the NUL (all the rest without one)
        std::vector<std::uint8_t> body;   // after the NUL
        std::vector<std::uint8_t> bytes;  // the whole payload
    };

    // Binds a free loopback address, or `address` when given; retransmits
    // and delays on `clock` (the system's by default). std::runtime_error
    // naming what was tried when nothing could be bound.
    explicit ModulePeer(const std::string& address = "", CModelClock* clock = nullptr);
    ~ModulePeer();
    ModulePeer(const ModulePeer&) = delete;
    ModulePeer& operator=(const ModulePeer&) = delete;

    bool IsBound() const { return socket_ >= 0; }
    const std::string& Address() const { return address_; }

    // Points the connection at the peer (UDP, its address, its login word, a
    // probe that the peer answers) and opens it; Open's result.
    int Connect(QoConnection& connection, CModelClock* clock = nullptr);
    // The probe's network as this module answers it: an echo reply from its
    // address, nothing once silent.
    std::unique_ptr<CEchoNetwork> EchoNetwork();

    // The module's login: the word it accepts, the status and session id of its open reply.
    void SetLoginWord(const std::string& word);
    void SetOpenReply(std::uint8_t status, std::uint8_t sessionId);

    // What the peer answers for `key` (the object's full key) to a 201 and to
    // an event 3: the bytes after the key's NUL.
    void SetBody(const std::string& key, std::vector<std::uint8_t> body);

    // Answers of one operation (Update, Completed or RequestedUpdate): kept
    // back until SendWithheld, sent after `delay`, or sent at once (the default).
    void Withhold(std::uint8_t answer);
    void Delay(std::uint8_t answer, std::chrono::milliseconds delay);
    void AnswerAtOnce(std::uint8_t answer);
    // Sends what was withheld, in order, and returns how many.
    std::size_t SendWithheld();

    // What the module does beyond its usual answer: called on the peer's
    // thread for each message received, after that answer; it may Send.
    using Reaction = std::function<void(const Message&)>;
    void SetReaction(Reaction reaction);
    // A further reaction, for a second part of the module (called after the
    // one set above, in the order added); RemoveReaction takes it back.
    int AddReaction(Reaction reaction);
    void RemoveReaction(int id);

    // Sends a database payload as acknowledged data of the session (or keeps
    // it until the send window has room); false without a session, once
    // silent, or with the backlog full.
    bool Send(const std::vector<std::uint8_t>& bytes);
    // <operation> <key> NUL <body>.
    bool Send(std::uint8_t operation, const std::string& key, const std::vector<std::uint8_t>& body = {});
    // One datagram as it is, to the host.
    bool SendRaw(const std::vector<std::uint8_t>& bytes);
    // A keep-alive request (code 4); the host sends its 12 bytes back.
    bool SendKeepAlive();
    std::size_t KeepAliveEchoes() const;

    // The network of one direction: each of the next `count` datagrams meets
    // `fault` (with the argument FaultScript names), after the steps added before.
    void Script(Direction direction, Fault fault, std::size_t count, unsigned argument = 0);
    void DropShare(Direction direction, unsigned percent, unsigned seed);
    void ClearScript(Direction direction);
    // Ignores the next `count` datagrams of the host, or a seeded share of them.
    void DropNext(std::size_t count) { Script(Direction::FromHost, Fault::Drop, count); }
    void DropShare(unsigned percent, unsigned seed) { DropShare(Direction::FromHost, percent, seed); }
    // Retransmissions of each of the peer's own packets before it gives the
    // packet up (kRetries by default).
    void SetRetries(int retries);
    // Answers nothing from now on, commands neither: the module is gone.
    void Close();
    // Silent for data (no acknowledgement, no answer, nothing sent) and, with
    // `commandsToo`, for commands and the probe as well.
    void SetSilent(bool silent, bool commandsToo = true);

    // The newest messages and datagrams are kept, a few megabytes of each;
    // the counts are of all that came.
    std::vector<Message> Messages() const;
    std::size_t MessageCount() const;
    // True when `count` messages have come within `milliseconds`.
    bool WaitForMessages(std::size_t count, unsigned milliseconds) const;
    // Every datagram of the host as it sent it (FromHost, in arrival order),
    // or of the peer (ToHost, before its network's faults), with the headers.
    std::vector<std::vector<std::uint8_t>> Datagrams(Direction direction = Direction::FromHost) const;
    std::size_t DatagramCount(Direction direction = Direction::FromHost) const;
    bool WaitForDatagrams(std::size_t count, unsigned milliseconds, Direction direction = Direction::FromHost) const;
    // Whether datagrams and messages are kept for Datagrams and Messages (on
    // by default; a benchmark turns it off).
    void KeepRecords(bool keep);
    // The number of database answers sent so far.
    std::size_t AnswersSent() const;
    // Acknowledgements of the peer's own data that the host sent.
    std::size_t AcknowledgementsReceived() const;
    bool SessionOpen() const;

    // "C8 41 00" -> {0xC8, 0x41, 0x00}.
    static std::vector<std::uint8_t> FromHex(const std::string& hex);
    static std::string ToHex(const std::vector<std::uint8_t>& bytes);

private:
    enum class Policy { AtOnce, Withhold, Delay };
    enum Silence : int { kHeard = 0, kDataSilent = 1, kAllSilent = 2 };
    struct Pending {
        unsigned long long due;
        std::vector<std::uint8_t> payload;
    };
    struct Unacknowledged {
        std::uint32_t sequence = 0;
        std::vector<std::uint8_t> packet;
        unsigned long long due = 0;
        int retries = 0;
        bool live = false;
    };

    // 0, or the errno why `address` cannot be bound (EINVAL: no IPv4 address).
    int Bind(const std::string& address);
    void Run();
    void ReceiveOne();
    void Deliver(std::vector<std::uint8_t> datagram);
    void HandleDatagram(const std::vector<std::uint8_t>& datagram);
    bool Silent(std::uint8_t protocolId) const;
    void Transmit(std::vector<std::uint8_t> datagram);
    bool Put(const std::vector<std::uint8_t>& datagram);
    void Schedule();
    void Tick();
    void OnCommand(std::span<const std::uint8_t> command);
    void OnOpen(std::span<const std::uint8_t> command);
    void OnSession(std::span<const std::uint8_t> packet, std::uint8_t protocolId);
    void OnDatabase(std::span<const std::uint8_t> payload);
    void AnswerTo(const Message& message);
    void Answer(std::uint8_t operation, const std::string& key, const std::vector<std::uint8_t>& body);
    bool SendPacket(std::uint8_t protocolId, const std::vector<std::uint8_t>& packet);
    bool SendData(std::vector<std::uint8_t> payload);
    void Number(std::vector<std::uint8_t> payload);
    // Moves the window past what is acknowledged or given up and sends from the backlog.
    void Slide();
    void ForgetOwn();
    void SendDue();
    void SendOwnDue(unsigned long long now);
    unsigned long long NextDue() const;
    void Wake();

    std::string address_;
    int socket_ = -1;
    int wake_[2] = {-1, -1};
    CModelClock* clock_;
    std::atomic<int> silence_{kHeard};

    mutable std::mutex mutex_;
    mutable std::condition_variable received_;
    bool host_known_ = false;
    std::vector<std::uint8_t> host_address_;  // a sockaddr_in
    std::string login_word_ = "Borel";
    std::uint8_t open_status_ = 3;
    std::uint8_t session_id_ = 0;
    bool session_open_ = false;
    std::uint16_t counter_ = 0;
    std::uint32_t next_send_ = 0;
    std::uint32_t next_expected_ = 0;
    FaultScript faults_[2];  // by Direction
    bool keep_records_ = true;
    std::vector<std::uint8_t> keep_alive_;
    std::size_t keep_alive_echoes_ = 0;
    std::size_t acknowledgements_ = 0;
    RecordTrail<Message> messages_;
    RecordTrail<std::vector<std::uint8_t>> datagrams_[2];  // by Direction
    std::map<std::string, std::vector<std::uint8_t>> bodies_;
    Reaction reaction_;
    std::map<int, Reaction> added_reactions_;
    int next_reaction_ = 0;
    std::vector<Message> react_to_;  // received under the lock, reacted to after it
    std::map<std::uint8_t, std::pair<Policy, std::chrono::milliseconds>> policies_;
    std::vector<Pending> pending_;  // delayed answers, soonest first
    // In flight, by sequence number modulo the window: from oldest_ to next_send_.
    std::array<Unacknowledged, kSendWindow> unacknowledged_;
    std::uint32_t oldest_ = 0;
    int retries_ = kRetries;
    std::deque<std::vector<std::uint8_t>> backlog_;
    std::vector<std::vector<std::uint8_t>> withheld_;
    std::size_t answers_sent_ = 0;
    std::vector<std::uint8_t> receive_buffer_;
    bool stopping_ = false;
    std::condition_variable timer_;
    bool rescheduled_ = false;
    std::thread thread_;
    std::thread timer_thread_;
};
