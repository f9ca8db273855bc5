#include "outside/module_peer/module_peer.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <stdexcept>

namespace {

// Larger than any packet of the link, so that no datagram is cut.
constexpr std::size_t kReceiveSize = 65536;

std::vector<std::uint8_t> Frame(std::uint8_t operation, const std::string& key, const std::vector<std::uint8_t>& body) {
    std::vector<std::uint8_t> bytes(2 + key.size() + body.size(), 0);
    bytes[0] = operation;
    std::copy(key.begin(), key.end(), bytes.begin() + 1);
    std::copy(body.begin(), body.end(), bytes.begin() + 2 + key.size());
    return bytes;
}

}  // namespace

ModulePeer::ModulePeer() {
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0, ends) != 0 || ::pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0)
        throw std::runtime_error("ModulePeer: no socket pair");
    socket_ = ends[0];
    host_socket_ = ends[1];
    thread_ = std::thread([this] { Run(); });
}

ModulePeer::~ModulePeer() {
    {
        std::lock_guard<std::mutex> hold(mutex_);
        stopping_ = true;
    }
    Wake();
    thread_.join();
    if (socket_ >= 0) ::close(socket_);
    if (host_socket_ >= 0) ::close(host_socket_);
    ::close(wake_[0]);
    ::close(wake_[1]);
}

int ModulePeer::TakeHostSocket() {
    const int socket = host_socket_;
    host_socket_ = -1;
    return socket;
}

void ModulePeer::SetBody(const std::string& key, std::vector<std::uint8_t> body) {
    std::lock_guard<std::mutex> hold(mutex_);
    bodies_[key] = std::move(body);
}

void ModulePeer::Withhold(std::uint8_t answer) {
    std::lock_guard<std::mutex> hold(mutex_);
    policies_[answer] = {Policy::Withhold, {}};
}

void ModulePeer::Delay(std::uint8_t answer, std::chrono::milliseconds delay) {
    std::lock_guard<std::mutex> hold(mutex_);
    policies_[answer] = {Policy::Delay, delay};
}

void ModulePeer::AnswerAtOnce(std::uint8_t answer) {
    std::lock_guard<std::mutex> hold(mutex_);
    policies_.erase(answer);
}

std::size_t ModulePeer::SendWithheld() {
    std::vector<std::vector<std::uint8_t>> withheld;
    {
        std::lock_guard<std::mutex> hold(mutex_);
        withheld.swap(withheld_);
    }
    for (const auto& bytes : withheld) Send(bytes);
    return withheld.size();
}

bool ModulePeer::Send(const std::vector<std::uint8_t>& bytes) {
    std::lock_guard<std::mutex> hold(send_mutex_);
    if (closed_) return false;
    return ::send(socket_, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
}

bool ModulePeer::Send(std::uint8_t operation, const std::string& key, const std::vector<std::uint8_t>& body) {
    return Send(Frame(operation, key, body));
}

void ModulePeer::Close() {
    {
        std::lock_guard<std::mutex> hold(send_mutex_);
        if (closed_) return;
        closed_ = true;  // no send touches the socket from here on
    }
    // The thread closes the socket it polls, once woken.
    Wake();
    std::unique_lock<std::mutex> hold(mutex_);
    received_.wait(hold, [&] { return socket_ < 0 || stopping_; });
}

std::vector<ModulePeer::Message> ModulePeer::Messages() const {
    std::lock_guard<std::mutex> hold(mutex_);
    return messages_;
}

bool ModulePeer::WaitForMessages(std::size_t count, unsigned milliseconds) const {
    std::unique_lock<std::mutex> hold(mutex_);
    return received_.wait_for(hold, std::chrono::milliseconds(milliseconds),
                              [&] { return messages_.size() >= count; });
}

std::size_t ModulePeer::AnswersSent() const {
    std::lock_guard<std::mutex> hold(mutex_);
    return answers_sent_;
}

std::vector<std::uint8_t> ModulePeer::FromHex(const std::string& hex) {
    std::vector<std::uint8_t> bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 3) bytes.push_back(std::stoi(hex.substr(i, 2), nullptr, 16));
    return bytes;
}

std::string ModulePeer::ToHex(const std::vector<std::uint8_t>& bytes) {
    std::string hex;
    for (const std::uint8_t byte : bytes) {
        char text[4];
        std::snprintf(text, sizeof text, hex.empty() ? "%02X" : " %02X", byte);
        hex += text;
    }
    return hex;
}

