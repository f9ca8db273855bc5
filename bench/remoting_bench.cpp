// A property get across processes (the probe of the test local server,
// started through activation) beside the same get on a probe in this
// process, and the same get over a remote-access link (TLS on loopback
// TCP). Each is measured beside a bare ping-pong of frames of the same
// sizes with a peer that only answers, the least such a call could cost:
// over a Unix stream socket for calls across processes, with the system
// calls a call makes (the caller sends a frame in one sendmsg, polls and
// reads; the serving process waits in epoll, reads and answers the same
// way); for the link over plain loopback TCP and over TLS 1.3 on loopback
// with the link's PSK. The figures are calls per second and how many
// times a bare round trip a call takes.
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <stdlib.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench/fresh_root.h"
#include "platform/com/activation.h"
#include "platform/com/class_factory.h"
#include "platform/com/guid_text.h"
#include "platform/com/registry_text.h"
#include "platform/com/remote_access.h"
#include "platform/com/rpc_channel.h"
#include "platform/com/tls_link.h"
#include "platform/com/tests/local_server/probe_object.h"
#include "platform/win/registry.h"

// After the headers whose names it would take over (LOCK_WRITE).
#include <fcntl.h>

namespace {

using namespace quor::com;
using namespace quor::probe;

// A machine root of the benchmark's own, with the probe class registered.
class Setting {
public:
    Setting() {
        reg::write_text(HKEY_CLASSES_ROOT, "CLSID\\" + to_string(kProbeClass) + "\\LocalServer32", "",
                        QUOR_PROBE_SERVER);
        CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    }
    ~Setting() {
        CoUninitialize();
    }

private:
    quor::bench::FreshRoot root_;
};

CComPtr<IProbe> remote_probe() {
    CComPtr<IProbe> probe;
    CoCreateInstance(kProbeClass, nullptr, CLSCTX_LOCAL_SERVER, IProbe::iid, reinterpret_cast<void**>(&probe));
    return probe;
}

CComPtr<IProbe> local_probe() {
    CComPtr<IProbe> probe;
    Probe::CreateInstance(probe);
    return probe;
}

// A client reaches the object through its vtable only.
__attribute__((noinline, optimize("no-devirtualize-speculatively", "no-devirtualize"))) void get(IProbe* probe) {
    LONG value = 0;
    probe->get_Number(&value);
    benchmark::DoNotOptimize(value);
}

// The frames of a property get: the request (kind, call id, object, op,
// interface, slot) and the answer (kind, call id, HRESULT, served, the
// VARIANT), each after the 8 bytes of its frame's header.
constexpr std::size_t kRequestBytes = 8 + 14 + 16 + 2;
constexpr std::size_t kAnswerBytes = 8 + 10 + 6;

// A bare end: the socket itself, read and written whole.
struct PlainEnd {
    int fd = -1;
    bool read(std::uint8_t* data, std::size_t size) const {
        for (std::size_t done = 0; done < size;) {
            const ssize_t got = ::recv(fd, data + done, size - done, 0);
            if (got <= 0) return false;
            done += static_cast<std::size_t>(got);
        }
        return true;
    }
    bool write(const std::uint8_t* data, std::size_t size) const {
        return ::send(fd, data, size, MSG_NOSIGNAL) == static_cast<ssize_t>(size);
    }
};

// A bare end that uses the socket as a call's ends use it, system call for
// system call: a frame goes out as its 8-byte header and its body in one
// sendmsg; an end waits (the caller in poll, the serving end in epoll,
// edge-triggered, `epoll` not -1) and then reads what has come in one
// receive of up to 64 KiB, without blocking: a receive that takes less
// than it asked for has emptied the socket, so the next frame is waited
// for, not tried for. The same system calls and thread hops as a call
// across processes, so that only the remoting's own work sets the get apart.
struct WaitingEnd {
    static constexpr std::size_t kChunk = 64 * 1024;
    int fd = -1;
    int epoll = -1;
    bool wait() const {
        epoll_event event{};
        pollfd entry{fd, POLLIN, 0};
        return epoll >= 0 ? ::epoll_wait(epoll, &event, 1, -1) == 1 : ::poll(&entry, 1, -1) == 1;
    }
    bool read(std::uint8_t* data, std::size_t size) const {
        static thread_local std::vector<std::uint8_t> in(kChunk);
        for (std::size_t done = 0; done < size;) {
            if (!wait()) return false;
            const ssize_t got = ::recv(fd, in.data(), kChunk, MSG_DONTWAIT);
            if (got == 0 || (got < 0 && errno != EAGAIN)) return false;
            if (got < 0) continue;
            const std::size_t taken = std::min(size - done, static_cast<std::size_t>(got));
            std::memcpy(data + done, in.data(), taken);
            done += taken;
        }
        return true;
    }
    bool write(const std::uint8_t* data, std::size_t size) const {
        iovec parts[2] = {{const_cast<std::uint8_t*>(data), 8}, {const_cast<std::uint8_t*>(data) + 8, size - 8}};
        msghdr out{};
        out.msg_iov = parts;
        out.msg_iovlen = 2;
        return ::sendmsg(fd, &out, MSG_NOSIGNAL | MSG_DONTWAIT) == static_cast<ssize_t>(size);
    }
};

// A bare end under TLS: a frame is one SSL_write, read through OpenSSL's
// read-ahead on a blocking socket (a record each SSL_read).
struct TlsEnd {
    rpc::Tls* tls = nullptr;
    bool read(std::uint8_t* data, std::size_t size) const {
        for (std::size_t done = 0; done < size;) {
            std::size_t got = 0;
            if (rpc::tls_read(*tls, data + done, size - done, &got) != rpc::Io::done) return false;
            done += got;
        }
        return true;
    }
    bool write(const std::uint8_t* data, std::size_t size) const {
        std::size_t sent = 0;
        return rpc::tls_write(*tls, data, size, &sent) == rpc::Io::done && sent == size;
    }
};

// Answers each request-sized frame with an answer-sized one until the other end closes.
template <class End>
void answer_all(const End& end) {
    std::array<std::uint8_t, kRequestBytes> request{};
    const std::array<std::uint8_t, kAnswerBytes> answer{};
    while (end.read(request.data(), request.size()) && end.write(answer.data(), answer.size())) {
    }
}

// The bare round trip: one write of a request, one read of the answer.
template <class End>
__attribute__((noinline)) void round_trip(const End& end) {
    std::array<std::uint8_t, kRequestBytes> request{};
    std::array<std::uint8_t, kAnswerBytes> answer{};
    end.write(request.data(), request.size());
    end.read(answer.data(), answer.size());
    benchmark::DoNotOptimize(answer);
}

// A bare peer across processes: a child process over a Unix stream socket.
class ProcessEcho {
public:
    ProcessEcho() {
        int ends[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) return;
        child_ = ::fork();
        if (child_ == 0) {
            ::close(ends[0]);
            WaitingEnd end{ends[1], ::epoll_create1(EPOLL_CLOEXEC)};
            epoll_event event{};
            event.events = EPOLLIN | EPOLLRDHUP | EPOLLET;
            ::epoll_ctl(end.epoll, EPOLL_CTL_ADD, end.fd, &event);
            answer_all(end);
            ::_exit(0);
        }
        ::close(ends[1]);
        fd_ = ends[0];
    }
    ~ProcessEcho() {
        ::close(fd_);
        if (child_ > 0) ::waitpid(child_, nullptr, 0);
    }
    int fd() const { return child_ > 0 ? fd_ : -1; }

private:
    int fd_ = -1;
    pid_t child_ = -1;
};

// A loopback TCP listener on a port of its own; its port.
int listen_loopback(WORD* port) {
    HRESULT result = S_OK;
    const int listener = rpc::listen_tcp("127.0.0.1", 0, &result);
    sockaddr_in bound{};
    socklen_t size = sizeof bound;
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&bound), &size);
    *port = ntohs(bound.sin_port);
    return listener;
}

