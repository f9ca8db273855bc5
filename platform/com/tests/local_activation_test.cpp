// Activation of local servers across processes: locks on a server's class
// object, single-use class objects and classes served by a service. This
// test program is the client; the probe server (tests/local_server) is the
// server, started by activation or by the service control manager.
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <thread>

#include "platform/com/guid_text.h"
#include "platform/com/tests/eventually.h"
#include "platform/com/tests/local_server/probe_object.h"
#include "platform/com/tests/registry_root.h"
#include "platform/win/process.h"
#include "platform/win/service.h"

using namespace quor::com;
using namespace quor::probe;

namespace {

using quor::com::testing::eventually;
using quor::com::testing::kBound;
constexpr const char* kServiceName = "QuorProbe";
constexpr GUID kProbeAppId = "{C3E1A2B4-7D5F-4E60-9A1B-2C3D4E5F6080}"_guid;

// Whether process `pid` ends within the bound, waited for on its pidfd.
bool ends_within_bound(LONG pid) {
    const int fd = static_cast<int>(::syscall(SYS_pidfd_open, static_cast<pid_t>(pid), 0));
    if (fd < 0) return errno == ESRCH;  // gone already
    pollfd entry{fd, POLLIN, 0};
    const int ready = ::poll(&entry, 1, static_cast<int>(std::chrono::milliseconds(kBound).count()));
    ::close(fd);
    return ready == 1;
}

LONG objects_of(IProbe* probe) {
    LONG count = 0;
    return SUCCEEDED(probe->get_Objects(&count)) ? count : -1;
}

struct ServiceHandleCloser {
    void operator()(SC_HANDLE handle) const { CloseServiceHandle(handle); }
};
using ServiceHandle = std::unique_ptr<SC_HANDLE__, ServiceHandleCloser>;

class LocalActivation : public quor::com::testing::RegistryRootTest {
protected:
    void TearDown() override {
        // Every server this test started must be gone before its root is.
        for (LONG pid : servers_) EXPECT_TRUE(ends_within_bound(pid)) << pid;
        RegistryRootTest::TearDown();
    }

    static void register_class(const std::string& name, const std::string& value) {
        reg::Batch batch;
        batch.text(HKEY_CLASSES_ROOT, "CLSID\\" + to_string(kProbeClass), name, value);
        ASSERT_EQ(batch.result, S_OK);
    }
    static void register_server(const std::string& command) {
        reg::Batch batch;
        batch.text(HKEY_CLASSES_ROOT, "CLSID\\" + to_string(kProbeClass) + "\\LocalServer32", "", command);
        ASSERT_EQ(batch.result, S_OK);
    }
    // The probe class served by the service `service`, named through its AppID.
    static void register_service_class(const std::string& service) {
        register_class("AppID", to_string(kProbeAppId));
        reg::Batch batch;
        batch.text(HKEY_CLASSES_ROOT, "AppID\\" + to_string(kProbeAppId), "LocalService", service);
        ASSERT_EQ(batch.result, S_OK);
    }

    // The probe server installed as the service kServiceName.
    static ServiceHandle install_probe_service() {
        const ServiceHandle manager(OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS));
        EXPECT_TRUE(manager);
        if (!manager) return nullptr;
        const std::string image = std::string("\"") + QUOR_PROBE_SERVER + "\" --service";
        return ServiceHandle(CreateServiceA(manager.get(), kServiceName, "Quor probe", SERVICE_ALL_ACCESS,
                                            SERVICE_WIN32_OWN_PROCESS, SERVICE_DEMAND_START, SERVICE_ERROR_NORMAL,
                                            image.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr));
    }

    static CComPtr<IClassFactory> class_object() {
        CComPtr<IClassFactory> factory;
        EXPECT_EQ(CoGetClassObject(kProbeClass, CLSCTX_LOCAL_SERVER, nullptr, IClassFactory::iid,
                                   reinterpret_cast<void**>(&factory)),
                  S_OK);
        return factory;
    }

