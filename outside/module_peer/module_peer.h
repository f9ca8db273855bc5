#pragma once
// The module at the other end of the database link, as tests and benchmarks
// need it: one end of a Unix datagram socket pair served by its own thread.
//
//   ModulePeer peer;
//   QoConnection connection(peer.TakeHostSocket());
//   peer.SetBody("Application\xA7TimeSync", ModulePeer::FromHex("00 00 00 00 00 65 53 F1 00"));
//   ... the host sends ...
//   peer.WaitForMessages(1, 5000);
//   peer.Messages()[0].operation == 200
//
// Each datagram the host sends is recorded in order and answered as the
// module answers (the module's side never waits for acknowledgements):
//   200 (update)                      -> 203 <key>
//   202 (event) with a code of 5 up   -> 203 <key>
//   202 with event 3 (visible)        -> 200 <key> <body>, when a body is set
//   201 (request)                     -> 204 <key> <body>, when a body is set
// Nothing else is answered. A test can withhold or delay each kind of
// answer, send any bytes, malformed ones too, close its end, and add a
// reaction to each message (as a module that reports back).
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class ModulePeer {
public:
    // Operations on the link, as their first byte.
    enum : std::uint8_t { Update = 200, Request = 201, Event = 202, Completed = 203, RequestedUpdate = 204 };

    // One received datagram, split as the database writes it.
    struct Message {
        std::uint8_t operation = 0;       // the first byte; 0 for an empty datagram
        std::string key;                  // up to the NUL (all the rest without one)
        std::vector<std::uint8_t> body;   // after the NUL
        std::vector<std::uint8_t> bytes;  // the whole datagram
    };

    ModulePeer();
    // Closes its end and ends its thread.
    ~ModulePeer();
    ModulePeer(const ModulePeer&) = delete;
    ModulePeer& operator=(const ModulePeer&) = delete;

    // The host's end of the pair, for the link to own; -1 after the first call.
    int TakeHostSocket();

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

    // Sends `bytes` as one datagram; false once closed or refused.
    bool Send(const std::vector<std::uint8_t>& bytes);
    // <operation> <key> NUL <body>.
    bool Send(std::uint8_t operation, const std::string& key, const std::vector<std::uint8_t>& body = {});
    // Closes the peer's end: the host's sends are refused from then on.
    void Close();

    std::vector<Message> Messages() const;
    // True when `count` messages have come within `milliseconds`.
    bool WaitForMessages(std::size_t count, unsigned milliseconds) const;
    // The number of answers sent so far.
    std::size_t AnswersSent() const;

    // "C8 41 00" -> {0xC8, 0x41, 0x00}.
    static std::vector<std::uint8_t> FromHex(const std::string& hex);
    static std::string ToHex(const std::vector<std::uint8_t>& bytes);

private:
    enum class Policy { AtOnce, Withhold, Delay };
    struct Pending {
        std::chrono::steady_clock::time_point due;
        std::vector<std::uint8_t> bytes;
    };

    void Run();
    void Receive();
    void AnswerTo(const Message& message);
    void Answer(std::uint8_t operation, const std::string& key, const std::vector<std::uint8_t>& body);
    void SendDue();
    int NextWait() const;
    void Wake();

    int socket_ = -1;
    int host_socket_ = -1;
    int wake_[2] = {-1, -1};
    mutable std::mutex send_mutex_;  // guards the socket's life against Close
    std::atomic<bool> closed_{false};

    mutable std::mutex mutex_;
    mutable std::condition_variable received_;
    std::vector<Message> messages_;
    std::map<std::string, std::vector<std::uint8_t>> bodies_;
    Reaction reaction_;
    std::map<std::uint8_t, std::pair<Policy, std::chrono::milliseconds>> policies_;
    std::vector<Pending> pending_;   // delayed, soonest first
    std::vector<std::vector<std::uint8_t>> withheld_;
    std::size_t answers_sent_ = 0;
    std::vector<std::uint8_t> receive_buffer_;  // the thread's own
    bool stopping_ = false;
    std::thread thread_;
};
