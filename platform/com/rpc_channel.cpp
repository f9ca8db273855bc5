/*
 * Carries messages between processes over Unix and TCP sockets, each as a frame of an 8-byte
 * header (mark and size) and its payload. The listen, accept and connect functions yield plain
 * descriptors. send_message and receive_message move one frame on such a descriptor, while a
 * Stream takes the descriptor over, makes it non-blocking and may run TLS on it. On a Stream,
 * fill() moves what has arrived into a buffer and next() cuts whole frames from it; receive()
 * joins the two with a wait. Sends are serialized by write_lock_, but the reading side takes no
 * lock, so only one thread at a time may read. Large buffers of all streams draw on one budget,
 * counted in g_held.
 */
#include "platform/com/rpc_channel.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/uio.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstring>
#include <algorithm>
#include <atomic>
#include <filesystem>
#include <thread>

#include "platform/com/tls_link.h"
#include "platform/win/machine_root.h"

namespace quor::com::rpc {

namespace {

constexpr std::uint32_t kMark = 0x43505251;  // "QRPC"
constexpr std::size_t kHeader = 8;

// Both fields go out low byte first, whatever the machine's byte order, so the mark's letters
// appear in order on the wire. A size of 300 (0x12C) becomes the bytes 2C 01 00 00. The size is
// cut to 32 bits, so callers check it against kMaxMessage first.
void write_header(std::uint8_t* header, std::size_t size) {
    const std::uint32_t fields[2] = {kMark, static_cast<std::uint32_t>(size)};
    for (std::size_t i = 0; i < kHeader; ++i) header[i] = static_cast<std::uint8_t>(fields[i / 4] >> (8 * (i % 4)));
}

bool make_address(const std::string& path, sockaddr_un& address, socklen_t& length) {
    address = {};
    address.sun_family = AF_UNIX;
    // A path that just fills sun_path is refused too, because the terminating zero must fit and is
    // counted in the length. With Linux's 108 bytes the longest path is 107.
    if (path.empty() || path.size() >= sizeof address.sun_path) return false;
    std::memcpy(address.sun_path, path.data(), path.size());
    length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + path.size() + 1);
    return true;
}

// The peer's process id when it runs as this user, else 0.
DWORD same_user_peer(int fd) {
    // The kernel supplies these credentials, so the peer cannot choose them. 0 stands for refusal,
    // which is why the callers treat it as no peer.
    ucred credentials{};
    socklen_t size = sizeof credentials;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0) return 0;
    if (credentials.uid != ::geteuid()) return 0;
    return static_cast<DWORD>(credentials.pid);
}

// Reads exactly `size` bytes by `deadline`.
Received read_exactly(int fd, std::uint8_t* data, std::size_t size, const Clock::time_point* deadline) {
    std::size_t done = 0;
    while (done < size) {
        // Polling before each recv keeps a blocking socket from holding the thread past the
        // deadline. Bytes read before a time-out are already consumed, so the caller cannot simply
        // start the frame again.
        if (!wait_for(fd, POLLIN, deadline)) return Received::timeout;
        const ssize_t got = ::recv(fd, data + done, size - done, 0);
        if (got == 0) return Received::closed;
        if (got < 0) {
            if (errno == EINTR || errno == EAGAIN) continue;
            return Received::closed;
        }
        done += static_cast<std::size_t>(got);
    }
    return Received::message;
}

}  // namespace

// Waits for `events` on fd until `deadline` (none: no bound). False on time-out or error.
bool wait_for(int fd, short events, const Clock::time_point* deadline) {
    for (;;) {
        int wait_ms = -1;
        if (deadline) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*deadline - Clock::now()).count();
            // Less than a whole millisecond left counts as expired, and then the descriptor is not
            // polled at all, even if it is ready.
            if (left <= 0) return false;
            // The cap keeps the value within an int; the loop then waits again for the rest. A
            // bound of 150 s is polled as 60, 60 and 30 s.
            wait_ms = static_cast<int>(std::min<long long>(left, 60000));
        }
        pollfd entry{fd, events, 0};
        const int ready = ::poll(&entry, 1, wait_ms);
        if (ready > 0) return true;  // readiness or hang-up: the read or write tells which
        // An interrupted poll goes round again with the time left computed anew, so signals do not
        // lengthen the wait.
        if (ready < 0 && errno != EINTR) return false;
    }
}

