/*
 * Plays the module's end of the link over a UDP socket. One thread receives datagrams, passes them
 * through the script of the host's direction and delivers them to the command, session and
 * database handlers; the other sends whatever falls due on the peer's clock, such as
 * retransmissions and delayed answers. Outgoing payloads are numbered, kept in a window until
 * acknowledged, and wait in a backlog when the window is full. One mutex guards the shared state,
 * and reactions run only after it is released, so that they can call back into the peer. Data
 * flows to the host only after its open command was accepted.
 */
#include "outside/module_peer/module_peer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <span>
#include <stdexcept>

#include "instruments/transport/link/echo_probe.h"
#include "instruments/transport/link/qo_connection.h"
#include "platform/win/model_clock.h"

namespace {

using Bytes = std::span<const std::uint8_t>;

// Larger than any datagram, so that none is cut.
constexpr std::size_t kReceiveSize = 65536;
// Both the length of a session packet's header and the value of its first byte. Byte 1 is the
// session id, byte 2 the flags, bytes 4 to 7 the sequence number and bytes 8 to 11 the number
// acknowledged.
constexpr std::size_t kSessionHeader = 12;
constexpr std::size_t kCommandHeader = 12;
// An open reply with a session id from this number up opens no session.
constexpr std::uint8_t kSessionIds = 10;

// Keeps the low 16 bits of `value`, high byte first. The caller must have sized the vector to hold
// `at + 1`.
void PutBe16(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t value) {
    bytes[at] = static_cast<std::uint8_t>(value >> 8);
    bytes[at + 1] = static_cast<std::uint8_t>(value);
}
void PutBe32(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t value) {
    PutBe16(bytes, at, value >> 16);
    PutBe16(bytes, at + 2, value);
}
// Reads without a bounds check, so callers test the length first.
std::uint32_t GetBe16(Bytes bytes, std::size_t at) {
    return std::uint32_t{bytes[at]} << 8 | bytes[at + 1];
}
std::uint32_t GetBe32(Bytes bytes, std::size_t at) {
    return GetBe16(bytes, at) << 16 | GetBe16(bytes, at + 2);
}

// The vector starts out zeroed, which supplies the zero byte between key and body. A key of 2
// characters and a body of 3 bytes give 7 bytes: the key at 1, the zero at 3 and the body from 4.
std::vector<std::uint8_t> Frame(std::uint8_t operation, const std::string& key, const std::vector<std::uint8_t>& body) {
    std::vector<std::uint8_t> bytes(2 + key.size() + body.size(), 0);
    bytes[0] = operation;
    std::copy(key.begin(), key.end(), bytes.begin() + 1);
    std::copy(body.begin(), body.end(), bytes.begin() + 2 + key.size());
    return bytes;
}

// A text of the open or close command at the length and offset named at `at`.
bool CommandText(Bytes command, std::size_t at, std::string& text) {
    if (command.size() < at + 4) return false;
    const std::size_t length = GetBe16(command, at);
    const std::size_t offset = GetBe16(command, at + 2);
    // The offset counts from the start of the command, and the length includes one closing byte
    // that is left out of the text. Length 6 at offset 12 needs 18 bytes and yields the five
    // characters at 12 to 16.
    if (length == 0 || offset + length > command.size()) return false;
    text.assign(command.begin() + static_cast<std::ptrdiff_t>(offset),
                command.begin() + static_cast<std::ptrdiff_t>(offset + length - 1));
    return true;
}

// Each character is XORed with the text's length, so the same step scrambles and unscrambles. The
// two characters "C@" become "AB" with the key 2.
std::string Unscrambled(std::string text) {
    const auto key = static_cast<std::uint8_t>(text.size());
    for (char& c : text) c = static_cast<char>(static_cast<std::uint8_t>(c) ^ key);
    return text;
}

// The probe's network as the module answers it.
class PeerEcho : public CEchoNetwork {
public:
    // Refers to the peer's own silence flag, so a change there takes effect at once and the peer
    // must outlive this network.
    PeerEcho(std::uint32_t address, const std::atomic<int>& silence, int silent)
        : address_(address), silence_(silence), silent_(silent) {}
    bool Open(std::string&) override { return true; }
    SendResult Send(const std::vector<std::uint8_t>& request, std::uint32_t address) override {
        // A request for another address, one shorter than the 8 bytes of an ICMP echo header, or
        // one sent during full silence still counts as sent, but leaves no new reply.
        if (address == address_ && silence_ != silent_ && request.size() >= 8) {
            reply_ = request;
            reply_[0] = 0;
            // The checksum covers its own field, which therefore has to be zero while it is
            // computed.
            reply_[2] = reply_[3] = 0;
            const std::uint16_t checksum = quor::link::InternetChecksum(reply_.data(), reply_.size());
            reply_[2] = static_cast<std::uint8_t>(checksum >> 8);
            reply_[3] = static_cast<std::uint8_t>(checksum);
        }
        return SendResult::Sent;
    }
    bool Receive(std::vector<std::uint8_t>& message, std::uint32_t& source, CModelClock&,
                 unsigned long long) override {
        // Answers at once and never waits on the clock: the reply was made in Send, and is handed
        // out once.
        if (reply_.empty()) return false;
        message = std::move(reply_);
        reply_.clear();
        source = address_;
        return true;
    }

private:
    std::uint32_t address_;
    const std::atomic<int>& silence_;
    int silent_;  // the silence that takes the probe's answer too
    std::vector<std::uint8_t> reply_;
};

}  // namespace