    // A probe of `factory` (or of a new activation); its server's process id
    // is kept for TearDown.
    CComPtr<IProbe> make(IClassFactory* factory = nullptr) {
        CComPtr<IProbe> probe;
        const HRESULT made =
            factory ? factory->CreateInstance(nullptr, IProbe::iid, reinterpret_cast<void**>(&probe))
                    : CoCreateInstance(kProbeClass, nullptr, CLSCTX_LOCAL_SERVER, IProbe::iid,
                                       reinterpret_cast<void**>(&probe));
        EXPECT_EQ(made, S_OK);
        if (probe) servers_.push_back(pid_of(probe));
        return probe;
    }
    static LONG pid_of(IProbe* probe) {
        LONG pid = 0;
        if (!probe) return 0;
        EXPECT_EQ(probe->get_ProcessId(&pid), S_OK);
        EXPECT_NE(pid, static_cast<LONG>(::getpid()));
        return pid;
    }

    std::vector<LONG> servers_;
};

TEST_F(LocalActivation, ALockKeepsTheServerUntilUnLock) {
    register_server(QUOR_PROBE_SERVER);
    CComPtr<IClassFactory> factory = class_object();
    ASSERT_TRUE(factory);
    CComPtr<IProbe> probe = make(factory);
    ASSERT_TRUE(probe);
    const LONG server = pid_of(probe);
    // The server counts this process's locks: an UnLock more than its locks is refused.
    EXPECT_EQ(factory->LockServer(TRUE), S_OK);
    EXPECT_EQ(factory->LockServer(FALSE), S_OK);
    EXPECT_EQ(factory->LockServer(FALSE), E_UNEXPECTED);

    ASSERT_EQ(factory->LockServer(TRUE), S_OK);
    probe.Release();  // its last object
    // Still there for the lock: the next object comes from the same process.
    EXPECT_EQ(pid_of(make(factory)), server);
    EXPECT_EQ(factory->LockServer(FALSE), S_OK);
    EXPECT_TRUE(ends_within_bound(server));
}

TEST_F(LocalActivation, AClientKilledWithALockLetsTheServerEnd) {
    register_server(QUOR_PROBE_SERVER);
    CComPtr<IClassFactory> factory = class_object();
    ASSERT_TRUE(factory);
    CComPtr<IProbe> mine = make(factory);
    ASSERT_TRUE(mine);
    HANDLE client = quor::win::start_process(QUOR_PROBE_SERVER, {"--lock"});
    ASSERT_NE(client, nullptr);
    // The client locks before it makes its probe.
    EXPECT_TRUE(eventually([&] { return objects_of(mine) == 2; }));
    // Its lock is its own: this process cannot let go of it.
    EXPECT_EQ(factory->LockServer(FALSE), E_UNEXPECTED);
    ASSERT_TRUE(TerminateProcess(client, 9));
    EXPECT_EQ(WaitForSingleObject(client, static_cast<DWORD>(std::chrono::milliseconds(kBound).count())),
              WAIT_OBJECT_0);
    CloseHandle(client);
    mine.Release();
    EXPECT_TRUE(ends_within_bound(servers_.front()));
}

TEST_F(LocalActivation, EachActivationOfASingleUseClassStartsAServer) {
    register_server(std::string(QUOR_PROBE_SERVER) + " --single-use");
    CComPtr<IProbe> first = make();
    CComPtr<IProbe> second = make();
    ASSERT_TRUE(first && second);
    EXPECT_NE(pid_of(first), pid_of(second));
    // A client that holds the class object goes on asking it; the next client does not find it.
    CComPtr<IClassFactory> factory = class_object();
    ASSERT_TRUE(factory);
    CComPtr<IProbe> kept = make(factory);  // keeps its server
    const LONG held = pid_of(kept);
    EXPECT_EQ(pid_of(make(factory)), held);
    CComPtr<IProbe> next = make();
    ASSERT_TRUE(next);
    EXPECT_NE(pid_of(next), held);
}