std::string endpoint_folder() {
    const std::filesystem::path folder = win::run_folder() / "com";
    std::error_code ignored;
    // An error is not reported here; a folder that could not be made shows itself when a socket is
    // bound in it.
    std::filesystem::create_directories(folder, ignored);
    ::chmod(folder.c_str(), 0700);
    return folder.string();
}

int listen_at(const std::string& path, HRESULT* result) {
    sockaddr_un address;
    socklen_t length = 0;
    if (!make_address(path, address, length)) {
        *result = HRESULT_FROM_WIN32(ERROR_BAD_PATHNAME);
        return -1;
    }
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        *result = E_FAIL;
        return -1;
    }
    ::unlink(path.c_str());
    // bind fails when the path exists, even if only a socket file of an ended process is left,
    // hence the unlink before it. That removes whatever is there, so the path must belong to this
    // process alone.
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), length) != 0 || ::listen(fd, 64) != 0) {
        *result = HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED);
        ::close(fd);
        return -1;
    }
    ::chmod(path.c_str(), 0600);
    *result = S_OK;
    return fd;
}

int accept_peer(int listener, DWORD* peer_process) {
    for (;;) {
        const int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            // A client that gave up before it was accepted is no failure of the listener. Other
            // errors end the loop with errno still set by accept4.
            if (errno == EINTR || errno == ECONNABORTED) continue;
            return -1;
        }
        // A peer of another user is closed without an answer and the loop waits for the next one,
        // so the caller sees only processes of its own user.
        if (const DWORD peer = same_user_peer(fd)) {
            *peer_process = peer;
            return fd;
        }
        ::close(fd);
    }
}

int connect_to(const std::string& path, DWORD* peer_process, HRESULT* result) {
    *result = RPC_E_SERVER_UNAVAILABLE_HR;
    sockaddr_un address;
    socklen_t length = 0;
    if (!make_address(path, address, length)) return -1;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    // A listener whose queue is full keeps a connect waiting: not beyond the bound.
    timeval bound{kFrameBound / 1000, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &bound, sizeof bound);
    int connected = 0;
    do {
        connected = ::connect(fd, reinterpret_cast<sockaddr*>(&address), length);
    } while (connected != 0 && errno == EINTR);
    // The listener's user is checked as well: a socket served by someone else is reported as an
    // unavailable server, just like one that nobody serves.
    const DWORD peer = connected == 0 ? same_user_peer(fd) : 0;
    if (!peer) {
        ::close(fd);
        return -1;
    }
    *peer_process = peer;
    *result = S_OK;
    return fd;
}