ModulePeer::ModulePeer(const std::string& address, CModelClock* clock)
    : clock_(clock ? clock : &CModelClock::System()) {
    if (::pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0) throw std::runtime_error("ModulePeer: no wake pipe");
    // An address given by the caller is tried once and an error is final; only an empty one leads
    // to the random search below.
    if (const int error = address.empty() ? 0 : Bind(address))
        throw std::runtime_error(error == EINVAL ? "ModulePeer: \"" + address + "\" is no IPv4 address"
                                                 : "ModulePeer: port " + std::to_string(kPort) + " of " + address +
                                                       " cannot be taken: " + std::strerror(error));
    // A free loopback address of its own, so that parallel peers never meet.
    std::random_device seed;
    std::mt19937 random(seed());
    constexpr int kAttempts = 200;
    bool bound = !address.empty();
    for (int attempt = 0; !bound && attempt < kAttempts; ++attempt) {
        const unsigned word = random();
        char text[32];
        // The second and last numbers stay within 1 to 254, the third within 0 to 255. The word
        // 0x01020304 gives 127.5.3.27.
        std::snprintf(text, sizeof text, "127.%u.%u.%u", 1 + (word >> 16) % 254, (word >> 8) & 0xFF,
                      1 + word % 254);
        bound = Bind(text) == 0;
    }
    if (!bound)
        throw std::runtime_error("ModulePeer: port " + std::to_string(kPort) + " is free at none of " +
                                 std::to_string(kAttempts) + " addresses tried at random in 127.0.0.0/8");
    // The threads start last, because they use the socket, the pipe and the clock straight away.
    thread_ = std::thread([this] { Run(); });
    timer_thread_ = std::thread([this] { Tick(); });
}

// Returns 0 or an errno value, and sets the socket and address only on success, so the constructor
// can try again with another address.
int ModulePeer::Bind(const std::string& address) {
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(kPort);
    if (::inet_pton(AF_INET, address.c_str(), &local.sin_addr) != 1) return EINVAL;
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP);
    if (fd < 0) return errno;
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
        // Saved first, since close may change errno.
        const int error = errno;
        ::close(fd);
        return error;
    }
    socket_ = fd;
    address_ = address;
    return 0;
}

ModulePeer::~ModulePeer() {
    {
        // Set under the lock, so the timer's thread cannot miss it between testing the flag and
        // starting to wait.
        std::lock_guard<std::mutex> hold(mutex_);
        stopping_ = true;
        timer_.notify_all();
    }
    Wake();
    // Both threads use the descriptors, so they are joined before anything is closed.
    thread_.join();
    timer_thread_.join();
    ::close(socket_);
    ::close(wake_[0]);
    ::close(wake_[1]);
}

int ModulePeer::Connect(QoConnection& connection, CModelClock* clock) {
    connection.SetTransport(QoConnection::kUdpTransport, address_.c_str(), kPort);
    std::string word;
    {
        std::lock_guard<std::mutex> hold(mutex_);
        // Copied, so that the lock is free during Open: the peer's thread needs it to answer the
        // open command.
        word = login_word_;
    }
    // The login word serves as both user name and password, as OnOpen expects.
    connection.SetUserName(word.c_str());
    connection.SetPassword(word.c_str());
    connection.SetEchoNetwork(EchoNetwork());
    if (clock) connection.SetClock(clock);
    return connection.Open();
}

