// Remote access over loopback TCP: this test program is both the machine
// that serves (a RemoteAccessServer hosting the probe class in process) and
// the remote client, so every call and event crosses a real TCP link.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <signal.h>

#include <openssl/crypto.h>

#include <atomic>
#include <cerrno>
#include <fstream>
#include <thread>

#include "platform/com/bstr.h"
#include "platform/com/ccombstr.h"
#include "platform/com/class_factory.h"
#include "platform/com/guid_text.h"
#include "platform/com/marshal.h"
#include "platform/com/remote_access.h"
#include "platform/com/remoting_runtime.h"
#include "platform/com/rpc_channel.h"
#include "platform/com/tests/ended_clients.h"
#include "platform/com/tests/eventually.h"
#include "platform/com/tests/local_server/probe_object.h"
#include "platform/com/tls_link.h"
#include "platform/com/tests/registry_root.h"
#include "platform/win/debug_output.h"
#include "platform/win/machine_root.h"
#include "platform/win/thread.h"

using namespace quor::com;
using namespace quor::probe;
using quor::com::testing::eventually;

namespace {

constexpr char kSecret[] = "correct horse battery staple";
constexpr GUID kRemoteAppId = "{5A1C3E77-2B4D-4F6A-8C9E-0D1F2A3B4C5D}"_guid;

IUnknown* identity_of(IUnknown* object) {
    CComPtr<IUnknown> identity;
    if (object) object->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity));
    return identity.p;
}

// A TCP connection to 127.0.0.1:`port` from the loopback address `source`,
// for a peer of the test's own; -1 when refused.
int raw_connect(WORD port, const char* source = "127.0.0.1") {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in from{};
    from.sin_family = AF_INET;
    ::inet_pton(AF_INET, source, &from.sin_addr);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    ::inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0 ||
        ::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Whether the other end closes `fd` within the tests' bound; what it sends
// meanwhile is read and dropped.
bool closed_by_peer(int fd) {
    const auto deadline = std::chrono::steady_clock::now() + quor::com::testing::kBound;
    char bytes[4096];
    while (std::chrono::steady_clock::now() < deadline) {
        pollfd entry{fd, POLLIN, 0};
        if (::poll(&entry, 1, 100) <= 0) continue;
        const ssize_t got = ::recv(fd, bytes, sizeof bytes, 0);
        if (got <= 0) return true;
    }
    return false;
}

// What a peer that does not speak TLS sends: a frame of calls in the clear.
void send_plain_frame(int fd) {
    const std::uint8_t frame[] = {'Q', 'R', 'P', 'C', 4, 0, 0, 0, 1, 2, 3, 4};
    ASSERT_EQ(::send(fd, frame, sizeof frame, MSG_NOSIGNAL), static_cast<ssize_t>(sizeof frame));
}

// The types of the TLS records in `bytes` (as far as they are whole).
std::vector<int> record_types(const std::string& bytes) {
    std::vector<int> types;
    for (std::size_t at = 0; at + 5 <= bytes.size();) {
        types.push_back(static_cast<std::uint8_t>(bytes[at]));
        at += 5 + (static_cast<std::uint8_t>(bytes[at + 3]) << 8 | static_cast<std::uint8_t>(bytes[at + 4]));
    }
    return types;
}

std::size_t count_of(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

// A peer on the path of one link: it passes the bytes both ways and, once
// armed, alters the next TLS record from the client: a byte of its body or
// of its header changed, or the record sent twice.
class Relay {
public:
    enum class Attack { flip, flip_header, replay };

    Relay(WORD server, Attack attack) : attack_(attack) {
        HRESULT result = S_OK;
        listener_ = rpc::listen_tcp("127.0.0.1", 0, &result);
        sockaddr_in bound{};
        socklen_t size = sizeof bound;
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&bound), &size);
        port_ = ntohs(bound.sin_port);
        accepting_ = std::thread([this, server] {
            std::string peer;
            client_ = rpc::accept_tcp(listener_, &peer);
            if (client_ < 0) return;
            server_ = raw_connect(server);
            upstream_ = std::thread([this] { pass_records(); });
            pass_back();
        });
    }
    ~Relay() {
        for (int fd : {listener_, client_.load(), server_.load()}) ::shutdown(fd, SHUT_RDWR);
        accepting_.join();
        if (upstream_.joinable()) upstream_.join();
        for (int fd : {listener_, client_.load(), server_.load()}) ::close(fd);
    }
    WORD port() const { return port_; }
    void arm() { armed_ = true; }
    bool server_hung_up() const { return server_hung_up_; }

private:
    static bool read_all(int fd, std::uint8_t* data, std::size_t size) {
        for (std::size_t done = 0; done < size;) {
            const ssize_t got = ::recv(fd, data + done, size - done, 0);
            if (got <= 0) return false;
            done += static_cast<std::size_t>(got);
        }
        return true;
    }
    void pass_records() {
        std::vector<std::uint8_t> record(5);
        while (read_all(client_, record.data(), 5)) {
            record.resize(5 + (record[3] << 8 | record[4]));
            if (!read_all(client_, record.data() + 5, record.size() - 5)) break;
            const bool alter = armed_.exchange(false);
            if (alter && attack_ == Attack::flip) record[5] ^= 0x01;
            if (alter && attack_ == Attack::flip_header) record[1] ^= 0x01;  // the version: no TLS at all
            for (int copies = alter && attack_ == Attack::replay ? 2 : 1; copies > 0; --copies)
                ::send(server_, record.data(), record.size(), MSG_NOSIGNAL);
            record.resize(5);
        }
        ::shutdown(server_, SHUT_WR);
    }
    void pass_back() {
        std::uint8_t bytes[16384];
        ssize_t got = 0;
        while ((got = ::recv(server_, bytes, sizeof bytes, 0)) > 0) ::send(client_, bytes, got, MSG_NOSIGNAL);
        server_hung_up_ = true;
        ::shutdown(client_, SHUT_WR);
    }

    const Attack attack_;
    int listener_ = -1;
    std::atomic<int> client_{-1};
    std::atomic<int> server_{-1};
    WORD port_ = 0;
    std::atomic<bool> armed_{false};
    std::atomic<bool> server_hung_up_{false};
    std::thread accepting_;
    std::thread upstream_;
};