int listen_tcp(const std::string& address, WORD port, HRESULT* result) {
    addrinfo hints{};
    // Address and port must be numeric, so no name lookup takes place here. Only the first address
    // found is used.
    hints.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV | AI_PASSIVE;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (::getaddrinfo(address.c_str(), std::to_string(port).c_str(), &hints, &found) != 0 || !found) {
        *result = HRESULT_FROM_WIN32(ERROR_BAD_NETPATH);
        return -1;
    }
    const int fd = ::socket(found->ai_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int reuse = 1;
    // Lets the port be bound again while connections of an earlier listener still linger in
    // TIME_WAIT.
    if (fd >= 0) ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
    const bool listening =
        fd >= 0 && ::bind(fd, found->ai_addr, found->ai_addrlen) == 0 && ::listen(fd, 128) == 0;
    // errno is read at once, before freeaddrinfo and close can change it.
    const bool in_use = !listening && errno == EADDRINUSE;
    ::freeaddrinfo(found);
    if (!listening) {
        if (fd >= 0) ::close(fd);
        *result = HRESULT_FROM_WIN32(in_use ? WSAEADDRINUSE : ERROR_ACCESS_DENIED);
        return -1;
    }
    *result = S_OK;
    return fd;
}

namespace {

// When the address cannot be put into words the text is "?:?". An IPv6 host gets no brackets, as
// in "::1:5000", so the port is what follows the last colon.
std::string address_text(const sockaddr_storage& address) {
    char host[NI_MAXHOST] = "?";
    char service[NI_MAXSERV] = "?";
    ::getnameinfo(reinterpret_cast<const sockaddr*>(&address), sizeof address, host, sizeof host, service,
                  sizeof service, NI_NUMERICHOST | NI_NUMERICSERV);
    return std::string(host) + ":" + service;
}

// send_message writes header and payload in separate sends. Without this option the second could
// be held back until the first is acknowledged.
void no_delay(int fd) {
    const int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

}  // namespace

// TCP gives no process or user to check, unlike accept_peer, so the caller gets only the peer's
// address as text.
int accept_tcp(int listener, std::string* peer) {
    for (;;) {
        sockaddr_storage address{};
        socklen_t length = sizeof address;
        const int fd = ::accept4(listener, reinterpret_cast<sockaddr*>(&address), &length, SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED) continue;
            return -1;
        }
        no_delay(fd);
        *peer = address_text(address);
        return fd;
    }
}

AcceptFailures::AcceptFailures(Report report, Clock::duration window, Clock::duration pause)
    : report_(std::move(report)), window_(window), pause_(pause) {}

// Called with the errno of a failed accept; true means accept again. The pause keeps a lasting
// error, such as a lack of descriptors, from spinning the loop. The first failure is reported at
// once, later ones are counted and reported together once the window has passed: five inside it
// and one after it give "6 times".
bool AcceptFailures::retry(int error) {
    // What a listener that was shut down or closed gives; nothing else ends the loop.
    if (error == EINVAL || error == EBADF || error == ENOTSOCK || error == EOPNOTSUPP) return false;
    ++untold_;
    last_error_ = error;
    const auto now = Clock::now();
    if (!told_once_ || now - told_at_ >= window_) tell(now);
    std::this_thread::sleep_for(pause_);
    return true;
}

// Failures counted inside the window would stay untold if accepting then went well, so a later
// success reports them when the window has passed.
void AcceptFailures::accepted() {
    if (untold_ > 0 && (!told_once_ || Clock::now() - told_at_ >= window_)) tell(Clock::now());
}

void AcceptFailures::tell(Clock::time_point now) {
    const char* name = ::strerrorname_np(last_error_);
    const std::string line = "could not accept a connection: " + std::string(std::strerror(last_error_)) + " (" +
                             (name ? name : std::to_string(last_error_)) + "), " + std::to_string(untold_) +
                             (untold_ == 1 ? " time" : " times") + "; it accepts again after a short pause";
    // Count and time stay as they are when the report is not taken, so the next attempt covers
    // these failures too.
    if (!report_(line)) return;  // tried again later
    untold_ = 0;
    told_once_ = true;
    told_at_ = now;
}

int connect_tcp(const std::string& host, WORD port, HRESULT* result) {
    *result = RPC_E_SERVER_UNAVAILABLE_HR;
    addrinfo hints{};
    hints.ai_flags = AI_NUMERICSERV;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found) != 0 || !found) return -1;
    int fd = ::socket(found->ai_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    // The socket is non-blocking, so connect normally returns EINPROGRESS and the attempt goes on
    // in the background.
    bool connected = fd >= 0 && ::connect(fd, found->ai_addr, found->ai_addrlen) == 0;
    if (fd >= 0 && !connected && errno == EINPROGRESS) {
        // Not beyond the bound, whatever the network does.
        const auto deadline = Clock::now() + std::chrono::milliseconds(kFrameBound);
        int error = 0;
        socklen_t size = sizeof error;
        // Being writable says only that the attempt is over, since a refused one wakes poll too.
        // SO_ERROR tells how it ended.
        connected = wait_for(fd, POLLOUT, &deadline) && ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) == 0 &&
                    error == 0;
    }
    ::freeaddrinfo(found);
    if (!connected) {
        if (fd >= 0) ::close(fd);
        return -1;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    // The descriptor is handed out in blocking mode again; a Stream built on it makes it
    // non-blocking itself.
    no_delay(fd);
    *result = S_OK;
    return fd;
}

