/*
 * Builds the login, logout and parameter commands in pool blocks, sends them down the stack and
 * turns the module's answers into a status and a session id. OpenSession and SetSessionParameters
 * go through SendAndWait, which blocks the caller until OnReceive, running from the registered
 * thunk, signals the command's code. The two sides share only the atomics status_ and sessionId_.
 * A successful open creates the session record, without which closing and setting parameters are
 * refused.
 */
#include "instruments/transport/link/session_command.h"

#include <cstring>
#include <string>

#include "instruments/transport/runtime/trace.h"
#include "instruments/transport/link/pass_on.h"
#include "instruments/transport/link/wire.h"

using namespace quor::link;

namespace {

constexpr std::uint32_t kCommandHeader = 12;
constexpr std::uint32_t kOpenHeader = 32;
constexpr std::uint32_t kParametersLength = 20;
constexpr std::uint8_t kSessionIds = 10;

std::uint8_t ReceiveThunk(void* context, std::uint8_t* data, std::uint32_t length) {
    return static_cast<CSessionCommand*>(context)->OnReceive(data, length);
}

// The texts of a command, packed behind its header, each with its length
// (NUL included) and offset written in the header.
class TextWriter {
public:
    TextWriter(std::uint8_t* command, std::uint32_t start) : command_(command), end_(start) {}
    void Add(std::uint32_t at, const std::string& text) {
        // As first text of an open command, "abc" gets length 4 and offset 32 in the header, is
        // copied to byte 32 with its NUL, and the next text starts at 36.
        const std::uint32_t length = static_cast<std::uint32_t>(text.size()) + 1;
        PutBe16(command_ + at, length);
        PutBe16(command_ + at + 2, end_);
        std::memcpy(command_ + end_, text.c_str(), length);
        end_ += length;
    }
    std::uint32_t End() const { return end_; }

private:
    std::uint8_t* command_;
    std::uint32_t end_;
};

// Every byte XORed with the low byte of the length: an encoding the module
// expects, its own inverse.
std::string Scrambled(const char* password) {
    std::string scrambled(password);
    // "abc" has the key 3 and becomes "ba`". Up to 27 characters the key stays below 32, so no
    // printable character can turn into a NUL.
    const auto key = static_cast<std::uint8_t>(scrambled.size());
    for (char& c : scrambled) c = static_cast<char>(static_cast<std::uint8_t>(c) ^ key);
    return scrambled;
}

// What a reply or request of the module does.
enum class Effect { StatusAndId, KeepAlive, Parameters, Status, Wake };
struct Reply {
    std::uint8_t code;
    // The shortest reply accepted: StatusAndId reads data[12] and so needs 13 bytes, while effects
    // that stop at data[11] need 12.
    std::uint32_t bytesRead;
    Effect effect;
    int waiter;  // the command whose sender it wakes, or -1
};
// Where a waiter is named, the reply's code is its command's plus one (1 wakes open, 0; 6 wakes
// the parameters, 5), apart from 12, which wakes 12. Code 3 wakes nobody, as CloseSession does not
// wait.
constexpr Reply kReplies[] = {
    {1, 13, Effect::StatusAndId, 0},  {3, 13, Effect::StatusAndId, -1}, {4, 12, Effect::KeepAlive, -1},
    {6, 12, Effect::Parameters, 5},   {8, 12, Effect::Status, 7},       {10, 12, Effect::Status, 9},
    {12, 0, Effect::Wake, 12},
};

const Reply* FindReply(std::uint8_t code) {
    for (const Reply& reply : kReplies)
        if (reply.code == code) return &reply;
    return nullptr;
}

}  // namespace

bool ValidLoginText(const char* text) {
    const std::size_t length = text ? std::strlen(text) : 0;
    return length >= 1 && length <= CSessionCommand::kMaximumPassword;
}

CSessionCommand::CSessionCommand(PacketBufferPool* pool) : pool_(pool) { Register(ReceiveThunk, this, 4, 0, 0, 0); }

CSessionCommand::~CSessionCommand() { Unregister(kEveryEntry); }

std::uint8_t* CSessionCommand::Command() {
    std::uint8_t* block = pool_ ? pool_->Allocate() : nullptr;
    if (!block) return nullptr;
    // The space left in front is for the headers of the layers below. Clearing the longest fixed
    // header, 32 bytes, makes any field a command does not set go out as 0.
    std::uint8_t* command = block + m_lowerHeaderSpace;
    std::memset(command, 0, kOpenHeader);
    return command;
}

// Takes over the caller's reference to the block and gives it up on each path, so callers must not
// touch the command afterwards.
bool CSessionCommand::SendAndWait(std::uint8_t* command, std::uint32_t length, std::uint8_t code) {
    // Prepared before the first transmission, since the reply may come before WaitForAck is
    // reached.
    if (!initAckNotification(code)) {
        pool_->Release(command);
        return false;
    }
    bool woken = false;
    for (std::uint32_t attempt = 0; attempt <= m_retryCount && !woken; ++attempt) {
        pool_->AddRef(command);  // the socket layer gives the block back after each transmission
        // Byte 2 tells a repeat from the first transmission. With m_retryCount 2 the attempts
        // carry 0, 1 and 1.
        command[2] = attempt > 0 ? 1 : 0;
        // A transmission that could not be passed on is not waited for; the next attempt follows
        // at once.
        if (PassOn(*this, *pool_, 1, 0, command, length)) woken = WaitForAck();
    }
    ReleaseAckNotification();
    pool_->Release(command);
    return woken;
}