std::size_t thread_count() {
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) ++count;
    return count;
}

class Callback : public ComObject<Callback, IProbeCallback> {
public:
    HRESULT Notify(LONG value, LONG* answer) override {
        *answer = value * 10;
        return S_OK;
    }
};

class RemoteAccess : public quor::com::testing::RegistryRootTest {
protected:
    void SetUp() override {
        RegistryRootTest::SetUp();
        ASSERT_EQ(CoRegisterClassObject(kProbeClass, factory_, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie_),
                  S_OK);
        offer(kProbeClass);
        write_secret(kSecret, 0600);
        settings_.port = 0;  // any free port
    }
    void TearDown() override {
        server_.Stop();
        CoRevokeClassObject(cookie_);
        RegistryRootTest::TearDown();
    }

    static void offer(REFCLSID clsid) {
        ASSERT_EQ(reg::write_text(HKEY_CLASSES_ROOT, "CLSID\\" + to_string(clsid), "AppID", to_string(kRemoteAppId)), S_OK);
        ASSERT_EQ(reg::write_text(HKEY_CLASSES_ROOT, "AppID\\" + to_string(kRemoteAppId), "DllSurrogate", ""), S_OK);
    }
    void write_secret(const std::string& text, mode_t mode) {
        const auto path = *quor::win::map_path(settings_.secret_file);
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::trunc) << text << "\n";
        ::chmod(path.c_str(), mode);
    }

    // CoCreateInstanceEx of `clsid` at the server, proving `secret` (none when null).
    HRESULT create(REFCLSID clsid, const char* secret, CComPtr<IProbe>& probe, std::string server = {}) {
        if (server.empty()) server = "127.0.0.1:" + std::to_string(server_.Port());
        return create_remote_instance(server, secret ? secret : "", clsid, IProbe::iid,
                                      reinterpret_cast<void**>(&probe.p));
    }
    // A socket listening on the loopback at a free port, and that port.
    static int listen_on_loopback(WORD* port) {
        HRESULT listening = S_OK;
        const int listener = rpc::listen_tcp("127.0.0.1", 0, &listening);
        sockaddr_in bound{};
        socklen_t size = sizeof bound;
        if (listener >= 0) ::getsockname(listener, reinterpret_cast<sockaddr*>(&bound), &size);
        *port = ntohs(bound.sin_port);
        return listener;
    }
    static std::string event_log() {
        std::ifstream in(quor::win::machine_root() / "logs" / "eventlog.txt");
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    CComPtr<IClassFactory> factory_{new ClassFactory<Probe>};
    DWORD cookie_ = 0;
    RemoteAccessSettings settings_;
    RemoteAccessServer server_;
};

// The workers of a link may still be reading when the process ends, and
// OpenSSL's own clean-up at exit would free their state under them: once
// the platform has used TLS, that clean-up does not run.
TEST(TlsAtExit, OpenSslIsNotCleanedUpUnderTheLinksWhenTheProcessEnds) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            rpc::TlsServer server;
            if (!server.init(kSecret)) std::_Exit(2);
            OPENSSL_atexit([] { std::_Exit(3); });  // runs only in that clean-up
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

bool Mapped(const std::string& library) {
    std::ifstream maps("/proc/self/maps");
    const std::string text((std::istreambuf_iterator<char>(maps)), std::istreambuf_iterator<char>());
    return text.find("/" + library) != std::string::npos;
}

// OpenSSL is mapped only once a link first needs TLS: a process that makes
// no network link does not pay for it.
TEST(TlsModule, OpenSslIsLoadedWhenALinkFirstNeedsIt) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            if (Mapped("libssl.so")) std::_Exit(2);
            rpc::TlsServer server;
            if (!server.init(kSecret)) std::_Exit(3);
            std::_Exit(Mapped("libssl.so") ? 0 : 4);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(RemoteAccess, IsOffByDefaultAndListensOnLoopback) {
    const RemoteAccessSettings settings = remote_access_settings();
    EXPECT_FALSE(settings.enabled);
    EXPECT_EQ(settings.address, "127.0.0.1");
    EXPECT_EQ(settings.port, 4135);
}

// A port that another socket listens on is told as such, not as a refusal
// of access: the surrogate names the port and its setting from this code.
TEST_F(RemoteAccess, APortInUseIsToldApartFromOtherListenFailures) {
    WORD port = 0;
    const int held = listen_on_loopback(&port);
    ASSERT_GE(held, 0);
    HRESULT listening = S_OK;
    EXPECT_LT(rpc::listen_tcp("127.0.0.1", port, &listening), 0);
    EXPECT_EQ(listening, HRESULT_FROM_WIN32(WSAEADDRINUSE));
    ::close(held);
    // An address of no interface here (TEST-NET-1) is another failure.
    EXPECT_LT(rpc::listen_tcp("192.0.2.1", 0, &listening), 0);
    EXPECT_EQ(listening, HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED));
}