// One deadline covers header and payload together. S_OK means the kernel has taken the bytes, not
// that the peer has read them. After a failure part of the frame may be out, so the connection
// cannot carry another one.
HRESULT send_message(int fd, const std::vector<std::uint8_t>& message) {
    if (message.size() > wire::kMaxMessage) return RPC_E_CALL_FAILED_HR;
    std::uint8_t header[kHeader];
    write_header(header, message.size());
    const auto deadline = Clock::now() + std::chrono::milliseconds(kFrameBound);
    auto send_all = [&](const std::uint8_t* data, std::size_t size) {
        std::size_t done = 0;
        while (done < size) {
            if (!wait_for(fd, POLLOUT, &deadline)) return false;
            // MSG_NOSIGNAL turns a vanished peer into an error instead of a SIGPIPE that would end
            // the process. MSG_DONTWAIT keeps a large send on a blocking socket from outlasting
            // the deadline.
            const ssize_t sent = ::send(fd, data + done, size - done, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (sent < 0) {
                if (errno == EINTR || errno == EAGAIN) continue;
                return false;
            }
            done += static_cast<std::size_t>(sent);
        }
        return true;
    };
    return send_all(header, sizeof header) && send_all(message.data(), message.size()) ? S_OK
                                                                                      : RPC_E_CALL_FAILED_HR;
}

// Received::timeout means that no byte was taken, so the caller may try again on the same
// descriptor. Once a frame has begun, a time-out becomes Received::bad, because the position in
// the byte stream is lost.
Received receive_message(int fd, std::vector<std::uint8_t>& message, DWORD wait_ms, std::size_t max) {
    std::uint8_t header[kHeader];
    // The first byte may be long in coming; the rest of the frame may not.
    const auto first_deadline = Clock::now() + std::chrono::milliseconds(wait_ms);
    const Received first = read_exactly(fd, header, 1, wait_ms == INFINITE ? nullptr : &first_deadline);
    if (first != Received::message) return first;
    const auto deadline = Clock::now() + std::chrono::milliseconds(kFrameBound);
    const Received rest = read_exactly(fd, header + 1, sizeof header - 1, &deadline);
    if (rest != Received::message) return rest == Received::timeout ? Received::bad : rest;
    std::uint32_t fields[2] = {0, 0};
    for (int i = 0; i < 8; ++i) fields[i / 4] |= static_cast<std::uint32_t>(header[i]) << (8 * (i % 4));
    // The size is checked before the buffer is made, so the announced size cannot cause an
    // allocation above the limit.
    if (fields[0] != kMark || fields[1] > std::min<std::size_t>(max, wire::kMaxMessage)) return Received::bad;
    message.resize(fields[1]);
    const Received body = read_exactly(fd, message.data(), message.size(), &deadline);
    return body == Received::message ? body : Received::bad;
}

// Splits at the last colon, so "::1:5000" gives "::1". Text without a colon comes back whole.
std::string host_of(const std::string& peer) {
    const std::size_t colon = peer.rfind(':');
    return colon == std::string::npos ? peer : peer.substr(0, colon);
}

// ---- streams ----------------------------------------------------------------------

namespace {

// How much one fill takes at most, and how much room it makes at a time:
// a buffer grows with what arrives, never with what a header announces.
constexpr std::size_t kShare = 256 * 1024;
// Each read asks for a whole chunk, even when little of the share is left. A TLS fill may
// therefore take up to kShare - 1 + kChunk bytes, which still fits in kOwnRoom.
constexpr std::size_t kChunk = 64 * 1024;
// What a buffer holds without taking from the budget: what one fill needs.
constexpr std::size_t kOwnRoom = kShare + kChunk;

// The sum of held_ over all streams of the process; hold() adds to it and release() takes away.
std::atomic<std::size_t> g_held{0};

}  // namespace

std::size_t held_frame_bytes() { return g_held.load(); }

// The stream owns the descriptor from here on and closes it when destroyed. Plain transfers pass
// MSG_DONTWAIT themselves, so the flag matters for the TLS calls.
Stream::Stream(int fd) : fd_(fd) { ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) | O_NONBLOCK); }