void ModulePeer::Wake() {
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(wake_[1], &byte, 1);
}

void ModulePeer::Run() {
    for (;;) {
        pollfd fds[2] = {{wake_[0], POLLIN, 0}, {socket_, POLLIN, 0}};
        ::poll(fds, socket_ >= 0 ? 2 : 1, NextWait());
        char drain[64];
        while (::read(wake_[0], drain, sizeof drain) > 0) {
        }
        {
            std::lock_guard<std::mutex> hold(mutex_);
            if (stopping_) break;
        }
        if (closed_ && socket_ >= 0) {
            {
                std::lock_guard<std::mutex> hold(mutex_);
                ::close(socket_);
                socket_ = -1;
            }
            received_.notify_all();
            continue;
        }
        if (socket_ >= 0 && (fds[1].revents & POLLIN)) Receive();
        SendDue();
    }
    received_.notify_all();
}

void ModulePeer::Receive() {
    receive_buffer_.resize(kReceiveSize);
    const ssize_t length = ::recv(socket_, receive_buffer_.data(), receive_buffer_.size(), MSG_DONTWAIT);
    if (length < 0) return;
    Message message;
    message.bytes.assign(receive_buffer_.begin(), receive_buffer_.begin() + length);
    const auto& bytes = message.bytes;
    if (!bytes.empty()) {
        message.operation = bytes[0];
        const auto nul = std::find(bytes.begin() + 1, bytes.end(), 0);
        message.key.assign(bytes.begin() + 1, nul);
        if (nul != bytes.end()) message.body.assign(nul + 1, bytes.end());
    }
    {
        std::lock_guard<std::mutex> hold(mutex_);
        messages_.push_back(message);
    }
    received_.notify_all();
    AnswerTo(message);
    Reaction reaction;
    {
        std::lock_guard<std::mutex> hold(mutex_);
        reaction = reaction_;
    }
    if (reaction) reaction(message);
}

void ModulePeer::SetReaction(Reaction reaction) {
    std::lock_guard<std::mutex> hold(mutex_);
    reaction_ = std::move(reaction);
}

void ModulePeer::AnswerTo(const Message& message) {
    std::vector<std::uint8_t> body;
    bool has_body = false;
    {
        std::lock_guard<std::mutex> hold(mutex_);
        const auto found = bodies_.find(message.key);
        has_body = found != bodies_.end();
        if (has_body) body = found->second;
    }
    const std::uint8_t event = message.body.empty() ? 0 : message.body[0];
    switch (message.operation) {
        case Update: Answer(Completed, message.key, {}); break;
        case Request:
            if (has_body) Answer(RequestedUpdate, message.key, body);
            break;
        case Event:
            if (event >= 5) Answer(Completed, message.key, {});
            if (event == 3 && has_body) Answer(Update, message.key, body);
            break;
        default: break;
    }
}

void ModulePeer::Answer(std::uint8_t operation, const std::string& key, const std::vector<std::uint8_t>& body) {
    std::vector<std::uint8_t> bytes = Frame(operation, key, body);
    {
        std::lock_guard<std::mutex> hold(mutex_);
        ++answers_sent_;
        const auto policy = policies_.find(operation);
        if (policy != policies_.end() && policy->second.first == Policy::Withhold) {
            withheld_.push_back(std::move(bytes));
            return;
        }
        if (policy != policies_.end() && policy->second.first == Policy::Delay) {
            const Pending pending{std::chrono::steady_clock::now() + policy->second.second, std::move(bytes)};
            pending_.insert(std::upper_bound(pending_.begin(), pending_.end(), pending,
                                             [](const Pending& a, const Pending& b) { return a.due < b.due; }),
                            pending);
            return;
        }
    }
    Send(bytes);
}

void ModulePeer::SendDue() {
    std::vector<std::vector<std::uint8_t>> due;
    {
        std::lock_guard<std::mutex> hold(mutex_);
        const auto now = std::chrono::steady_clock::now();
        while (!pending_.empty() && pending_.front().due <= now) {
            due.push_back(std::move(pending_.front().bytes));
            pending_.erase(pending_.begin());
        }
    }
    for (const auto& bytes : due) Send(bytes);
}

int ModulePeer::NextWait() const {
    std::lock_guard<std::mutex> hold(mutex_);
    if (pending_.empty()) return -1;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(pending_.front().due -
                                                                            std::chrono::steady_clock::now());
    return static_cast<int>(std::clamp<std::int64_t>(left.count() + 1, 0, 60000));
}