// A bare peer over loopback TCP: a thread of this process, as the link's server is.
class TcpEcho {
public:
    TcpEcho() {
        WORD port = 0;
        const int listener = listen_loopback(&port);
        peer_ = std::thread([listener] {
            std::string ignored;
            const int fd = rpc::accept_tcp(listener, &ignored);
            ::close(listener);
            answer_all(PlainEnd{fd});
            ::close(fd);
        });
        HRESULT result = S_OK;
        fd_ = rpc::connect_tcp("127.0.0.1", port, &result);
    }
    ~TcpEcho() {
        ::close(fd_);
        peer_.join();
    }
    int fd() const { return fd_; }

private:
    int fd_ = -1;
    std::thread peer_;
};

// The same over TLS 1.3 with the link's own handshake (the same PSK, suites
// and read-ahead); after it both sockets block, as a bare ping-pong would.
class TlsEcho {
public:
    explicit TlsEcho(const std::string& secret) {
        WORD port = 0;
        const int listener = listen_loopback(&port);
        if (!server_.init(secret)) {
            ::close(listener);
            return;
        }
        peer_ = std::thread([this, listener] {
            std::string ignored;
            const int fd = rpc::accept_tcp(listener, &ignored);
            ::close(listener);
            std::unique_ptr<rpc::Stream> stream = server_.accept(fd, rpc::kFrameBound, &ignored);
            if (!stream) {
                ::close(fd);
                return;
            }
            blocking(stream->fd());
            answer_all(TlsEnd{stream->tls()});
        });
        HRESULT result = S_OK;
        const int fd = rpc::connect_tcp("127.0.0.1", port, &result);
        client_ = fd < 0 ? nullptr : rpc::tls_connect(fd, secret, rpc::kFrameBound, &result);
        if (client_) blocking(client_->fd());
        else if (fd >= 0) ::close(fd);
    }
    ~TlsEcho() {
        client_.reset();
        if (peer_.joinable()) peer_.join();
    }
    rpc::Tls* tls() const { return client_ ? client_->tls() : nullptr; }

private:
    static void blocking(int fd) { ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK); }

    rpc::TlsServer server_;
    std::thread peer_;
    std::unique_ptr<rpc::Stream> client_;
};