// The handshake may have read ahead the first records.
Stream::Stream(int fd, Tls* tls) : Stream(fd) {
    // With more_ set, receive() fills before it waits. Otherwise it could wait on a silent socket
    // while the first message already lies in the session.
    tls_ = tls;
    more_ = true;
}

// Gives the budget back, or g_held would stay too high for the other streams. The session is freed
// while its descriptor is still open.
Stream::~Stream() {
    release();
    tls_free(tls_);
    close_socket(fd_);
}

// The descriptor stays open, so its number cannot be reused under a thread still reading or
// writing; that thread wakes and sees the end.
void Stream::shut_down() { rpc::shut_down(fd_); }

// before_wait runs at most once, just before the first wait, and with write_lock_ held, so it must
// not send on this stream. The deadline is set before the lock is taken, so time spent behind
// another sender counts against it. A failure can leave part of a frame sent, after which the
// stream is of no use for sending.
HRESULT Stream::send(const std::vector<std::uint8_t>& message, const std::function<void()>& before_wait) {
    if (message.size() > wire::kMaxMessage) return RPC_E_CALL_FAILED_HR;
    std::uint8_t header[kHeader];
    write_header(header, message.size());
    const auto deadline = Clock::now() + std::chrono::milliseconds(kFrameBound);
    std::lock_guard lock(write_lock_);
    bool waited = false;
    auto wait = [&](short events) {
        if (!waited && before_wait) before_wait();
        waited = true;
        return wait_for(fd_, events, &deadline);
    };
    if (tls_) {
        // Header and message are joined so that a short frame is offered to the session in one
        // write. The buffer is a member and is reused by the next send.
        outgoing_.assign(header, header + kHeader);
        outgoing_.insert(outgoing_.end(), message.begin(), message.end());
        std::size_t done = 0;
        while (done < outgoing_.size()) {
            std::size_t sent = 0;
            const Io io = tls_write(*tls_, outgoing_.data() + done, outgoing_.size() - done, &sent);
            done += sent;
            if (io == Io::ended) return RPC_E_CALL_FAILED_HR;
            // A TLS session may have to read before it can go on writing, so the result decides
            // which event to wait for.
            if (io != Io::done && !wait(io == Io::want_read ? POLLIN : POLLOUT))
                return RPC_E_CALL_FAILED_HR;
        }
        if (outgoing_.capacity() > kChunk) outgoing_ = {};  // no large buffer kept for ever
        return S_OK;
    }
    // Sends header and message without joining them in a copy. The const_cast is needed because
    // iovec has no const form; sendmsg only reads the data.
    iovec parts[2] = {{header, kHeader}, {const_cast<std::uint8_t*>(message.data()), message.size()}};
    std::size_t left = kHeader + message.size();
    while (left > 0) {
        msghdr out{};
        out.msg_iov = parts[0].iov_len ? parts : parts + 1;
        out.msg_iovlen = parts[0].iov_len ? 2 : 1;
        const ssize_t sent = ::sendmsg(fd_, &out, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent < 0) {
            if (errno == EINTR) continue;
            if (errno != EAGAIN || !wait(POLLOUT)) return RPC_E_CALL_FAILED_HR;
            continue;
        }
        left -= static_cast<std::size_t>(sent);
        std::size_t taken = static_cast<std::size_t>(sent);
        // Moves both parts past what was sent. With a 100-byte message and 20 bytes sent, the
        // header loses its 8 and the message 12, which leaves 88; the next round starts with the
        // second part.
        for (iovec& part : parts) {
            const std::size_t step = std::min(taken, part.iov_len);
            part.iov_base = static_cast<std::uint8_t*>(part.iov_base) + step;
            part.iov_len -= step;
            taken -= step;
        }
    }
    return S_OK;
}