std::unique_ptr<CEchoNetwork> ModulePeer::EchoNetwork() {
    in_addr address{};
    ::inet_pton(AF_INET, address_.c_str(), &address);
    return std::make_unique<PeerEcho>(address.s_addr, silence_, kAllSilent);
}

void ModulePeer::SetLoginWord(const std::string& word) {
    std::lock_guard<std::mutex> hold(mutex_);
    login_word_ = word;
}

// Counts for the next open command. The session id is also written into the data packets sent from
// now on, and a status or id that OnOpen does not take as success leaves the session unopened.
void ModulePeer::SetOpenReply(std::uint8_t status, std::uint8_t sessionId) {
    std::lock_guard<std::mutex> hold(mutex_);
    open_status_ = status;
    session_id_ = sessionId;
}

// Stores the body for the answers to requests and visible events; it sends nothing by itself.
void ModulePeer::SetBody(const std::string& key, std::vector<std::uint8_t> body) {
    std::lock_guard<std::mutex> hold(mutex_);
    bodies_[key] = std::move(body);
}

// `answer` is the operation code of the answer. Each code has one policy, so this replaces an
// earlier delay.
void ModulePeer::Withhold(std::uint8_t answer) {
    std::lock_guard<std::mutex> hold(mutex_);
    policies_[answer] = {Policy::Withhold, {}};
}

void ModulePeer::Delay(std::uint8_t answer, std::chrono::milliseconds delay) {
    std::lock_guard<std::mutex> hold(mutex_);
    policies_[answer] = {Policy::Delay, delay};
}

// Affects answers made from now on. Those already withheld stay until SendWithheld, those already
// delayed until their time.
void ModulePeer::AnswerAtOnce(std::uint8_t answer) {
    std::lock_guard<std::mutex> hold(mutex_);
    policies_.erase(answer);
}

std::size_t ModulePeer::SendWithheld() {
    std::vector<std::vector<std::uint8_t>> withheld;
    {
        std::lock_guard<std::mutex> hold(mutex_);
        // Taken out under the lock and sent after it, because Send locks the mutex itself. The
        // result counts the payloads taken, whatever Send returned for them.
        withheld.swap(withheld_);
    }
    for (const auto& payload : withheld) Send(payload);
    return withheld.size();
}

// True also when the payload only went into the backlog; false without an open session, under
// silence or with a full backlog.
bool ModulePeer::Send(const std::vector<std::uint8_t>& bytes) {
    std::lock_guard<std::mutex> hold(mutex_);
    return SendData(bytes);
}

bool ModulePeer::Send(std::uint8_t operation, const std::string& key, const std::vector<std::uint8_t>& body) {
    return Send(Frame(operation, key, body));
}

// Goes past the header, the numbering, the records, the fault script and the silence; it needs
// only a host that has been heard.
bool ModulePeer::SendRaw(const std::vector<std::uint8_t>& bytes) {
    std::lock_guard<std::mutex> hold(mutex_);
    return host_known_ && Put(bytes);
}

// Under the lock.
bool ModulePeer::SendPacket(std::uint8_t protocolId, const std::vector<std::uint8_t>& packet) {
    // The host's address is learned from its first datagram, so nothing can go out before that.
    if (!host_known_ || Silent(protocolId)) return false;
    std::vector<std::uint8_t> datagram(4 + packet.size());
    datagram[0] = 4;
    datagram[1] = protocolId;
    // The counter belongs to the datagram and not to the session packet, so a retransmitted packet
    // goes out under a new one.
    PutBe16(datagram, 2, counter_++);
    std::copy(packet.begin(), packet.end(), datagram.begin() + 4);
    if (keep_records_) {
        // Recorded before the script acts, so the records also hold datagrams that the script then
        // drops or changes.
        datagrams_[int(Direction::ToHost)].Add(datagram, datagram.size());
        received_.notify_all();
    }
    Transmit(std::move(datagram));
    return true;
}

// Under the lock: through the network's script of the peer's direction.
void ModulePeer::Transmit(std::vector<std::uint8_t> datagram) {
    FaultScript& faults = faults_[int(Direction::ToHost)];
    if (faults.Idle()) {
        Put(datagram);
        return;
    }
    for (const auto& passed : faults.Apply(std::move(datagram), clock_->Now())) Put(passed);
    // The timer may be waiting without limit or for a later time, so it has to look at the new due
    // time.
    if (faults.NextDue() != FaultScript::kNever) Schedule();
}