TEST_F(RemoteAccess, ClientWithTheSecretCallsAndIsCalledBackOverTheLink) {
    ASSERT_EQ(server_.Start(settings_), S_OK);
    CComPtr<IProbe> probe;
    ASSERT_EQ(create(kProbeClass, kSecret, probe), S_OK);
    ASSERT_TRUE(probe);
    std::string endpoint;
    std::uint64_t oid = 0;
    ASSERT_TRUE(remoting::proxy_origin(probe, &endpoint, &oid));
    EXPECT_TRUE(endpoint.starts_with("net:127.0.0.1:")) << endpoint;

    EXPECT_EQ(probe->put_Number(7), S_OK);
    BSTR copy = nullptr;
    EXPECT_EQ(probe->Echo(CComBSTR(u"über"), &copy), S_OK);
    EXPECT_EQ(std::u16string_view(copy, SysStringLen(copy)), u"über");
    SysFreeString(copy);

    // The client's own object goes to the server and is called back over the
    // same link; handed back, it comes home as itself.
    CComPtr<Callback> callback;
    ASSERT_EQ(Callback::CreateInstance(&callback.p), S_OK);
    LONG answer = 0;
    EXPECT_EQ(probe->Visit(callback, 4, &answer), S_OK);
    EXPECT_EQ(answer, 40);
    // An object of another link reaches the server as this process's own,
    // which passes its calls on; it comes back as itself.
    CComPtr<IProbe> other;
    ASSERT_EQ(create(kProbeClass, kSecret, other), S_OK);
    ASSERT_EQ(other->put_Number(11), S_OK);
    ASSERT_EQ(probe->Keep(other), S_OK);
    CComPtr<IProbe> back;
    ASSERT_EQ(probe->Take(&back), S_OK);
    EXPECT_EQ(identity_of(back), identity_of(other));
    LONG number = 0;
    EXPECT_EQ(back->get_Number(&number), S_OK);
    EXPECT_EQ(number, 11);
}

// A frame of many records, more than one read takes at a time, goes whole
// both ways, and the link serves on after it.
TEST_F(RemoteAccess, LargeFramesCrossTheLinkWhole) {
    ASSERT_EQ(server_.Start(settings_), S_OK);
    CComPtr<IProbe> probe;
    ASSERT_EQ(create(kProbeClass, kSecret, probe), S_OK);
    ASSERT_TRUE(probe);
    std::u16string text(300000, u'x');
    for (std::size_t i = 0; i < text.size(); i += 997) text[i] = static_cast<char16_t>(u'a' + i % 26);
    BSTR copy = nullptr;
    ASSERT_EQ(probe->Echo(CComBSTR(text.c_str()), &copy), S_OK);
    EXPECT_TRUE(std::u16string_view(copy, SysStringLen(copy)) == text);
    SysFreeString(copy);
    EXPECT_EQ(probe->put_Number(3), S_OK);
    LONG number = 0;
    EXPECT_EQ(probe->get_Number(&number), S_OK);
    EXPECT_EQ(number, 3);
}

TEST_F(RemoteAccess, ClassesOfLocalServersAreOfferedWhenRegisteredForRemoteActivation) {
    ASSERT_EQ(server_.Start(settings_), S_OK);
    const GUID remote_class = "{5A1C3E77-2B4D-4F6A-8C9E-0D1F2A3B4C60}"_guid;
    const GUID local_class = "{5A1C3E77-2B4D-4F6A-8C9E-0D1F2A3B4C61}"_guid;
    DWORD remote_cookie = 0;
    DWORD local_cookie = 0;
    ASSERT_EQ(CoRegisterClassObject(remote_class, factory_, CLSCTX_LOCAL_SERVER | CLSCTX_REMOTE_SERVER,
                                    REGCLS_MULTIPLEUSE, &remote_cookie),
              S_OK);
    ASSERT_EQ(CoRegisterClassObject(local_class, factory_, CLSCTX_LOCAL_SERVER, REGCLS_MULTIPLEUSE, &local_cookie),
              S_OK);
    CComPtr<IProbe> probe;
    EXPECT_EQ(create(remote_class, kSecret, probe), S_OK);
    LONG number = -1;
    EXPECT_TRUE(probe && probe->get_Number(&number) == S_OK && number == 0);
    probe.Release();
    EXPECT_EQ(create(local_class, kSecret, probe), E_ACCESSDENIED);
    CoRevokeClassObject(local_cookie);
    CoRevokeClassObject(remote_cookie);
    EXPECT_EQ(create(remote_class, kSecret, probe), E_ACCESSDENIED) << "no longer registered";
}

TEST_F(RemoteAccess, HandshakesWithoutTheSecretFailAndAreLoggedWithoutIt) {
    ASSERT_EQ(server_.Start(settings_), S_OK);
    const GUID hidden = "{5A1C3E77-2B4D-4F6A-8C9E-0D1F2A3B4C5E}"_guid;
    struct Case {
        const char* secret;
        GUID clsid;
        const char* reason;
    } const cases[] = {
        {"wrong but long enough secret", kProbeClass, "refused: the secret does not match."},
        {nullptr, kProbeClass, "refused: no secret given."},
        {kSecret, hidden, "is not offered."},
    };
    for (const Case& c : cases) {
        CComPtr<IProbe> probe;
        EXPECT_EQ(create(c.clsid, c.secret, probe), E_ACCESSDENIED) << c.reason;
        EXPECT_FALSE(probe);
        EXPECT_TRUE(eventually([&] { return event_log().find(c.reason) != std::string::npos; })) << c.reason;
    }
    // A peer that speaks in the clear gets no further than the handshake.
    const int plain = raw_connect(server_.Port());
    send_plain_frame(plain);
    EXPECT_TRUE(closed_by_peer(plain));
    ::close(plain);
    EXPECT_NE(event_log().find("refused: no TLS handshake."), std::string::npos);
    const std::string log = event_log();
    EXPECT_NE(log.find("Remote access from 127.0.0.1:"), std::string::npos);
    EXPECT_EQ(log.find(kSecret), std::string::npos);
    EXPECT_EQ(log.find("wrong but long"), std::string::npos);
}