// Rounds up to whole pages, so 5000 bytes become 8192 with 4096-byte pages, and never shrinks.
// mremap may move the mapping, so pointers into the buffer are void afterwards. On failure the old
// buffer and its content remain.
bool PageBuffer::grow(std::size_t size) {
    const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    size = (size + page - 1) / page * page;
    if (size <= size_) return true;
    void* const moved = data_ ? ::mremap(data_, size_, size, MREMAP_MAYMOVE)
                              : ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (moved == MAP_FAILED) return false;
    data_ = static_cast<std::uint8_t*>(moved);
    size_ = size;
    return true;
}

void PageBuffer::release() {
    if (data_) ::munmap(data_, size_);
    data_ = nullptr;
    size_ = 0;
}

// The buffer doubles as a large frame arrives, and takes from the shared
// budget what it holds beyond its own room: a connection that sends part
// of a large frame and stalls holds it only for kFrameBound, and all such
// connections together no more than kFrameBudget.
std::uint8_t* Stream::room(std::size_t size) {
    // An empty buffer starts again at the front, which saves moving anything.
    if (start_ == end_) start_ = end_ = 0;
    // Moving the unread bytes to the front comes before growing, so space of frames already taken
    // is reused first. Positions in the buffer held from before are then no longer right.
    if (in_.size() - end_ < size) {
        if (start_ > 0) {
            std::memmove(in_.data(), in_.data() + start_, end_ - start_);
            end_ -= start_;
            start_ = 0;
        }
        if (in_.size() - end_ < size) {
            // Doubling keeps the number of moves small, and the term with kMaxMessage limits it. A
            // full 128 KiB buffer asked for 64 KiB more grows to 256 KiB rather than 192, unless
            // end_ + kMaxMessage is lower. Null, for no budget or no memory, makes the fill end
            // the stream.
            const std::size_t capacity = std::max(end_ + size, std::min(2 * in_.size(), end_ + wire::kMaxMessage));
            if (!hold(capacity) || !in_.grow(capacity)) return nullptr;
        }
    }
    return in_.data() + end_;
}

// Charges only what exceeds kOwnRoom (320 KiB): a capacity of 512 KiB costs 192 KiB. What this
// stream already holds is subtracted, so growing step by step is not charged twice.
bool Stream::hold(std::size_t capacity) {
    const std::size_t wanted = capacity > kOwnRoom ? capacity - kOwnRoom : 0;
    if (wanted <= held_) return true;
    const std::size_t more = wanted - held_;
    std::size_t held = g_held.load();
    do {
        // The check is repeated with the fresh value whenever another stream changed g_held in
        // between. A separate check and addition would let two streams exceed the budget together.
        if (held + more > kFrameBudget) return false;
    } while (!g_held.compare_exchange_weak(held, held + more));
    held_ = wanted;
    return true;
}

// Gives back only the count, not the memory. Setting held_ to 0 makes a second call harmless.
void Stream::release() {
    g_held.fetch_sub(held_);
    held_ = 0;
}

// Bytes that arrive into an empty buffer begin a frame.
void Stream::arrived(std::size_t size) {
    // Later bytes of the same frame leave began_ alone, so a frame that trickles in keeps its true
    // age.
    if (size > 0 && start_ == end_) began_ = Clock::now();
    end_ += size;
}

// Also true while whole frames wait in the buffer, so it tells of a partial frame only after
// next() has returned Received::timeout.
bool Stream::unfinished(Clock::time_point* began) const {
    if (start_ == end_) return false;
    *began = began_;
    return true;
}

// Once false, it stays false and the socket is not read again. Frames that arrived before the end
// remain in the buffer and can still be taken with next().
bool Stream::fill() {
    if (ended_) return false;
    ended_ = !(tls_ ? fill_tls(kShare) : fill_plain(kShare));
    return !ended_;
}