// Under the lock: on the wire as it is.
bool ModulePeer::Put(const std::vector<std::uint8_t>& datagram) {
    return ::sendto(socket_, datagram.data(), datagram.size(), MSG_NOSIGNAL,
                    reinterpret_cast<const sockaddr*>(host_address_.data()),
                    static_cast<socklen_t>(host_address_.size())) == static_cast<ssize_t>(datagram.size());
}

bool ModulePeer::Silent(std::uint8_t protocolId) const {
    // Read once, so that both comparisons see the same value. Under data silence the commands,
    // protocol 1, still pass.
    const int silence = silence_;
    return silence == kAllSilent || (silence == kDataSilent && protocolId != 1);
}

// Under the lock: sent when the window has room, else kept for it.
bool ModulePeer::SendData(std::vector<std::uint8_t> payload) {
    if (!session_open_ || !host_known_ || Silent(4)) return false;
    // A payload may go directly only when none is waiting, or it would overtake those in the
    // backlog.
    if (next_send_ - oldest_ < kSendWindow && backlog_.empty()) {
        Number(std::move(payload));
        return true;
    }
    if (backlog_.size() >= kBacklog) return false;
    backlog_.push_back(std::move(payload));
    return true;
}

// Under the lock: numbered, acknowledgement asked, kept until acknowledged.
void ModulePeer::Number(std::vector<std::uint8_t> payload) {
    std::vector<std::uint8_t> packet(kSessionHeader + payload.size(), 0);
    packet[0] = kSessionHeader;
    packet[1] = session_id_;
    packet[2] = 0x40;
    const std::uint32_t sequence = next_send_++;
    PutBe32(packet, 4, sequence);
    std::copy(payload.begin(), payload.end(), packet.begin() + kSessionHeader);
    // The window holds kSendWindow consecutive numbers at most, so each has a slot of its own
    // here.
    Unacknowledged& sent = unacknowledged_[sequence % kSendWindow];
    // Stored before it is sent, so a packet lost or silenced on the way is still repeated when
    // due. The retry count is copied, and a later SetRetries does not change it.
    sent = {sequence, std::move(packet), clock_->Now() + kRetransmission, retries_, true};
    Schedule();
    SendPacket(4, sent.packet);
}

// Under the lock.
void ModulePeer::Slide() {
    while (oldest_ != next_send_ && !unacknowledged_[oldest_ % kSendWindow].live) ++oldest_;
    // The loop above stops at the oldest number still unacknowledged. With 5 live, 6 acknowledged
    // and 7 the next to send, nothing moves; once 5 is acknowledged the window starts at 7. The
    // room gained goes to the backlog in its order.
    while (!backlog_.empty() && next_send_ - oldest_ < kSendWindow) {
        std::vector<std::uint8_t> payload = std::move(backlog_.front());
        backlog_.pop_front();
        Number(std::move(payload));
    }
}

// Under the lock.
void ModulePeer::ForgetOwn() {
    // Numbers restart at 0 with a new session, so packets of the old one must not be repeated into
    // it.
    for (Unacknowledged& sent : unacknowledged_) sent = Unacknowledged{};
    backlog_.clear();
    next_send_ = 0;
    oldest_ = 0;
}

bool ModulePeer::SendKeepAlive() {
    std::lock_guard<std::mutex> hold(mutex_);
    // Kept after sending, because OnCommand counts an echo only when it matches these 12 bytes
    // exactly: 4, then 0x11 to 0x1B.
    keep_alive_.assign(kCommandHeader, 0);
    keep_alive_[0] = 4;
    for (std::size_t i = 1; i < keep_alive_.size(); ++i) keep_alive_[i] = static_cast<std::uint8_t>(0x10 + i);
    return SendPacket(1, keep_alive_);
}

std::size_t ModulePeer::KeepAliveEchoes() const {
    std::lock_guard<std::mutex> hold(mutex_);
    return keep_alive_echoes_;
}

void ModulePeer::Script(Direction direction, Fault fault, std::size_t count, unsigned argument) {
    std::lock_guard<std::mutex> hold(mutex_);
    faults_[int(direction)].Add(fault, count, argument);
}

void ModulePeer::DropShare(Direction direction, unsigned percent, unsigned seed) {
    std::lock_guard<std::mutex> hold(mutex_);
    faults_[int(direction)].DropShare(percent, seed);
}

void ModulePeer::ClearScript(Direction direction) {
    std::lock_guard<std::mutex> hold(mutex_);
    faults_[int(direction)].Clear();
}

