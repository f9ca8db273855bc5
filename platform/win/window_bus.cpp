/*
 * Carries window messages between processes as Unix datagrams, with one socket file per process in
 * the run folder. Bus::current hands out the process's one bus and starts it, or replaces it when
 * the run folder changes or its socket file vanishes. Outgoing messages are encoded into a fixed
 * header plus body, with large bodies going in a passed memory file; a reader thread receives,
 * checks and decodes incoming ones and runs the handler. Threads share the bus by shared_ptr, so
 * its descriptors close only after the last sender and the reader let go. The socket file is
 * removed on retirement and at process exit.
 */
#include "platform/win/window_bus.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <random>

#include "platform/win/debug_output.h"
#include "platform/win/machine_root.h"
#include "platform/win/thread.h"

namespace quor::win::bus {
namespace {

constexpr std::uint32_t kMagic = 0x314D5751;  // "QWM1"
// The sum of the fields encode writes: 4 + 1 + 1 + 2 + 8 + 8 + 4 + 8 + 8 + 8 + 4 = 56. It must
// change together with encode and decode, since decode reads that many bytes after a single size
// check.
constexpr std::size_t kHeaderSize = 56;
// Bodies up to this size travel in the datagram itself, well inside the
// kernel's default socket buffer.
constexpr std::size_t kInlineLimit = 48 * 1024;
// How long sendmsg may block while a receiver's queue is full; after that the send counts as
// failed.
constexpr int kSendTimeoutMs = 2000;
// Control-buffer room for received descriptors. A valid message brings at most one; accept drops a
// message with more, and receive closes them.
constexpr int kMostPassedFiles = 8;

// kKnownFlags is the sum of the others (1 + 2 + 4 + 8 = 15). A new flag must be added to it too,
// or decode refuses the datagrams that carry it.
enum Flag : BYTE { kQuery = 1, kDelivered = 2, kDenied = 4, kBodyInFile = 8, kKnownFlags = 15 };

// Appends the low `bytes` bytes of the value, lowest first, whatever the host's byte order: kMagic
// in 4 bytes becomes 51 57 4D 31.
void put(std::vector<BYTE>& out, std::uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<BYTE>(value >> (8 * i)));
}

// Reads back what put wrote, advancing through the bytes field by field. It does no bounds
// checking, so the caller must first make sure that all the fields it will read are there.
class FieldReader {
public:
    explicit FieldReader(std::span<const BYTE> bytes) : bytes_(bytes) {}
    std::uint64_t get(int bytes) {
        std::uint64_t value = 0;
        for (int i = 0; i < bytes; ++i) value |= static_cast<std::uint64_t>(bytes_[pos_ + i]) << (8 * i);
        pos_ += bytes;
        return value;
    }

private:
    std::span<const BYTE> bytes_;
    std::size_t pos_ = 0;
};

// Gives names such as bus-1234-0a1b2c3d.sock. The random part lets a process start a new bus under
// a new name, so a path that once refused a connection can be deleted without hitting a later
// socket.
std::string socket_name(DWORD pid) {
    std::random_device random;
    char nonce[9];
    std::snprintf(nonce, sizeof nonce, "%08x", static_cast<unsigned>(random()));
    return "bus-" + std::to_string(pid) + "-" + nonce + ".sock";
}

// The process id in a bus socket's file name, or 0 when it is not one.
DWORD pid_of(const std::string& name) {
    if (!name.starts_with("bus-") || !name.ends_with(".sock")) return 0;
    std::size_t end = name.find('-', 4);
    // The number must have 1 to 10 digits: they start at index 4, so the second dash stands at 5
    // to 14. In bus-1234-0a1b2c3d.sock it stands at 8, and indexes 4 to 7 give 1234.
    if (end == std::string::npos || end == 4 || end > 14) return 0;
    DWORD pid = 0;
    for (std::size_t i = 4; i < end; ++i) {
        if (name[i] < '0' || name[i] > '9') return 0;
        pid = pid * 10 + static_cast<DWORD>(name[i] - '0');
    }
    return pid;
}

bool make_address(const std::string& path, sockaddr_un& address, socklen_t& length) {
    address = {};
    address.sun_family = AF_UNIX;
    // The path must leave room for its terminating zero, so with Linux's 108-byte sun_path it may
    // have at most 107 bytes. An empty path is refused because a leading zero byte would mean an
    // abstract address.
    if (path.empty() || path.size() >= sizeof address.sun_path) return false;
    std::memcpy(address.sun_path, path.data(), path.size());
    length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + path.size() + 1);
    return true;
}