// Every record is authenticated: a byte changed on the way, or a record
// played again, ends the link, and the calls on it fail.
TEST_F(RemoteAccess, RecordAlteredInFlightEndsTheLink) {
    ASSERT_EQ(server_.Start(settings_), S_OK);
    for (const Relay::Attack attack : {Relay::Attack::flip, Relay::Attack::replay}) {
        Relay relay(server_.Port(), attack);
        CComPtr<IProbe> probe;
        ASSERT_EQ(create(kProbeClass, kSecret, probe, "127.0.0.1:" + std::to_string(relay.port())), S_OK);
        ASSERT_EQ(probe->put_Number(3), S_OK);
        relay.arm();
        LONG number = 0;
        const HRESULT altered = probe->get_Number(&number);
        if (attack == Relay::Attack::flip) {
            EXPECT_TRUE(FAILED(altered)) << std::hex << altered;
        }
        EXPECT_TRUE(eventually([&] { return relay.server_hung_up(); }));
        EXPECT_TRUE(FAILED(probe->get_Number(&number)));
    }
}

// A handshake damaged on the way is told as such, neither as a server that
// is busy nor as a secret that differs: the client's hello with a byte of
// its body changed, and with one of its header (which the server takes for
// no TLS at all and OpenSSL leaves unanswered).
TEST_F(RemoteAccess, AHandshakeDamagedOnTheWayIsToldAsAFailedHandshake) {
    ASSERT_EQ(server_.Start(settings_), S_OK);
    for (const Relay::Attack attack : {Relay::Attack::flip, Relay::Attack::flip_header}) {
        Relay relay(server_.Port(), attack);
        relay.arm();
        CComPtr<IProbe> probe;
        EXPECT_EQ(create(kProbeClass, kSecret, probe, "127.0.0.1:" + std::to_string(relay.port())),
                  RPC_E_PROTOCOL_ERROR_HR)
            << (attack == Relay::Attack::flip ? "body" : "header");
    }
    CComPtr<IProbe> probe;
    EXPECT_EQ(create(kProbeClass, kSecret, probe), S_OK) << "the server serves on";
}

// A server without the secret learns nothing from a real client: a TLS
// server keyed otherwise fails the handshake, and one that answers in the
// clear gets nothing beyond the client's hello.
TEST_F(RemoteAccess, FakeServerGetsNoProofFromAClient) {
    WORD port = 0;
    const int listener = listen_on_loopback(&port);
    ASSERT_GE(listener, 0);
    const std::string fake = "127.0.0.1:" + std::to_string(port);

    rpc::TlsServer keyed_otherwise;
    ASSERT_TRUE(keyed_otherwise.init("another secret, long enough"));
    std::string refusal;
    std::thread tls_fake([&] {
        std::string peer;
        const int fd = rpc::accept_tcp(listener, &peer);
        EXPECT_EQ(keyed_otherwise.accept(fd, 5000, &refusal), nullptr);
        ::close(fd);
    });
    CComPtr<IProbe> probe;
    EXPECT_EQ(create(kProbeClass, kSecret, probe, fake), E_ACCESSDENIED);
    tls_fake.join();
    EXPECT_EQ(refusal, "the secret does not match");

    std::string received;
    std::thread plain_fake([&] {
        std::string peer;
        const int fd = rpc::accept_tcp(listener, &peer);
        char bytes[4096];
        ssize_t got = ::recv(fd, bytes, sizeof bytes, 0);
        received.assign(bytes, std::max<ssize_t>(got, 0));
        // The greeting of a server that asks for a proof of its own choosing.
        std::vector<std::uint8_t> hello = {'Q', 'R', 'A', 'S', 1};
        hello.resize(hello.size() + 32, 0x5A);
        rpc::send_message(fd, hello);
        while ((got = ::recv(fd, bytes, sizeof bytes, 0)) > 0) received.append(bytes, got);
        ::close(fd);
    });
    EXPECT_TRUE(FAILED(create(kProbeClass, kSecret, probe, fake)));
    plain_fake.join();
    rpc::close_socket(listener);
    EXPECT_FALSE(probe);
    ASSERT_FALSE(received.empty());
    for (const int type : record_types(received)) EXPECT_TRUE(type == 22 || type == 21) << type;  // hello, alert
    EXPECT_EQ(received.find(kSecret), std::string::npos);
}

// Connections that never finish a handshake are closed when their short
// time is up, or when a newcomer needs their slot, and a real client from
// elsewhere gets through meanwhile.
TEST_F(RemoteAccess, RealClientGetsThroughWhileIdleConnectionsAreHeldOpen) {
    settings_.handshake_ms = 1000;
    ASSERT_EQ(server_.Start(settings_), S_OK);
    std::vector<int> idle;
    for (int i = 0; i < 200; ++i) {
        idle.push_back(raw_connect(server_.Port(), "127.0.0.2"));
        ASSERT_GE(idle.back(), 0) << i;
    }
    // The start of a record that announces the largest size, then nothing.
    const std::uint8_t record[] = {0x16, 0x03, 0x01, 0xFF, 0xFF};
    for (int i = 0; i < 8; ++i) ::send(idle[i], record, sizeof record, MSG_NOSIGNAL);

    CComPtr<IProbe> probe;
    ASSERT_EQ(create(kProbeClass, kSecret, probe), S_OK);
    LONG number = -1;
    EXPECT_EQ(probe->put_Number(9), S_OK);
    EXPECT_EQ(probe->get_Number(&number), S_OK);
    EXPECT_EQ(number, 9);
    for (const int fd : idle) {
        EXPECT_TRUE(closed_by_peer(fd));
        ::close(fd);
    }
}