void ModulePeer::SetRetries(int retries) {
    std::lock_guard<std::mutex> hold(mutex_);
    retries_ = retries;
}

// Only silences the peer: the socket and the threads stay, and SetSilent(false) lets it be heard
// again.
void ModulePeer::Close() { silence_ = kAllSilent; }
void ModulePeer::SetSilent(bool silent, bool commandsToo) {
    silence_ = !silent ? kHeard : commandsToo ? kAllSilent : kDataSilent;
}

// While off, the totals that the waits below compare do not grow either.
void ModulePeer::KeepRecords(bool keep) {
    std::lock_guard<std::mutex> hold(mutex_);
    keep_records_ = keep;
}

std::vector<ModulePeer::Message> ModulePeer::Messages() const {
    std::lock_guard<std::mutex> hold(mutex_);
    return messages_.Kept();
}

std::size_t ModulePeer::MessageCount() const {
    std::lock_guard<std::mutex> hold(mutex_);
    return messages_.Total();
}

// `count` is a total and not a number of new messages: to wait for one more, pass MessageCount() +
// 1. The limit runs in real time, not on the peer's clock.
bool ModulePeer::WaitForMessages(std::size_t count, unsigned milliseconds) const {
    std::unique_lock<std::mutex> hold(mutex_);
    return received_.wait_for(hold, std::chrono::milliseconds(milliseconds), [&] { return messages_.Total() >= count; });
}

std::vector<std::vector<std::uint8_t>> ModulePeer::Datagrams(Direction direction) const {
    std::lock_guard<std::mutex> hold(mutex_);
    return datagrams_[int(direction)].Kept();
}

std::size_t ModulePeer::DatagramCount(Direction direction) const {
    std::lock_guard<std::mutex> hold(mutex_);
    return datagrams_[int(direction)].Total();
}

bool ModulePeer::WaitForDatagrams(std::size_t count, unsigned milliseconds, Direction direction) const {
    std::unique_lock<std::mutex> hold(mutex_);
    return received_.wait_for(hold, std::chrono::milliseconds(milliseconds),
                              [&] { return datagrams_[int(direction)].Total() >= count; });
}

std::size_t ModulePeer::AnswersSent() const {
    std::lock_guard<std::mutex> hold(mutex_);
    return answers_sent_;
}

std::size_t ModulePeer::AcknowledgementsReceived() const {
    std::lock_guard<std::mutex> hold(mutex_);
    return acknowledgements_;
}

bool ModulePeer::SessionOpen() const {
    std::lock_guard<std::mutex> hold(mutex_);
    return session_open_;
}

std::vector<std::uint8_t> ModulePeer::FromHex(const std::string& hex) {
    std::vector<std::uint8_t> bytes;
    // Takes two digits and skips one separator, whatever it is: "0A FF" is read at 0 and 3. A
    // single digit left at the end is ignored.
    for (std::size_t i = 0; i + 1 < hex.size(); i += 3) bytes.push_back(std::stoi(hex.substr(i, 2), nullptr, 16));
    return bytes;
}

std::string ModulePeer::ToHex(const std::vector<std::uint8_t>& bytes) {
    std::string hex;
    for (const std::uint8_t byte : bytes) {
        // Room for a space, two digits and the closing zero.
        char text[4];
        std::snprintf(text, sizeof text, hex.empty() ? "%02X" : " %02X", byte);
        hex += text;
    }
    return hex;
}

// The byte is never read, so the pipe stays readable and a wake sent before the thread reaches
// poll still ends it.
void ModulePeer::Wake() {
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(wake_[1], &byte, 1);
}