CommunicationHandle* CSessionCommand::OpenSession(const OpenRequest& request, std::uint8_t& status) {
    if (!ValidLoginText(request.userName) || !ValidLoginText(request.password)) {
        TraceError("CSessionCommand::OpenSession: the login word must have 1 to %zu characters", kMaximumPassword);
        return nullptr;
    }
    std::uint8_t* command = Command();
    if (!command) return nullptr;
    command[0] = kOpen;
    command[1] = request.clientKind;
    command[11] = request.byteA;
    command[12] = request.byteB;
    command[21] = request.openFlag;
    PutBe32(command + 22, request.openParameter);
    PutBe32(command + 26, request.word32);
    PutBe16(command + 30, request.word16);
    TextWriter texts(command, kOpenHeader);
    texts.Add(3, request.userName);
    texts.Add(7, Scrambled(request.password));
    texts.Add(13, request.computerName);
    texts.Add(17, request.moduleName);
    if (!SendAndWait(command, texts.End(), kOpen)) return nullptr;
    status = status_;
    const std::uint8_t id = sessionId_;
    // Statuses 0 to 2 and 4 count as refusals, and an id must be 0 to 9. Status 3 with id 9 opens
    // a session; status 4, or id 10, gives null, though `status` is already filled in.
    if (status <= 2 || status == 4 || id >= kSessionIds) return nullptr;
    auto session = std::make_unique<CommunicationHandle>();
    session->SessionId = id;
    session->clientKind = request.clientKind;
    session->channelHandle = request.channelHandle;
    // This frees the record of an earlier session, so its pointer must no longer be in use
    // elsewhere.
    session_ = std::move(session);
    return session_.get();
}

bool CSessionCommand::CloseSession(const char* userName, const char* password) {
    if (!session_ || !ValidLoginText(userName) || !ValidLoginText(password)) return false;
    std::uint8_t* command = Command();
    if (!command) return false;
    command[0] = kClose;
    command[1] = session_->clientKind;
    command[11] = session_->SessionId;
    TextWriter texts(command, kCommandHeader);
    texts.Add(3, userName);
    texts.Add(7, Scrambled(password));
    // The id is already in the command, so the record can go before the send, and it goes even if
    // the send fails. The session layer must have let go of its pointer by now.
    session_.reset();
    return PassOn(*this, *pool_, 1, 0, command, texts.End()) != 0;
}

bool CSessionCommand::ReleaseSession() {
    session_.reset();
    return true;
}

bool CSessionCommand::SetSessionParameters(std::uint8_t ackMode, std::uint32_t retryCount, std::uint32_t ackTimeout) {
    if (!session_) return false;
    std::uint8_t* command = Command();
    if (!command) return false;
    command[0] = kSessionParameters;
    command[12] = 9;
    command[13] = ackMode;
    command[14] = session_->SessionId;
    command[15] = static_cast<std::uint8_t>(retryCount);
    PutBe32(command + 16, ackTimeout);
    // OnReceive stores 9 when byte 11 of the parameters reply is nonzero and 10 when it is zero,
    // so an answer alone is not yet success.
    return SendAndWait(command, kParametersLength, kSessionParameters) && status_ == 9;
}

std::uint8_t CSessionCommand::OnReceive(std::uint8_t* data, std::uint32_t length) {
    if (!data) return 0;
    const Reply* reply = length ? FindReply(data[0]) : nullptr;
    if (reply && length < reply->bytesRead) {
        TraceError("CSessionCommand::OnReceive: reply %u of %u bytes, %u expected, dropped", unsigned{data[0]},
                   length, reply->bytesRead);
        ++m_shortReplies;
        // A short reply is handled like an unknown one: released without waking the sender, which
        // runs into its time-out and retransmits.
        reply = nullptr;
    }
    // The keep-alive is answered with its own first 12 bytes in the same block. PassOn takes the
    // block over, so this path must return before the Release below.
    if (reply && reply->effect == Effect::KeepAlive) return PassOn(*this, *pool_, 1, 0, data, kCommandHeader);
    if (reply) {
        if (reply->effect == Effect::StatusAndId) sessionId_ = data[12];
        if (reply->effect == Effect::Parameters) status_ = data[11] ? 9 : 10;
        if (reply->effect == Effect::StatusAndId || reply->effect == Effect::Status) status_ = data[11];
        // Signalled after the fields are stored, because the woken sender reads status_ and
        // sessionId_ at once.
        if (reply->waiter >= 0) SignalAck(static_cast<std::uint32_t>(reply->waiter));
    }
    pool_->Release(data);
    return 1;
}