// Silent connections from many addresses, four from each, each replaced
// as soon as the server closes it: every handshake slot is wanted all the
// time, and a good client is still served within a few seconds each time.
// The slots taken away are logged against the addresses that held them.
class SilentCrowd {
public:
    SilentCrowd(WORD port, int addresses) : port_(port) {
        for (int a = 1; a <= addresses; ++a)
            for (int i = 0; i < 4; ++i) sources_.push_back("127.0.1." + std::to_string(a));
        fds_.assign(sources_.size(), -1);
        thread_ = std::thread([this] { keep_up(); });
    }
    ~SilentCrowd() {
        stop_ = true;
        thread_.join();
        for (const int fd : fds_)
            if (fd >= 0) ::close(fd);
    }
    unsigned replaced() const { return replaced_; }

private:
    void keep_up() {
        std::vector<pollfd> entries(fds_.size());
        while (!stop_) {
            for (std::size_t i = 0; i < fds_.size(); ++i) {
                if (fds_[i] < 0) {
                    fds_[i] = raw_connect(port_, sources_[i].c_str());
                    ++replaced_;
                }
                entries[i] = pollfd{fds_[i], POLLIN, 0};
            }
            if (::poll(entries.data(), entries.size(), 20) <= 0) continue;
            char byte = 0;
            for (std::size_t i = 0; i < fds_.size(); ++i)
                if (entries[i].revents != 0 && ::recv(fds_[i], &byte, 1, MSG_DONTWAIT) <= 0) {
                    ::close(fds_[i]);
                    fds_[i] = -1;
                }
        }
    }

    const WORD port_;
    std::vector<std::string> sources_;
    std::vector<int> fds_;
    std::atomic<bool> stop_{false};
    std::atomic<unsigned> replaced_{0};
    std::thread thread_;
};

TEST_F(RemoteAccess, GoodClientsAreServedWhileSilentConnectionsFromManyAddressesHoldEverySlot) {
    // A silent handshake ends only when its slot is taken: on a slow machine
    // ones that ran out of time would spend the log's lines before any slot
    // is taken.
    settings_.handshake_ms = 120000;
    ASSERT_EQ(server_.Start(settings_), S_OK);
    SilentCrowd crowd(server_.Port(), 32);
    ASSERT_TRUE(eventually([&] { return crowd.replaced() > 200; })) << "the slots are wanted";
    for (int client = 0; client < 8; ++client) {
        const auto began = std::chrono::steady_clock::now();
        CComPtr<IProbe> probe;
        ASSERT_EQ(create(kProbeClass, kSecret, probe), S_OK) << "client " << client;
        LONG number = 0;
        EXPECT_EQ(probe->put_Number(client), S_OK);
        EXPECT_EQ(probe->get_Number(&number), S_OK);
        EXPECT_EQ(number, client);
        // Well within one handshake's time on an idle machine; the bound here only catches a wait for slots.
        EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(10)) << "client " << client;
    }
    const std::string log = event_log();
    EXPECT_NE(log.find("handshake slots were taken"), std::string::npos);
    for (std::size_t at = log.find("handshake slots were taken"); at != std::string::npos;
         at = log.find("handshake slots were taken", at + 1)) {
        const std::size_t line = log.rfind('\n', at) + 1;
        EXPECT_EQ(log.substr(line, log.find('\n', at) - line).find("from 127.0.0.1:"), std::string::npos)
            << "a good client is never blamed";
    }
}

// One host opens many links at once (as processes of one client machine
// do): each gets its link, for only handshakes under way take a slot.
TEST_F(RemoteAccess, OneHostOpensManyLinksAtOnce) {
    ASSERT_EQ(server_.Start(settings_), S_OK);
    constexpr int kOpening = 32;
    std::vector<HRESULT> made(kOpening, E_FAIL);
    std::vector<CComPtr<IProbe>> probes(kOpening);
    std::atomic<int> ready{0};
    std::vector<std::thread> openers;
    for (int i = 0; i < kOpening; ++i)
        openers.emplace_back([&, i] {
            ++ready;
            while (ready < kOpening) std::this_thread::yield();
            made[i] = create(kProbeClass, kSecret, probes[i]);
        });
    for (std::thread& opener : openers) opener.join();
    for (int i = 0; i < kOpening; ++i) EXPECT_EQ(made[i], S_OK) << i;
}

// A request too large for one is refused as such, not as one that never came.
TEST_F(RemoteAccess, ARequestTooLargeIsLoggedForWhatItIs) {
    ASSERT_EQ(server_.Start(settings_), S_OK);
    const int fd = raw_connect(server_.Port());
    HRESULT result = S_OK;
    std::unique_ptr<rpc::Stream> stream = rpc::tls_connect(fd, kSecret, rpc::kFrameBound, &result);
    ASSERT_TRUE(stream) << std::hex << result;
    ASSERT_EQ(stream->send(std::vector<std::uint8_t>(4096, 0)), S_OK);
    EXPECT_TRUE(eventually([&] {
        return event_log().find("refused: a request frame too large or not framed (a request is 33 bytes).") !=
               std::string::npos;
    }));
    EXPECT_EQ(event_log().find("no request in time"), std::string::npos);
}