// The socket's thread: the wake pipe only ends it; timed work is the timer's.
void ModulePeer::Run() {
    for (;;) {
        // Built anew each round, so that an interrupted poll leaves no old events to act on.
        pollfd fds[2] = {{wake_[0], POLLIN, 0}, {socket_, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0 && errno != EINTR) break;
        if (fds[0].revents) break;
        if (fds[1].revents & POLLIN) ReceiveOne();
    }
    received_.notify_all();
}

// Under the lock: the timer looks at its next due time again.
void ModulePeer::Schedule() {
    rescheduled_ = true;
    timer_.notify_all();
}

// The timer's thread: retransmissions, delayed answers and delayed datagrams,
// on the peer's clock.
void ModulePeer::Tick() {
    std::unique_lock<std::mutex> hold(mutex_);
    while (!stopping_) {
        // Cleared before the due time is computed, under the same lock, so a Schedule that comes
        // later is seen by the waits below.
        rescheduled_ = false;
        const unsigned long long due = NextDue();
        const unsigned long long now = clock_->Now();
        if (due == FaultScript::kNever) {
            timer_.wait(hold, [this] { return stopping_ || rescheduled_; });
            continue;
        }
        if (due > now) {
            // Capped just below INFINITE, the largest DWORD. After a shorter wait the loop
            // computes the rest again.
            const auto span = static_cast<DWORD>(std::min<unsigned long long>(due - now, 0xFFFFFFFEULL));
            // WaitFor is given the mutex itself, so the lock held here is let go first. The loop
            // then starts over, since anything may have changed meanwhile.
            hold.unlock();
            clock_->WaitFor(mutex_, timer_, span, [this] { return stopping_ || rescheduled_; });
            hold.lock();
            continue;
        }
        // SendDue takes the lock itself and runs reactions without it.
        hold.unlock();
        SendDue();
        hold.lock();
    }
}

void ModulePeer::ReceiveOne() {
    receive_buffer_.resize(kReceiveSize);  // the thread's own, taken once
    sockaddr_in from{};
    socklen_t size = sizeof from;
    // Never blocks, as a thread waiting here could not be reached through the wake pipe.
    const ssize_t length = ::recvfrom(socket_, receive_buffer_.data(), receive_buffer_.size(), MSG_DONTWAIT,
                                      reinterpret_cast<sockaddr*>(&from), &size);
    if (length < 0) return;
    std::vector<std::uint8_t> datagram(receive_buffer_.begin(), receive_buffer_.begin() + length);
    std::vector<FaultScript::Datagram> passed;
    {
        std::lock_guard<std::mutex> hold(mutex_);
        if (keep_records_) datagrams_[int(Direction::FromHost)].Add(datagram, datagram.size());
        // The latest sender becomes the host, and everything sent from now on goes to its address.
        host_address_.assign(reinterpret_cast<const std::uint8_t*>(&from),
                             reinterpret_cast<const std::uint8_t*>(&from) + sizeof from);
        host_known_ = true;
        received_.notify_all();
        FaultScript& faults = faults_[int(Direction::FromHost)];
        if (!faults.Idle()) {
            passed = faults.Apply(std::move(datagram), clock_->Now());
            if (faults.NextDue() != FaultScript::kNever) Schedule();
        } else {
            passed.push_back(std::move(datagram));
        }
    }
    // One datagram from the wire can lead to none, one or several deliveries. Deliver locks the
    // mutex itself, so this stands outside the scope above.
    for (auto& one : passed) Deliver(std::move(one));
}

// Runs on the socket's thread, and on the timer's for delayed datagrams, so a reaction must be
// ready for calls from either.
void ModulePeer::Deliver(std::vector<std::uint8_t> datagram) {
    // The reactions may send, which takes the lock: they run after it.
    std::vector<Reaction> reactions;
    std::vector<Message> messages;
    {
        std::lock_guard<std::mutex> hold(mutex_);
        HandleDatagram(datagram);
        // Copies, so a reaction can remove itself or others while it runs. One removed meanwhile
        // may still be called this last time.
        if (reaction_) reactions.push_back(reaction_);
        for (const auto& [id, added] : added_reactions_) reactions.push_back(added);
        messages.swap(react_to_);
    }
    for (const Message& message : messages)
        for (const Reaction& reaction : reactions) reaction(message);
}

// Under the lock.
void ModulePeer::HandleDatagram(const std::vector<std::uint8_t>& datagram) {
    // Silence is tested on delivery, so it also swallows a datagram that arrived earlier and was
    // delayed by the script.
    if (datagram.size() < 4 || datagram[0] != 4 || Silent(datagram[1])) return;
    const Bytes packet = Bytes(datagram).subspan(4);
    if (datagram[1] == 1)
        OnCommand(packet);
    else if (datagram[1] == 2 || datagram[1] == 4)
        OnSession(packet, datagram[1]);
}

// Under the lock.
void ModulePeer::OnCommand(std::span<const std::uint8_t> command) {
    if (command.empty()) return;
    // A 12-byte header with the session id behind it, the form of the open and close replies.
    std::vector<std::uint8_t> reply(13, 0);
    switch (command[0]) {
        case 0: OnOpen(command); return;
        case 2:
            session_open_ = false;
            reply[0] = 3;
            reply[12] = session_id_;
            SendPacket(1, reply);
            return;
        case 5:
            reply.resize(kCommandHeader);
            reply[0] = 6;
            reply[11] = 1;
            SendPacket(1, reply);
            return;
        case 4:
            // Before the first SendKeepAlive the stored bytes are empty and no command matches
            // them.
            if (std::equal(command.begin(), command.end(), keep_alive_.begin(), keep_alive_.end()))
                ++keep_alive_echoes_;
            return;
        default: return;
    }
}

// Under the lock.
void ModulePeer::OnOpen(std::span<const std::uint8_t> command) {
    std::string user;
    std::string password;
    // The user's length and offset stand in bytes 3 to 6, the password's in 7 to 10.
    const bool readable = CommandText(command, 3, user) && CommandText(command, 7, password);
    const bool accepted = readable && user == login_word_ && Unscrambled(password) == login_word_;
    std::vector<std::uint8_t> reply(13, 0);
    reply[0] = 1;
    // Status 2 refuses an open that cannot be read or whose login does not match; otherwise the
    // status set by the test goes out.
    reply[11] = accepted ? open_status_ : 2;
    reply[12] = session_id_;
    // Only a status above 2 other than 4, together with a valid id, starts a session, and both
    // directions then count from 0. Otherwise a session already open stays as it is.
    if (accepted && open_status_ > 2 && open_status_ != 4 && session_id_ < kSessionIds) {
        session_open_ = true;
        ForgetOwn();
        next_expected_ = 0;
    }
    SendPacket(1, reply);
}

// Under the lock.
void ModulePeer::OnSession(std::span<const std::uint8_t> packet, std::uint8_t protocolId) {
    if (packet.size() < kSessionHeader || packet[0] != kSessionHeader) return;
    if (packet[2] & 0x80) {
        const std::uint32_t acknowledged = GetBe32(packet, 8);
        Unacknowledged& sent = unacknowledged_[acknowledged % kSendWindow];
        // The slot may already hold a later packet, so the full number is compared and a late
        // acknowledgement frees nothing.
        if (sent.live && sent.sequence == acknowledged) {
            sent = Unacknowledged{};
            Slide();
        }
        ++acknowledgements_;
        return;
    }
    const std::uint32_t sequence = GetBe32(packet, 4);
    // A number far from the expected one is none the host sent in this
    // session: neither acknowledged nor delivered.
    const bool behind = next_expected_ - sequence <= kSendWindow && sequence != next_expected_;
    // The unsigned differences wrap, so they hold across the overflow of the numbers too. With 5
    // expected, 3 lies 2 behind; for 7 the first difference becomes huge, so it is not behind but
    // 2 ahead.
    if (!behind && sequence - next_expected_ >= kSendWindow) return;
    // A repeated packet is acknowledged again, since the host may be repeating it because the
    // first acknowledgement was lost.
    if (packet[2] & 0x40) {
        std::vector<std::uint8_t> ack(packet.begin(), packet.begin() + kSessionHeader);
        ack[2] = 0x80;
        PutBe32(ack, 8, sequence);
        SendPacket(2, ack);
    }
    if (behind) return;  // a retransmission: delivered already
    next_expected_ = sequence + 1;
    if (protocolId == 4 || protocolId == 2)
        OnDatabase(packet.subspan(kSessionHeader));
}

// Under the lock.
void ModulePeer::OnDatabase(std::span<const std::uint8_t> payload) {
    Message message;
    message.bytes.assign(payload.begin(), payload.end());
    if (!payload.empty()) {
        // The reverse of Frame. Without a zero byte the rest of the payload is the key and the
        // body stays empty.
        message.operation = payload[0];
        const auto nul = std::find(payload.begin() + 1, payload.end(), 0);
        message.key.assign(payload.begin() + 1, nul);
        if (nul != payload.end()) message.body.assign(nul + 1, payload.end());
    }
    AnswerTo(message);
    // Queued for Deliver, which calls the reactions once the lock is free. It takes a copy, as the
    // record below takes the message itself.
    if (reaction_ || !added_reactions_.empty()) react_to_.push_back(message);
    if (keep_records_) {
        const std::size_t size = 2 * message.bytes.size();  // the whole and its parts
        messages_.Add(std::move(message), size);
    }
    received_.notify_all();
}

// There is one such slot: a new reaction replaces the old, and nullptr empties it. AddReaction is
// for several side by side.
void ModulePeer::SetReaction(Reaction reaction) {
    std::lock_guard<std::mutex> hold(mutex_);
    reaction_ = std::move(reaction);
}

int ModulePeer::AddReaction(Reaction reaction) {
    std::lock_guard<std::mutex> hold(mutex_);
    added_reactions_[next_reaction_] = std::move(reaction);
    return next_reaction_++;
}

void ModulePeer::RemoveReaction(int id) {
    std::lock_guard<std::mutex> hold(mutex_);
    added_reactions_.erase(id);
}

// Under the lock.
void ModulePeer::AnswerTo(const Message& message) {
    const auto found = bodies_.find(message.key);
    const bool has_body = found != bodies_.end();
    const std::vector<std::uint8_t> body = has_body ? found->second : std::vector<std::uint8_t>{};
    const std::uint8_t event = message.body.empty() ? 0 : message.body[0];
    switch (message.operation) {
        case Update: Answer(Completed, message.key, {}); break;
        case Request:
            // A request for a key without a body gets no answer at all.
            if (has_body) Answer(RequestedUpdate, message.key, body);
            break;
        case Event:
            // An empty message counts as event 0. Events from 5 up are confirmed, 3 brings the
            // stored body as an update, and the others below 5 stay unanswered.
            if (event >= 5) Answer(Completed, message.key, {});
            if (event == 3 && has_body) Answer(Update, message.key, body);
            break;
        default: break;
    }
}

// Under the lock.
void ModulePeer::Answer(std::uint8_t operation, const std::string& key, const std::vector<std::uint8_t>& body) {
    std::vector<std::uint8_t> payload = Frame(operation, key, body);
    // Counts the answer when it is made, so withheld and delayed ones are included.
    ++answers_sent_;
    const auto policy = policies_.find(operation);
    if (policy != policies_.end() && policy->second.first == Policy::Withhold) {
        withheld_.push_back(std::move(payload));
        return;
    }
    if (policy != policies_.end() && policy->second.first == Policy::Delay) {
        const Pending pending{clock_->Now() + static_cast<unsigned long long>(policy->second.second.count()),
                              std::move(payload)};
        // Keeps the list sorted by due time, with equal times in the order of their making, so
        // SendOwnDue needs to look only at the front.
        pending_.insert(std::upper_bound(pending_.begin(), pending_.end(), pending,
                                         [](const Pending& a, const Pending& b) { return a.due < b.due; }),
                        pending);
        Schedule();
        return;
    }
    SendData(payload);
}

void ModulePeer::SendDue() {
    std::vector<FaultScript::Datagram> arrived;
    {
        std::lock_guard<std::mutex> hold(mutex_);
        const unsigned long long now = clock_->Now();
        // Put directly: these have been through the script already and would otherwise use up
        // further steps.
        for (const auto& datagram : faults_[int(Direction::ToHost)].Due(now)) Put(datagram);
        arrived = faults_[int(Direction::FromHost)].Due(now);
        SendOwnDue(now);
    }
    for (auto& datagram : arrived) Deliver(std::move(datagram));
}

// Under the lock: delayed answers and retransmissions.
void ModulePeer::SendOwnDue(unsigned long long now) {
    while (!pending_.empty() && pending_.front().due <= now) {
        const std::vector<std::uint8_t> payload = std::move(pending_.front().payload);
        pending_.erase(pending_.begin());
        // A delayed answer gets its sequence number only now, so it does not hold a place in the
        // window while it waits.
        SendData(payload);
    }
    for (Unacknowledged& sent : unacknowledged_) {
        if (!sent.live || sent.due > now) continue;
        // With 2 retries a packet goes out three times in all; at the next due time its slot is
        // freed. With 0 it is given up when first due.
        if (sent.retries-- > 0) {
            sent.due = now + kRetransmission;
            SendPacket(4, sent.packet);
        } else {
            sent = Unacknowledged{};  // given up
        }
    }
    // Packets given up leave gaps like acknowledged ones, so the window moves past them and the
    // backlog can go on.
    Slide();
}

// Under the lock.
unsigned long long ModulePeer::NextDue() const {
    // kNever is the largest value, so a script without delayed datagrams never wins the minimum,
    // and it remains the result when nothing is due. The backlog has no time of its own; it moves
    // on when the window does.
    unsigned long long soonest = std::min(faults_[0].NextDue(), faults_[1].NextDue());
    if (!pending_.empty()) soonest = std::min(soonest, pending_.front().due);
    for (const Unacknowledged& sent : unacknowledged_)
        if (sent.live) soonest = std::min(soonest, sent.due);
    return soonest;
}