// The service wins over the LocalServer32 that a program registered as
// both also writes.
TEST_F(LocalActivation, AClassOfALocalServiceStartsTheServiceEvenWithALocalServer32) {
    const ServiceHandle service = install_probe_service();
    ASSERT_TRUE(service);
    register_service_class(kServiceName);
    register_server(std::string("\"") + QUOR_PROBE_SERVER + "\"");
    CComPtr<IProbe> probe = make();
    ASSERT_TRUE(probe);
    SERVICE_STATUS status{};
    ASSERT_TRUE(QueryServiceStatus(service.get(), &status));
    EXPECT_EQ(status.dwCurrentState, SERVICE_RUNNING);
    // The service ends with its last probe, as the server program does.
    probe.Release();
    EXPECT_TRUE(eventually([&] {
        return QueryServiceStatus(service.get(), &status) && status.dwCurrentState == SERVICE_STOPPED;
    }));
}

// A stop that comes while a call is served waits for it before the server
// ends: the call is answered, and a call after the stop is refused.
TEST_F(LocalActivation, AStopWaitsForTheCallUnderWayAndRefusesTheNext) {
    const ServiceHandle service = install_probe_service();
    ASSERT_TRUE(service);
    register_service_class(kServiceName);
    CComPtr<IProbe> probe = make();
    ASSERT_TRUE(probe);
    std::atomic<HRESULT> held{E_PENDING};
    std::thread holding([&] {
        CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        held = probe->Hold(1000);
        CoUninitialize();
    });
    EXPECT_TRUE(eventually([&] {
        LONG count = 0;
        return SUCCEEDED(probe->get_Holding(&count)) && count == 1;
    }));
    SERVICE_STATUS status{};
    EXPECT_TRUE(ControlService(service.get(), SERVICE_CONTROL_STOP, &status));
    holding.join();
    EXPECT_EQ(held.load(), S_OK) << "the call under way at the stop is answered";
    LONG number = 0;
    EXPECT_NE(probe->get_Number(&number), S_OK);
    EXPECT_TRUE(eventually([&] {
        return QueryServiceStatus(service.get(), &status) && status.dwCurrentState == SERVICE_STOPPED;
    }));
}

TEST_F(LocalActivation, AServiceThatCannotStartFailsTheActivation) {
    struct Case {
        const char* app_id;   // the class's AppID value
        const char* service;  // that AppID's LocalService, or none
        HRESULT expected;
    };
    const std::string probe_app_id = to_string(kProbeAppId);
    const Case cases[] = {
        {probe_app_id.c_str(), "QuorAbsent", HRESULT_FROM_WIN32(ERROR_SERVICE_DOES_NOT_EXIST)},
        {probe_app_id.c_str(), "bad\\name", HRESULT_FROM_WIN32(ERROR_INVALID_NAME)},
        {"{C3E1A2B4-7D5F-4E60-9A1B-2C3D4E5F6081}", nullptr, REGDB_E_CLASSNOTREG},
        {"AppID\\..\\CLSID", nullptr, REGDB_E_CLASSNOTREG},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.app_id) + " " + (c.service ? c.service : "without LocalService"));
        register_class("AppID", c.app_id);
        if (c.service) {
            reg::Batch batch;
            batch.text(HKEY_CLASSES_ROOT, "AppID\\" + std::string(c.app_id), "LocalService", c.service);
            ASSERT_EQ(batch.result, S_OK);
        }
        CComPtr<IProbe> probe;
        EXPECT_EQ(CoCreateInstance(kProbeClass, nullptr, CLSCTX_LOCAL_SERVER, IProbe::iid,
                                   reinterpret_cast<void**>(&probe)),
                  c.expected);
    }
}

}  // namespace