// A sealed memory file holding `body`, or -1.
int body_file(const std::vector<BYTE>& body) {
    int fd = ::memfd_create("quor-window-bus", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (fd < 0) return -1;
    std::size_t written = 0;
    while (written < body.size()) {
        // write may take only part of the data, so the loop goes on from where it stopped. A body
        // that cannot be written whole is given up, and the descriptor closed.
        ssize_t n = ::write(fd, body.data() + written, body.size() - written);
        if (n <= 0) {
            ::close(fd);
            return -1;
        }
        written += static_cast<std::size_t>(n);
    }
    ::fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL);
    return fd;
}

// The body in a passed file, bounded; none when it cannot be read whole.
std::optional<std::vector<BYTE>> read_body_file(int fd) {
    struct stat info {};
    // The size is checked before the vector is allocated, so a sender cannot make this process
    // reserve more than kBodyLimit. Only regular files pass, which memory files are; a pipe could
    // block the reader thread.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size < 0 ||
        static_cast<std::size_t>(info.st_size) > kBodyLimit)
        return std::nullopt;
    std::vector<BYTE> body(static_cast<std::size_t>(info.st_size));
    std::size_t done = 0;
    while (done < body.size()) {
        // The passed descriptor shares its file offset with the sender's, which stands at the end
        // after body_file's writes. Reading at explicit positions makes that offset irrelevant; a
        // plain read would find nothing.
        ssize_t n = ::pread(fd, body.data() + done, body.size() - done, static_cast<off_t>(done));
        if (n <= 0) return std::nullopt;
        done += static_cast<std::size_t>(n);
    }
    return body;
}

// gone means that no process listens at the path any longer; failed covers the rest, such as a
// full queue or a path that is too long. Callers count only sent as success.
enum class SendResult { sent, gone, failed };

// A bus over one datagram socket, used both to send and to receive. Sending happens on the
// callers' threads; receiving happens on one reader thread, which holds its own reference to the
// bus until retire stops it.
class SocketBus : public Bus {
public:
    static std::shared_ptr<SocketBus> start(const std::filesystem::path& folder, Handler handler) {
        int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        if (fd < 0) return nullptr;
        int on = 1;
        ::setsockopt(fd, SOL_SOCKET, SO_PASSCRED, &on, sizeof on);
        // 2000 ms splits into 2 seconds and 0 microseconds.
        timeval timeout{kSendTimeoutMs / 1000, (kSendTimeoutMs % 1000) * 1000};
        ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
        std::filesystem::path path = folder / socket_name(static_cast<DWORD>(::getpid()));
        sockaddr_un address;
        socklen_t length = 0;
        if (!make_address(path.string(), address, length) ||
            ::bind(fd, reinterpret_cast<sockaddr*>(&address), length) != 0) {
            trace("window bus: cannot bind " + path.string() + ": " + std::strerror(errno));
            ::close(fd);
            return nullptr;
        }
        ::chmod(path.c_str(), 0600);
        // The event descriptor wakes the reader out of its unbounded poll when the bus retires.
        int stop = ::eventfd(0, EFD_CLOEXEC);
        auto bus = std::shared_ptr<SocketBus>(new SocketBus(folder, path, fd, stop, std::move(handler)));
        // The lambda's copy of the pointer keeps the bus, and so both descriptors, alive for as
        // long as read runs.
        HANDLE reader = start_thread("window bus", [bus] {
            bus->read();
            return DWORD{0};
        });
        if (reader == nullptr) return nullptr;
        // Only the handle is given up; the thread runs on.
        CloseHandle(reader);
        return bus;
    }

    // Everyone who sends holds the bus, so nobody is sending through it now.
    ~SocketBus() override {
        ::close(fd_);
        ::close(stop_);
    }

    // Stops reading and leaves the bus; the socket closes once the last
    // sender lets go of it.
    void retire() {
        // Nothing reads the event counter back, so it stays nonzero and the reader sees the stop
        // however late it polls.
        std::uint64_t one = 1;
        [[maybe_unused]] ssize_t written = ::write(stop_, &one, sizeof one);
        ::unlink(path_.c_str());
    }

    const std::filesystem::path& folder() const { return folder_; }
    const std::filesystem::path& path() const { return path_; }
    // False once the socket file has been deleted from outside. Other processes find this one by
    // its file, so current then starts a new bus.
    bool still_there() const {
        struct stat info {};
        return ::stat(path_.c_str(), &info) == 0 && S_ISSOCK(info.st_mode);
    }