// A server that closes the connection without a word has turned the
// client away unheard: the client says the server is busy, not that the
// secret is wrong.
TEST_F(RemoteAccess, AClientTurnedAwayUnheardHearsTheServerIsBusy) {
    HRESULT result = S_OK;
    const int listener = rpc::listen_tcp("127.0.0.1", 0, &result);
    ASSERT_GE(listener, 0);
    sockaddr_in bound{};
    socklen_t size = sizeof bound;
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&bound), &size);
    std::thread closing([listener] {
        std::string peer;
        const int fd = rpc::accept_tcp(listener, &peer);
        if (fd >= 0) ::close(fd);
    });
    CComPtr<IProbe> probe;
    EXPECT_EQ(create(kProbeClass, kSecret, probe, "127.0.0.1:" + std::to_string(ntohs(bound.sin_port))),
              RPC_E_SERVER_TOO_BUSY_HR);
    closing.join();
    ::close(listener);
}

TEST_F(RemoteAccess, RefusalLinesAreBoundedPerAddressWithACountOfThoseLeftOut) {
    settings_.log_window_ms = 3000;
    ASSERT_EQ(server_.Start(settings_), S_OK);
    auto refused_from = [&](const char* source) {
        const int fd = raw_connect(server_.Port(), source);
        send_plain_frame(fd);
        const bool closed = closed_by_peer(fd);
        ::close(fd);
        return closed;
    };
    for (int i = 0; i < 20; ++i) ASSERT_TRUE(refused_from("127.0.0.2"));
    ASSERT_TRUE(refused_from("127.0.0.3"));
    const std::string log = event_log();
    EXPECT_EQ(count_of(log, "Remote access from 127.0.0.2:"), 5u);
    EXPECT_EQ(count_of(log, "Remote access from 127.0.0.3:"), 1u);
    // Once the window has passed, the address's next line says how many were left out.
    const std::string told = " more refusals from 127.0.0.2 were left out of the log.";
    ASSERT_TRUE(eventually([&] { return refused_from("127.0.0.2") && event_log().find(told) != std::string::npos; }));
    const std::string later = event_log();
    const std::size_t end = later.find(told);
    const std::size_t start = later.rfind(' ', end - 1) + 1;
    EXPECT_GE(std::stoul(later.substr(start, end - start)), 15u);
}

// The highest descriptor number open now.
int highest_descriptor() {
    int highest = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
        highest = std::max(highest, std::stoi(entry.path().filename().string()));
    return highest;
}

// Descriptors run out while a connection waits to be accepted: accept
// fails, the failure is logged, and once descriptors are free again the
// listener serves on.
TEST_F(RemoteAccess, AcceptGoesOnAfterTheDescriptorsRanOut) {
    ASSERT_EQ(server_.Start(settings_), S_OK);
    {
        // Served and refused once before: each step of the server has run
        // once while descriptors were there (the sanitizers want some at a
        // step's first run).
        CComPtr<IProbe> first;
        ASSERT_EQ(create(kProbeClass, kSecret, first), S_OK);
        const int plain = raw_connect(server_.Port());
        send_plain_frame(plain);
        EXPECT_TRUE(closed_by_peer(plain));
        ::close(plain);
        ASSERT_TRUE(eventually([&] { return event_log().find("refused: no TLS handshake.") != std::string::npos; }));
    }
    quor::win::clear_trace();
    const int waiting = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);  // made while there are some
    ASSERT_GE(waiting, 0);
    rlimit kept{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &kept), 0);
    rlimit lowered = kept;
    lowered.rlim_cur = static_cast<rlim_t>(highest_descriptor()) + 16;
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &lowered), 0);
    std::vector<int> filling;
    for (int fd = ::dup(waiting); fd >= 0; fd = ::dup(waiting)) filling.push_back(fd);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(server_.Port());
    ::inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
    const bool connected = ::connect(waiting, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0;
    const bool failed = connected && quor::win::wait_for_trace("could not accept a connection: Too many open files",
                                                              static_cast<DWORD>(quor::com::testing::kBound.count() * 1000));
    // The limit first: descriptors free one by one would run out again at once.
    ::setrlimit(RLIMIT_NOFILE, &kept);
    for (const int fd : filling) ::close(fd);
    ASSERT_TRUE(connected);
    ASSERT_TRUE(failed) << "accept never ran out";
    ::close(waiting);

    CComPtr<IProbe> probe;
    ASSERT_EQ(create(kProbeClass, kSecret, probe), S_OK);
    LONG number = 0;
    EXPECT_EQ(probe->put_Number(18), S_OK);
    EXPECT_EQ(probe->get_Number(&number), S_OK);
    EXPECT_EQ(number, 18);
    EXPECT_TRUE(eventually([&] {
        return event_log().find("Remote access could not accept a connection: Too many open files (EMFILE)") !=
               std::string::npos;
    }));
}

// Refusals from many addresses share one budget of lines a window; those
// it leaves out are told in one line once the window has passed.
TEST_F(RemoteAccess, RefusalLinesFromManyAddressesShareOneBudget) {
    settings_.log_window_ms = 4000;
    const auto window_began = std::chrono::steady_clock::now();
    ASSERT_EQ(server_.Start(settings_), S_OK);
    auto refused_from = [&](const std::string& source) {
        const int fd = raw_connect(server_.Port(), source.c_str());
        send_plain_frame(fd);
        const bool closed = closed_by_peer(fd);
        ::close(fd);
        return closed;
    };
    for (int a = 1; a <= 100; ++a) ASSERT_TRUE(refused_from("127.0.1." + std::to_string(a)));
    EXPECT_TRUE(eventually([&] { return count_of(event_log(), "Remote access from ") == 60; }));
    const std::string told = "Remote access: 40 more refusals from 40 addresses were left out of the log in the "
                             "last window (at most 60 lines a window).";
    ASSERT_LT(std::chrono::steady_clock::now() - window_began, std::chrono::milliseconds(4000)) << "too slow to tell";
    std::this_thread::sleep_until(window_began + std::chrono::milliseconds(4100));  // the window's end
    ASSERT_TRUE(refused_from("127.0.1.200"));
    EXPECT_NE(event_log().find(told), std::string::npos) << event_log();
    EXPECT_LE(count_of(event_log(), "Remote access from "), 61u);
}

