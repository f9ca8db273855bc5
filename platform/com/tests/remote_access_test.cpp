// Remote access over loopback TCP: this test program is both the machine
// that serves (a RemoteAccessServer hosting the probe class in process) and
// the remote client, so every call and event crosses a real TCP link.
#include <sys/stat.h>

#include <fstream>
#include <thread>

#include "platform/com/bstr.h"
#include "platform/com/ccombstr.h"
#include "platform/com/class_factory.h"
#include "platform/com/guid_text.h"
#include "platform/com/marshal.h"
#include "platform/com/remote_access.h"
#include "platform/com/remoting_runtime.h"
#include "platform/com/tests/local_server/probe_object.h"
#include "platform/com/tests/registry_root.h"
#include "platform/win/debug_output.h"
#include "platform/win/machine_root.h"

using namespace quor::com;
using namespace quor::probe;

namespace {

constexpr char kSecret[] = "correct horse battery staple";
constexpr GUID kAppId = "{5A1C3E77-2B4D-4F6A-8C9E-0D1F2A3B4C5D}"_guid;

IUnknown* identity_of(IUnknown* object) {
    CComPtr<IUnknown> identity;
    if (object) object->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity));
    return identity.p;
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
        ASSERT_EQ(reg::write_text(HKEY_CLASSES_ROOT, "CLSID\\" + to_string(clsid), "AppID", to_string(kAppId)), S_OK);
        ASSERT_EQ(reg::write_text(HKEY_CLASSES_ROOT, "AppID\\" + to_string(kAppId), "DllSurrogate", ""), S_OK);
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
    static std::string event_log() {
        std::ifstream in(quor::win::machine_root() / "logs" / "eventlog.txt");
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    CComPtr<IClassFactory> factory_{new ClassFactory<Probe>};
    DWORD cookie_ = 0;
    RemoteAccessSettings settings_;
    RemoteAccessServer server_;
};

TEST_F(RemoteAccess, IsOffByDefaultAndListensOnLoopback) {
    const RemoteAccessSettings settings = remote_access_settings();
    EXPECT_FALSE(settings.enabled);
    EXPECT_EQ(settings.address, "127.0.0.1");
    EXPECT_EQ(settings.port, 4135);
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

TEST_F(RemoteAccess, RefusalsAreLoggedWithoutTheSecret) {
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
        EXPECT_NE(event_log().find(c.reason), std::string::npos) << c.reason;
    }
    const std::string log = event_log();
    EXPECT_NE(log.find("Remote access from 127.0.0.1:"), std::string::npos);
    EXPECT_EQ(log.find(kSecret), std::string::npos);
    EXPECT_EQ(log.find("wrong but long"), std::string::npos);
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

}  // namespace