    bool send_to_process(DWORD pid, const Datagram& datagram) override {
        // Several files can carry the same process id, for example one left by a dead process
        // whose id was reused. A failed send therefore moves on to the next file instead of ending
        // the search.
        for (const auto& path : sockets()) {
            if (pid_of(path.filename().string()) == pid && send(path.string(), datagram) == SendResult::sent)
                return true;
        }
        return false;
    }

    std::vector<std::string> others() const override {
        std::vector<std::string> paths;
        for (const auto& path : sockets()) paths.push_back(path.string());
        return paths;
    }

    bool send_to_address(const std::string& address, const Datagram& datagram) override {
        return send(address, datagram) == SendResult::sent;
    }

    std::filesystem::path address() const override { return path_; }

private:
    SocketBus(std::filesystem::path folder, std::filesystem::path path, int fd, int stop, Handler handler)
        : folder_(std::move(folder)), path_(std::move(path)), fd_(fd), stop_(stop), handler_(std::move(handler)) {}

    // The other bus sockets in the run folder.
    std::vector<std::filesystem::path> sockets() const {
        // The paths are gathered before anything is sent, so a send may delete a stale socket
        // without disturbing the directory walk. A folder that cannot be opened gives an empty
        // list.
        std::vector<std::filesystem::path> found;
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(folder_, error)) {
            if (pid_of(entry.path().filename().string()) != 0 && entry.path() != path_) found.push_back(entry.path());
        }
        return found;
    }

    SendResult send(const std::string& path, const Datagram& datagram) {
        sockaddr_un address;
        socklen_t length = 0;
        if (!make_address(path, address, length)) return SendResult::failed;
        Encoded encoded = encode(datagram);
        // The file is made only when encode left the body out of the datagram; decode refuses one
        // without the other.
        int file = encoded.body_in_file ? body_file(datagram.body) : -1;
        if (encoded.body_in_file && file < 0) return SendResult::failed;
        iovec part{encoded.bytes.data(), encoded.bytes.size()};
        msghdr message{};
        message.msg_name = &address;
        message.msg_namelen = length;
        message.msg_iov = &part;
        message.msg_iovlen = 1;
        // CMSG_FIRSTHDR treats this buffer as a cmsghdr, hence the alignment. It holds exactly one
        // descriptor.
        alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
        if (file >= 0) {
            message.msg_control = control;
            message.msg_controllen = sizeof control;
            cmsghdr* header = CMSG_FIRSTHDR(&message);
            header->cmsg_level = SOL_SOCKET;
            header->cmsg_type = SCM_RIGHTS;
            header->cmsg_len = CMSG_LEN(sizeof(int));
            std::memcpy(CMSG_DATA(header), &file, sizeof file);
        }
        ssize_t sent = ::sendmsg(fd_, &message, MSG_NOSIGNAL);
        // Saved at once, because close may overwrite errno.
        int error = errno;
        // Once sent, the queued message holds its own reference to the file, so this copy can be
        // closed whether the send worked or not.
        if (file >= 0) ::close(file);
        if (sent >= 0) return SendResult::sent;
        if (error == ECONNREFUSED) {
            // No process holds this socket any more; its name is never reused.
            ::unlink(path.c_str());
            return SendResult::gone;
        }
        if (error == ENOENT) return SendResult::gone;
        trace("window bus: cannot send to " + path + ": " + std::strerror(error));
        return SendResult::failed;
    }

    void read() {
        // The largest datagram encode makes is 56 + 49152 = 49208 bytes, and the buffer has one
        // byte more. Anything longer is cut and flagged MSG_TRUNC, which accept drops.
        std::vector<BYTE> buffer(kHeaderSize + kInlineLimit + 1);
        for (;;) {
            pollfd waits[2] = {{fd_, POLLIN, 0}, {stop_, POLLIN, 0}};
            if (::poll(waits, 2, -1) < 0) {
                if (errno == EINTR) continue;
                return;
            }
            // Tested before the socket, so a retired bus leaves its queued datagrams unread.
            if (waits[1].revents != 0) return;
            if (waits[0].revents != 0) receive(buffer);
        }
    }

    void receive(std::vector<BYTE>& buffer) {
        sockaddr_un from{};
        iovec part{buffer.data(), buffer.size()};
        alignas(cmsghdr) char control[CMSG_SPACE(sizeof(ucred)) + CMSG_SPACE(sizeof(int) * kMostPassedFiles)];
        msghdr message{};
        message.msg_name = &from;
        message.msg_namelen = sizeof from;
        message.msg_iov = &part;
        message.msg_iovlen = 1;
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        // Does not wait: if poll reported the socket but nothing can be read, control returns to
        // the loop, where a stop is still noticed. Received descriptors are close-on-exec, so
        // child programs do not inherit them.
        ssize_t received = ::recvmsg(fd_, &message, MSG_DONTWAIT | MSG_CMSG_CLOEXEC);
        if (received < 0) return;

        std::optional<ucred> credentials;
        std::vector<int> files;
        for (cmsghdr* header = CMSG_FIRSTHDR(&message); header != nullptr; header = CMSG_NXTHDR(&message, header)) {
            if (header->cmsg_level != SOL_SOCKET) continue;
            if (header->cmsg_type == SCM_CREDENTIALS && header->cmsg_len >= CMSG_LEN(sizeof(ucred))) {
                ucred value;
                std::memcpy(&value, CMSG_DATA(header), sizeof value);
                credentials = value;
            } else if (header->cmsg_type == SCM_RIGHTS) {
                // The header's length is taken off first: two descriptors give 8 bytes of data, 8
                // / 4 = 2.
                std::size_t count = (header->cmsg_len - CMSG_LEN(0)) / sizeof(int);
                for (std::size_t i = 0; i < count; ++i) {
                    int fd;
                    std::memcpy(&fd, CMSG_DATA(header) + i * sizeof(int), sizeof fd);
                    files.push_back(fd);
                }
            }
        }
        accept(std::span<const BYTE>(buffer.data(), static_cast<std::size_t>(received)), message, credentials, files,
               from);
        // Received descriptors belong to this process from recvmsg on. They are closed here so
        // that each early return in accept, as well as the normal path, releases them.
        for (int fd : files) ::close(fd);
    }

    // Checks a datagram in order of cost: who sent it, whether it arrived whole, then its
    // contents. Whatever fails is traced and dropped, and the sender gets no answer from here.
    void accept(std::span<const BYTE> bytes, const msghdr& message, const std::optional<ucred>& credentials,
                const std::vector<int>& files, const sockaddr_un& from) {
        if (!credentials) return drop("without credentials");
        // The kernel supplies these credentials because start set SO_PASSCRED; the sender's user
        // is not read from the datagram.
        if (credentials->uid != ::geteuid())
            return drop("from user " + std::to_string(credentials->uid) + " (pid " + std::to_string(credentials->pid) +
                        ")");
        if ((message.msg_flags & (MSG_TRUNC | MSG_CTRUNC)) != 0 || files.size() > 1) return drop("too large");
        std::optional<std::vector<BYTE>> file_body;
        if (files.size() == 1) {
            file_body = read_body_file(files[0]);
            if (!file_body) return drop("with an unreadable body");
        }
        auto datagram = decode(bytes, file_body ? &*file_body : nullptr);
        if (!datagram) return drop("malformed");
        // The process id also comes from the credentials. The address stays empty when the sending
        // socket has no path, so the handler must allow for a sender it cannot answer by address.
        Sender sender{static_cast<DWORD>(credentials->pid), {}};
        if (message.msg_namelen > offsetof(sockaddr_un, sun_path) && from.sun_path[0] != '\0')
            sender.address.assign(from.sun_path, strnlen(from.sun_path, sizeof from.sun_path));
        // Runs on the reader thread, so no further datagram is received until the handler returns.
        handler_(std::move(*datagram), sender);
    }

    static void drop(const std::string& why) { trace("window bus: dropped a message " + why); }

    const std::filesystem::path folder_;
    const std::filesystem::path path_;
    const int fd_;
    const int stop_;
    const Handler handler_;
};

}  // namespace