// No link holds a thread while it says nothing: the 101st link is served
// after 100 that were each called once, and the threads stay few.
TEST_F(RemoteAccess, CallOnTheHundredAndFirstLinkIsServedWithFewThreads) {
    ASSERT_EQ(server_.Start(settings_), S_OK);
    const std::size_t threads = thread_count();
    std::vector<CComPtr<IProbe>> idle(100);
    for (CComPtr<IProbe>& probe : idle) {
        ASSERT_EQ(create(kProbeClass, kSecret, probe), S_OK);
        ASSERT_EQ(probe->put_Number(1), S_OK);
    }
    CComPtr<IProbe> last;
    ASSERT_EQ(create(kProbeClass, kSecret, last), S_OK);
    LONG number = 0;
    EXPECT_EQ(last->put_Number(101), S_OK);
    EXPECT_EQ(last->get_Number(&number), S_OK);
    EXPECT_EQ(number, 101);
    EXPECT_LT(thread_count(), threads + 32);
}

TEST_F(RemoteAccess, SecretFileMustBeOwnerOnlyAndOfSensibleLength) {
    struct Case {
        std::string text;
        mode_t mode;
        HRESULT expected;
    } const cases[] = {
        {kSecret, 0644, E_ACCESSDENIED},
        {kSecret, 0620, E_ACCESSDENIED},
        {"short", 0600, HRESULT_FROM_WIN32(ERROR_INVALID_DATA)},
        {std::string(2000, 'x'), 0600, HRESULT_FROM_WIN32(ERROR_INVALID_DATA)},
    };
    for (const Case& c : cases) {
        write_secret(c.text, c.mode);
        EXPECT_EQ(server_.Start(settings_), c.expected) << c.text.size() << " " << c.mode;
        server_.Stop();
    }
    std::filesystem::remove(*quor::win::map_path(settings_.secret_file));
    EXPECT_EQ(server_.Start(settings_), HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
}

TEST_F(RemoteAccess, PeerReachesOnlyWhatItWasHanded) {
    ASSERT_EQ(server_.Start(settings_), S_OK);
    // An object of this process exported for someone else.
    CComPtr<IProbe> local;
    ASSERT_EQ(Probe::CreateInstance(IProbe::iid, reinterpret_cast<void**>(&local)), S_OK);
    std::vector<std::uint8_t> bytes;
    ASSERT_EQ(marshal_to_bytes(local, IProbe::iid, MSHLFLAGS_TABLESTRONG, bytes), S_OK);

    CComPtr<IProbe> probe;
    ASSERT_EQ(create(kProbeClass, kSecret, probe), S_OK);
    std::string endpoint;
    std::uint64_t handed = 0;
    ASSERT_TRUE(remoting::proxy_origin(probe, &endpoint, &handed));
    // A proxy the link's peer makes up for the other object's number.
    int tried = 0;
    for (std::uint64_t guess = 1; guess < handed + 4; ++guess) {
        if (guess == handed) continue;
        CComPtr<IUnknown> forged;
        if (FAILED(remoting::proxy_of(endpoint, guess, IProbe::iid, remoting::kRefCounted,
                                      reinterpret_cast<void**>(&forged))))
            continue;
        CComPtr<IProbe> face;
        if (forged->QueryInterface(IProbe::iid, reinterpret_cast<void**>(&face)) != S_OK) continue;
        LONG number = 0;
        EXPECT_EQ(face->get_Number(&number), RPC_E_DISCONNECTED) << guess;
        ++tried;
    }
    EXPECT_GT(tried, 0);
    release_marshal_bytes(bytes);
}

TEST_F(RemoteAccess, ServerThatStopsLeavesNoHang) {
    ASSERT_EQ(server_.Start(settings_), S_OK);
    const WORD port = server_.Port();
    server_.Stop();
    CComPtr<IProbe> probe;
    EXPECT_EQ(create(kProbeClass, kSecret, probe, "127.0.0.1:" + std::to_string(port)), RPC_E_SERVER_UNAVAILABLE_HR);
    EXPECT_EQ(create(kProbeClass, kSecret, probe, "127.0.0.1:99999"), HRESULT_FROM_WIN32(ERROR_BAD_NETPATH));
    EXPECT_FALSE(probe);
}

std::string text_of(HRESULT (IProbe::*get)(BSTR*), IProbe* probe) {
    BSTR text = nullptr;
    if (FAILED((probe->*get)(&text))) return "failed";
    std::string value = to_utf8(bstr_view(text));
    SysFreeString(text);
    return value;
}

// The link a call came over, from the probe's "RemoteLink <pid> <link>".
CallerIdentity link_caller(IProbe* probe) {
    const std::string text = text_of(&IProbe::get_Caller, probe);
    unsigned long pid = 0;
    unsigned long long link = 0;
    if (std::sscanf(text.c_str(), "RemoteLink %lu %llu", &pid, &link) != 2) ADD_FAILURE() << text;
    return {CallerIdentity::Kind::RemoteLink, static_cast<DWORD>(pid), link};
}

// A client's calls over a link are the link's; when the link ends, this
// process is told, for that link alone.
TEST_F(RemoteAccess, CallsOverALinkAreTheLinksAndItsEndIsTold) {
    ASSERT_EQ(server_.Start(settings_), S_OK);
    quor::com::testing::EndedClients ended;
    CComPtr<IProbe> kept;
    ASSERT_EQ(create(kProbeClass, kSecret, kept), S_OK);
    const CallerIdentity other = link_caller(kept);
    CallerIdentity cut;
    {
        Relay relay(server_.Port(), Relay::Attack::flip);
        CComPtr<IProbe> probe;
        ASSERT_EQ(create(kProbeClass, kSecret, probe, "127.0.0.1:" + std::to_string(relay.port())), S_OK);
        cut = link_caller(probe);
        EXPECT_EQ(cut.process_id, GetCurrentProcessId()) << "the surrogate holds the link";
        EXPECT_GE(cut.link_id, remoting::kFirstNetworkPeer);
        EXPECT_NE(cut, other);
        EXPECT_EQ(link_caller(probe), cut) << "every call of the link";
    }
    EXPECT_TRUE(ended.wait_for(cut));
    EXPECT_EQ(ended.count(other), 0u);
    EXPECT_EQ(link_caller(kept), other);
}

// Makes probes, noting for whom.
class NotingFactory : public ComObject<NotingFactory, IClassFactory> {
public:
    HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** object) override {
        made_for = CurrentCaller();
        return inner_->CreateInstance(outer, riid, object);
    }
    HRESULT LockServer(BOOL) override { return S_OK; }
    CallerIdentity made_for;

private:
    CComPtr<IClassFactory> inner_{new ClassFactory<Probe>};
};