// A share that runs out may leave data in the socket, which it does not
// announce again to a reader woken by its edges: more_ says so.
bool Stream::fill_plain(std::size_t share) {
    more_ = false;
    while (share > 0) {
        std::uint8_t* const into = room(kChunk);
        if (!into) return false;
        const ssize_t got = ::recv(fd_, into, kChunk, MSG_DONTWAIT);
        if (got == 0) return false;
        // Nothing to read just now is no end of the stream; other errors are.
        if (got < 0) return errno == EAGAIN || errno == EINTR;
        arrived(static_cast<std::size_t>(got));
        // Less than asked for: all there was. More that comes after makes
        // the socket readable again, so no read is spent to learn that.
        if (static_cast<std::size_t>(got) < kChunk) return true;
        // Only full chunks get here, so a share of 256 KiB allows four reads before other
        // connections get their turn.
        share -= std::min(share, static_cast<std::size_t>(got));
    }
    more_ = true;
    return true;
}

// The session reads ahead: one read of the socket takes what has come, and
// records are taken from it until none is left whole. A fill ends when the
// session holds nothing and the socket's last read took all there was; a
// share that runs out may leave whole records there, or data in the
// socket, which the socket no longer announces.
bool Stream::fill_tls(std::size_t share) {
    more_ = false;
    while (share > 0) {
        std::size_t got = 0;
        std::uint8_t* const into = room(kChunk);
        if (!into) return false;
        const Io io = tls_read(*tls_, into, kChunk, &got);
        // Counted before the result is looked at, so bytes delivered together with an end or a
        // wish to wait are not lost.
        arrived(got);
        share -= std::min(share, got);
        if (io == Io::ended) return false;
        if (io != Io::done || (!tls_pending(*tls_) && tls_drained(*tls_))) return true;
    }
    more_ = true;
    return true;
}

// While true, the caller must fill again instead of waiting for the socket, which may have nothing
// new to announce.
bool Stream::pending() const { return more_; }

// Never waits: Received::timeout means that the frame is not complete yet, and the bytes stay for
// a later call. A wrong mark or size is found as soon as the header is there, without waiting for
// the payload. Nothing is skipped then, so further calls with the same limit give Received::bad
// again.
Received Stream::next(std::vector<std::uint8_t>& message, std::size_t max) {
    const std::size_t have = end_ - start_;
    if (have < kHeader) return Received::timeout;
    std::uint32_t fields[2] = {0, 0};
    for (std::size_t i = 0; i < kHeader; ++i)
        fields[i / 4] |= static_cast<std::uint32_t>(in_.data()[start_ + i]) << (8 * (i % 4));
    if (fields[0] != kMark || fields[1] > std::min<std::size_t>(max, wire::kMaxMessage)) return Received::bad;
    // A frame announcing 100 bytes is taken only when 108 are in the buffer.
    if (have < kHeader + fields[1]) return Received::timeout;
    const std::uint8_t* const begin = in_.data() + start_ + kHeader;
    message.assign(begin, begin + fields[1]);
    start_ += kHeader + fields[1];
    // What follows came with this frame's end: the next frame begins now.
    if (start_ != end_) began_ = Clock::now();
    // A buffer that a large frame grew is not kept once it is empty.
    if (start_ == end_ && in_.size() > kOwnRoom) {
        // The memory goes first and the count after it, so g_held does not fall while the pages
        // are still in use.
        in_.release();
        release();
    }
    return Received::message;
}

// wait_ms bounds the whole call, not each wait. Unlike receive_message, a time-out in the middle
// of a frame loses nothing, because the part that came stays in the buffer.
Received Stream::receive(std::vector<std::uint8_t>& message, DWORD wait_ms, std::size_t max) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(wait_ms);
    for (;;) {
        const Received got = next(message, max);
        if (got != Received::timeout) return got;
        // Tested after next(), so frames that came just before the peer closed are still
        // delivered.
        if (ended_) return Received::closed;
        if (!pending() && !wait_for(fd_, POLLIN, wait_ms == INFINITE ? nullptr : &deadline)) return Received::timeout;
        // The result can be ignored: the next round first takes what has arrived and then sees
        // ended_.
        fill();
    }
}

// A negative descriptor stands for no socket and is passed over, here and in shut_down.
void close_socket(int fd) {
    if (fd >= 0) ::close(fd);
}

void shut_down(int fd) {
    // Ends both directions, which wakes a thread polling the socket; the descriptor must still be
    // closed.
    if (fd >= 0) ::shutdown(fd, SHUT_RDWR);
}

}  // namespace quor::com::rpc