// Writes the header fields in the exact order and widths that decode reads. The body length is
// written even when the body goes by file, so that the receiver can compare the two.
Encoded encode(const Datagram& datagram) {
    Encoded encoded;
    encoded.body_in_file = datagram.body.size() > kInlineLimit;
    auto& out = encoded.bytes;
    out.reserve(kHeaderSize + (encoded.body_in_file ? 0 : datagram.body.size()));
    BYTE flags = (datagram.query ? kQuery : 0) | (datagram.delivered ? kDelivered : 0) |
                 (datagram.denied ? kDenied : 0) | (encoded.body_in_file ? kBodyInFile : 0);
    put(out, kMagic, 4);
    put(out, static_cast<BYTE>(datagram.kind), 1);
    put(out, flags, 1);
    // Two spare bytes, which decode requires to be zero.
    put(out, 0, 2);
    put(out, datagram.call_id, 8);
    put(out, datagram.window, 8);
    put(out, datagram.message, 4);
    put(out, datagram.wparam, 8);
    put(out, static_cast<std::uint64_t>(datagram.lparam), 8);
    put(out, static_cast<std::uint64_t>(datagram.result), 8);
    put(out, datagram.body.size(), 4);
    if (!encoded.body_in_file) out.insert(out.end(), datagram.body.begin(), datagram.body.end());
    return encoded;
}