// A link's object is made for the link's client, as its calls are; a
// creation that fails is told to the client.
TEST_F(RemoteAccess, ObjectOfALinkIsMadeForTheLink) {
    const CLSID noted = "{5A1C3E77-2B4D-4F6A-8C9E-0D1F2A3B4C62}"_guid;
    CComPtr<NotingFactory> factory;
    ASSERT_EQ(NotingFactory::ComObject::CreateInstance(&factory.p), S_OK);
    DWORD cookie = 0;
    ASSERT_EQ(CoRegisterClassObject(noted, factory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie), S_OK);
    offer(noted);
    ASSERT_EQ(server_.Start(settings_), S_OK);
    CComPtr<IProbe> probe;
    ASSERT_EQ(create(noted, kSecret, probe), S_OK);
    EXPECT_EQ(factory->made_for, link_caller(probe));
    CoRevokeClassObject(cookie);
    // Offered, but nobody makes it now.
    probe.Release();
    EXPECT_EQ(create(noted, kSecret, probe), REGDB_E_CLASSNOTREG);
}

// The surrogate passes a link's calls on to the local server that made its
// object: the server sees the link, not the surrogate, and learns its end.
// A link whose last frame and hang-up come together: the frame is taken
// and the link ends, though a read that takes the frame may leave the end
// unread. Rounds, since it is a matter of when the end comes.
TEST_F(RemoteAccess, ALinkThatHangsUpAfterItsLastFrameEnds) {
    ASSERT_EQ(server_.Start(settings_), S_OK);
    quor::com::testing::EndedClients ended;
    for (int round = 0; round < 24; ++round) {
        CallerIdentity cut;
        {
            Relay relay(server_.Port(), Relay::Attack::flip);
            CComPtr<IProbe> probe;
            ASSERT_EQ(create(kProbeClass, kSecret, probe, "127.0.0.1:" + std::to_string(relay.port())), S_OK);
            cut = link_caller(probe);
        }  // the release goes out as the relay hangs up
        ASSERT_TRUE(ended.wait_for(cut)) << "round " << round;
    }
}

TEST_F(RemoteAccess, SurrogatePassesALinksCallsOnToTheLocalServerAndTellsItsEnd) {
    // The class comes from the probe server, registered for remote activation.
    ASSERT_EQ(CoRevokeClassObject(cookie_), S_OK);
    cookie_ = 0;
    const std::string key = "CLSID\\" + to_string(kProbeClass);
    ASSERT_EQ(reg::delete_value(HKEY_CLASSES_ROOT, key, "AppID"), S_OK);
    ASSERT_EQ(reg::write_text(HKEY_CLASSES_ROOT, key + "\\LocalServer32", "", std::string(QUOR_PROBE_SERVER) + " --remote"),
              S_OK);
    CComPtr<IProbe> local;
    ASSERT_EQ(CoCreateInstance(kProbeClass, nullptr, CLSCTX_LOCAL_SERVER, IProbe::iid, reinterpret_cast<void**>(&local)),
              S_OK);
    LONG server = 0;
    ASSERT_EQ(local->get_ProcessId(&server), S_OK);
    ASSERT_EQ(server_.Start(settings_), S_OK);
    const std::string self = std::to_string(GetCurrentProcessId());
    CallerIdentity cut;
    {
        Relay relay(server_.Port(), Relay::Attack::flip);
        CComPtr<IProbe> remote;
        ASSERT_EQ(create(kProbeClass, kSecret, remote, "127.0.0.1:" + std::to_string(relay.port())), S_OK);
        LONG pid = 0;
        ASSERT_EQ(remote->get_ProcessId(&pid), S_OK);
        ASSERT_EQ(pid, server) << "the object lives in the local server";
        cut = link_caller(remote);
        EXPECT_EQ(cut.process_id, GetCurrentProcessId());
        EXPECT_GE(cut.link_id, remoting::kFirstNetworkPeer);
        EXPECT_EQ(text_of(&IProbe::get_Caller, local), "Process " + self) << "this process's own calls are its own";
    }
    const std::string told = "RemoteLink " + self + " " + std::to_string(cut.link_id) + "\n";
    EXPECT_TRUE(eventually([&] { return text_of(&IProbe::get_EndedClients, local).find(told) != std::string::npos; }));
    EXPECT_EQ(text_of(&IProbe::get_EndedClients, local).find("Process " + self), std::string::npos);
    local.Release();
    EXPECT_TRUE(eventually([&] { return ::kill(static_cast<pid_t>(server), 0) != 0 && errno == ESRCH; }));
}

}  // namespace