// Runs the measured sides in alternating batches, so that their ratios
// compare like with like; the seconds each side took.
std::vector<double> alternate(benchmark::State& state, const std::vector<std::function<void()>>& sides) {
    using Clock = std::chrono::steady_clock;
    constexpr int kBatch = 100;
    std::vector<Clock::duration> times(sides.size());
    for (auto _ : state) {
        for (std::size_t side = 0; side < sides.size(); ++side) {
            const auto start = Clock::now();
            for (int i = 0; i < kBatch; ++i) sides[side]();
            times[side] += Clock::now() - start;
        }
    }
    std::vector<double> seconds;
    for (const auto& time : times) seconds.push_back(std::chrono::duration<double>(time).count());
    return seconds;
}

double calls_of(const benchmark::State& state) { return static_cast<double>(state.iterations()) * 100; }

// remote_over_local is how many calls in the process one call across
// processes costs; remote_over_bare how many bare round trips.
void BM_RemoteOverLocal(benchmark::State& state) {
    Setting setting;
    CComPtr<IProbe> remote = remote_probe();
    CComPtr<IProbe> local = local_probe();
    ProcessEcho bare;
    if (!remote || !local || bare.fd() < 0) {
        state.SkipWithError("no probe");
        return;
    }
    const int fd = bare.fd();
    const std::vector<double> s =
        alternate(state, {[&] { get(local); }, [&] { get(remote); }, [fd] { round_trip(WaitingEnd{fd}); }});
    const double calls = calls_of(state);
    state.counters["local_calls_per_s"] = calls / s[0];
    state.counters["remote_calls_per_s"] = calls / s[1];
    state.counters["bare_unix_round_trips_per_s"] = calls / s[2];
    state.counters["remote_over_local"] = s[1] / s[0];
    state.counters["remote_over_bare"] = s[1] / s[2];
}
BENCHMARK(BM_RemoteOverLocal)->Unit(benchmark::kMillisecond);

// This process serves remote access for the probe class and is its remote
// client too, so each call crosses loopback TCP twice (there and back),
// under TLS. Two bare baselines run beside it: link_over_bare_tcp is how
// many ping-pongs of the same frames over plain loopback TCP one call
// costs (what the link adds, TLS included); link_over_bare_tls how many
// over a TLS 1.3 connection on loopback with the same PSK, made by the
// link's own handshake (what the remoting adds over the same kind of socket).
void BM_NetworkLink(benchmark::State& state) {
    Setting setting;
    constexpr GUID kAppId = "{5A1C3E77-2B4D-4F6A-8C9E-0D1F2A3B4C5D}"_guid;
    reg::write_text(HKEY_CLASSES_ROOT, "CLSID\\" + to_string(kProbeClass), "AppID", to_string(kAppId));
    reg::write_text(HKEY_CLASSES_ROOT, "AppID\\" + to_string(kAppId), "DllSurrogate", "");
    CComPtr<IClassFactory> factory(new ClassFactory<Probe>);
    DWORD cookie = 0;
    CoRegisterClassObject(kProbeClass, factory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie);
    RemoteAccessSettings settings;
    settings.port = 0;
    const std::string secret = "a secret for the benchmark only";
    const std::filesystem::path file = std::filesystem::path(std::getenv("QUOR_ROOT")) / "C/Quor/Remote/RemoteAccess.key";
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file) << secret;
    std::filesystem::permissions(file, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    RemoteAccessServer server;
    if (FAILED(server.Start(settings))) {
        state.SkipWithError("remote access did not start");
        return;
    }
    CComPtr<IProbe> probe;
    create_remote_instance("127.0.0.1:" + std::to_string(server.Port()), secret, kProbeClass, IProbe::iid,
                           reinterpret_cast<void**>(&probe.p));
    if (!probe) {
        state.SkipWithError("no probe");
        return;
    }
    TcpEcho bare_tcp;
    TlsEcho bare_tls(secret);
    if (!bare_tls.tls()) {
        state.SkipWithError("no bare TLS peer");
        return;
    }
    const PlainEnd tcp{bare_tcp.fd()};
    const TlsEnd tls{bare_tls.tls()};
    const std::vector<double> s =
        alternate(state, {[&] { get(probe); }, [tcp] { round_trip(tcp); }, [tls] { round_trip(tls); }});
    const double calls = calls_of(state);
    state.counters["link_calls_per_s"] = calls / s[0];
    state.counters["bare_tcp_round_trips_per_s"] = calls / s[1];
    state.counters["bare_tls_round_trips_per_s"] = calls / s[2];
    state.counters["link_over_bare_tcp"] = s[0] / s[1];
    state.counters["link_over_bare_tls"] = s[0] / s[2];
    probe.Release();
    server.Stop();
    CoRevokeClassObject(cookie);
}
BENCHMARK(BM_NetworkLink)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