// Turns a datagram back into its fields, or gives none if anything is inconsistent. The size check
// comes first because FieldReader relies on it.
std::optional<Datagram> decode(std::span<const BYTE> bytes, const std::vector<BYTE>* file_body) {
    if (bytes.size() < kHeaderSize) return std::nullopt;
    FieldReader in(bytes);
    if (in.get(4) != kMagic) return std::nullopt;
    Datagram datagram;
    const auto kind = in.get(1);
    // Checked while still a number, so a value outside post to reply is never cast to Kind.
    if (kind < static_cast<BYTE>(Kind::post) || kind > static_cast<BYTE>(Kind::reply)) return std::nullopt;
    datagram.kind = static_cast<Kind>(kind);
    const auto flags = in.get(1);
    // Unknown flag bits are refused rather than ignored: 0x10 & ~15 is nonzero.
    if ((flags & ~kKnownFlags) != 0 || in.get(2) != 0) return std::nullopt;
    datagram.query = (flags & kQuery) != 0;
    datagram.delivered = (flags & kDelivered) != 0;
    datagram.denied = (flags & kDenied) != 0;
    datagram.call_id = in.get(8);
    datagram.window = in.get(8);
    datagram.message = static_cast<std::uint32_t>(in.get(4));
    datagram.wparam = in.get(8);
    datagram.lparam = static_cast<std::int64_t>(in.get(8));
    datagram.result = static_cast<std::int64_t>(in.get(8));
    const std::size_t length = in.get(4);
    if (length > kBodyLimit) return std::nullopt;
    if ((flags & kBodyInFile) != 0) {
        // With the body in a file, the datagram must be the bare header and the file must have
        // exactly the announced length.
        if (file_body == nullptr || file_body->size() != length || bytes.size() != kHeaderSize) return std::nullopt;
        datagram.body = *file_body;
    } else {
        // An inline body must fill the datagram exactly: with length 4, 60 bytes are accepted and
        // 61 refused.
        if (file_body != nullptr || bytes.size() != kHeaderSize + length) return std::nullopt;
        datagram.body.assign(bytes.begin() + kHeaderSize, bytes.end());
    }
    return datagram;
}

namespace {

// The socket of this process's bus, removed when the process exits (by exit
// or quick_exit): the bus itself outlives the static destructors (its reader
// may still run), so its file is not left to the next process's clean-up of
// stale sockets.
// A forked child that exits leaves its parent's socket alone.
std::mutex g_socket_lock;
// Allocated and never freed, so that the string still exists when the exit handler runs, whatever
// the order of static destruction.
std::string* g_socket_path = new std::string;
pid_t g_socket_owner = 0;

void remove_socket_at_exit() {
    std::lock_guard guard(g_socket_lock);
    if (!g_socket_path->empty() && g_socket_owner == ::getpid()) ::unlink(g_socket_path->c_str());
}

// Called for each newly started bus, but the static registers the exit handlers only once; they
// remove whichever path was stored last. An empty path leaves them nothing to remove.
void remember_socket(const std::filesystem::path& path) {
    static const bool registered =
        std::atexit(remove_socket_at_exit) == 0 && std::at_quick_exit(remove_socket_at_exit) == 0;
    (void)registered;
    std::lock_guard guard(g_socket_lock);
    *g_socket_path = path.string();
    g_socket_owner = ::getpid();
}

}  // namespace

// The handler is used only when a bus is started here; an existing bus keeps the one it was given.
// Returns null when no bus can be started, and the next call tries again.
std::shared_ptr<Bus> Bus::current(const Handler& handler) {
    static std::mutex lock;
    // Never destroyed, so the bus stays usable during static destruction.
    static auto* bus = new std::shared_ptr<SocketBus>;
    std::lock_guard guard(lock);
    std::filesystem::path folder = run_folder();
    if (*bus != nullptr && (*bus)->folder() == folder && (*bus)->still_there()) return *bus;
    // The old bus stops reading and loses its file before the new one starts, but callers that
    // still hold it can finish their sends.
    if (*bus != nullptr) (*bus)->retire();
    *bus = SocketBus::start(folder, handler);
    remember_socket(*bus ? (*bus)->path() : std::filesystem::path());
    return *bus;
}

}  // namespace quor::win::bus
