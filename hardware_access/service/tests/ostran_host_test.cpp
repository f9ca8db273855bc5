// The program Ostran in a temporary machine root: its command line and
// registration, its start through the service manager on a client's
// activation, the one network model its clients share, a failed start-up,
// its stop, and the reservations of client processes. This test program is
// one client; quor-hardware is the other.
#include <signal.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "hardware_access/service/ostran_lib.h"
#include "hardware_access/service/tests/ostran_programs.h"
#include "outside/dorvik/dorvik_control.h"
#include "outside/event_manager/event_manager_control.h"
#include "platform/com/ccomvariant.h"
#include "platform/com/connection_point.h"
#include "platform/com/errorinfo.h"
#include "platform/com/guid_text.h"
#include "platform/com/marshal.h"
#include "platform/com/registry_text.h"
#include "platform/win/service.h"
#include "platform/win/sync.h"

using namespace ostran_testing;
using namespace std::chrono_literals;
namespace reg = quor::com::reg;

namespace {

const std::string kKeldrinKey = "CLSID\\" + quor::com::to_string(CLSID_Keldrin);
const std::string kReservationKey = "CLSID\\" + quor::com::to_string(CLSID_ModuleReservation);
const std::string kAppIdKey = "AppID\\{A7F48DBB-73D1-4737-B0E4-B4922576D019}";
constexpr char kServiceKey[] = "SYSTEM\\CurrentControlSet\\Services\\Ostran";
constexpr LONG kFirstModule = 0x00000100;  // 0 0 1 0 of the demonstration chassis
const std::vector<std::string> kFirstModuleAddress = {"0", "0", "1", "0"};

template <class Condition>
bool host_eventually(Condition condition) {
    const auto deadline = std::chrono::steady_clock::now() + kBound;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

// The running service's process, as its status file names it.
long service_pid() {
    const char* root = std::getenv("QUOR_ROOT");
    std::ifstream status(std::filesystem::path(root ? root : "") / "run" / "services" / "ostran.status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("pid=", 0) == 0) return std::atol(line.c_str() + 4);
    return 0;
}

std::string file_text(const std::filesystem::path& path) {
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

class OstranHost : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK); }
    void TearDown() override {
        EXPECT_TRUE(StopService());
        CoUninitialize();
    }

    std::string event_log() const { return file_text(root_.Path() / "logs" / "eventlog.txt"); }
    std::string hardware_events() const { return file_text(root_.Path() / "logs" / "HardwareEvents.log"); }

    // How often the hub heard the first module's reservation change.
    std::size_t first_module_announcements() const {
        const std::string events = hardware_events();
        const std::string line = "ReservationStatusChanged 7 00000100";
        std::size_t count = 0;
        for (std::size_t at = events.find(line); at != std::string::npos; at = events.find(line, at + 1)) ++count;
        return count;
    }

    static CindralLib::EReservationStatus reservation_of(IKeldrin* keldrin, LONG module) {
        CindralLib::EReservationStatus status = CindralLib::RES_STS_LOCKED_FOR_REMOVAL;
        EXPECT_EQ(keldrin->GetModuleReservationStatus(module, &status), S_OK);
        return status;
    }

    MachineRoot root_;
};

TEST_F(OstranHost, RegServerRegistersALocalServerWithoutService) {
    const Ran ran = RunToEnd(QUOR_OSTRAN, {"-regserver"});
    EXPECT_EQ(ran.status, 0);
    EXPECT_EQ(reg::read_text(HKEY_CLASSES_ROOT, kKeldrinKey + "\\LocalServer32"), std::string(QUOR_OSTRAN));
    EXPECT_EQ(reg::read_text(HKEY_CLASSES_ROOT, kReservationKey + "\\ProgID"), "Quor.Ostran.ModuleReservation.1");
    EXPECT_EQ(reg::read_text(HKEY_CLASSES_ROOT, "Quor.Ostran.Keldrin\\CurVer"), "Quor.Ostran.Keldrin.1");
    EXPECT_EQ(reg::read_text(HKEY_CLASSES_ROOT, kAppIdKey), "QUOR Ostran");
    EXPECT_EQ(reg::read_text(HKEY_CLASSES_ROOT, "AppID\\Ostran.EXE", "AppID"),
              "{A7F48DBB-73D1-4737-B0E4-B4922576D019}");
    EXPECT_FALSE(reg::read_text(HKEY_CLASSES_ROOT, kAppIdKey, "LocalService"));
    EXPECT_TRUE(reg::key_exists(HKEY_CLASSES_ROOT, "TypeLib\\{3C4B78E3-8202-11D5-A60E-00201855887F}\\1.0"));
    EXPECT_FALSE(reg::key_exists(HKEY_LOCAL_MACHINE, kServiceKey));
}

// The keyword must end the line: with more after it the program registers
// nothing and runs, and in a root without its AppID it ends with that
// registry error.
TEST_F(OstranHost, AKeywordThatDoesNotEndTheLineRunsTheServer) {
    const Ran ran = RunToEnd(QUOR_OSTRAN, {"-RegServer", "extra"});
    EXPECT_EQ(ran.status, static_cast<int>(ERROR_FILE_NOT_FOUND));
    EXPECT_FALSE(reg::key_exists(HKEY_CLASSES_ROOT, kKeldrinKey));
}

TEST_F(OstranHost, ServiceTwiceRecreatesTheEntryAndUnregServerKeepsOnlyTheAppIdKey) {
    ASSERT_EQ(RegisterService(), S_OK);
    EXPECT_EQ(reg::read_text(HKEY_CLASSES_ROOT, kAppIdKey, "LocalService"), "Ostran");
    EXPECT_EQ(reg::read_text(HKEY_CLASSES_ROOT, kAppIdKey, "ServiceParameters"), "-Service");
    ASSERT_EQ(reg::write_text(HKEY_LOCAL_MACHINE, kServiceKey, "ImagePath", "/old/Ostran"), S_OK);
    ASSERT_EQ(RegisterService(), S_OK);
    EXPECT_EQ(reg::read_text(HKEY_LOCAL_MACHINE, kServiceKey, "ImagePath"), "\"" + std::string(QUOR_OSTRAN) + "\"");
    EXPECT_EQ(reg::read_text(HKEY_LOCAL_MACHINE, kServiceKey, "Description"),
              "Manage access to QUOR Optical Test Modules");

    EXPECT_EQ(RunToEnd(QUOR_OSTRAN, {"/UnregServer"}).status, 0);
    EXPECT_TRUE(reg::key_exists(HKEY_CLASSES_ROOT, "AppID"));
    EXPECT_TRUE(reg::subkeys(HKEY_CLASSES_ROOT, "AppID").empty());
    for (const std::string& key : {kKeldrinKey, kReservationKey, std::string("Quor.Ostran.Keldrin"),
                                   std::string("Quor.Ostran.ModuleReservation.1"),
                                   std::string("TypeLib\\{3C4B78E3-8202-11D5-A60E-00201855887F}")})
        EXPECT_FALSE(reg::key_exists(HKEY_CLASSES_ROOT, key)) << key;
    EXPECT_FALSE(reg::key_exists(HKEY_LOCAL_MACHINE, kServiceKey));
}

// Not started by the manager, it runs as a local server in its own
// process, says so on standard output, and serves.
TEST_F(OstranHost, StartedByHandAfterServiceRegistrationRunsAsALocalServer) {
    ASSERT_EQ(RegisterService(), S_OK);
    Program server(QUOR_OSTRAN, {});
    EXPECT_EQ(server.ReadLine(), "Service started");
    CComPtr<IKeldrin4> keldrin;
    ASSERT_EQ(CreateKeldrin(&keldrin), S_OK);
    EXPECT_EQ(ModuleHandles(keldrin).size(), 4u);
    EXPECT_EQ(ServiceState(), SERVICE_STOPPED) << "the manager did not start it";
    keldrin.Release();
    EXPECT_EQ(server.Wait(200ms), -1) << "a local server runs on after its last client";
}

// With the service running and a client holding a module, a copy started
// by hand refuses, naming the running one, and ends changing nothing: the
// module stays refused to others and the service goes on serving.
TEST_F(OstranHost, ASecondStartRefusesNamingTheRunningServiceAndChangesNothing) {
    ASSERT_EQ(RegisterService(), S_OK);
    CComPtr<IKeldrin4> keldrin;
    ASSERT_EQ(CreateKeldrin(&keldrin), S_OK);
    ASSERT_EQ(keldrin->ReserveModule(kFirstModule, CindralLib::RES_STS_IN_USE), S_OK);
    const std::string registration = file_text(root_.Path() / "registry.dat");

    Program second(QUOR_OSTRAN, {});
    const auto said = second.ReadLine();
    ASSERT_TRUE(said) << "the second start said nothing";
    const std::string running = std::to_string(service_pid());
    EXPECT_EQ(*said, "Ostran already runs for this machine root (process " + running + "); this start changes nothing");
    EXPECT_EQ(second.Wait(), static_cast<int>(ERROR_SERVICE_ALREADY_RUNNING & 0xFF)) << "its low byte, as exit status";

    std::vector<std::string> reserve = {"reserve"};
    reserve.insert(reserve.end(), kFirstModuleAddress.begin(), kFirstModuleAddress.end());
    const Ran other = RunToEnd(QUOR_HARDWARE, reserve);
    EXPECT_EQ(other.status, 1) << other.output;
    EXPECT_EQ(other.output.find("Reserved"), std::string::npos) << other.output;
    // The running service's class registration outlived the second start.
    CComPtr<IKeldrin4> again;
    EXPECT_EQ(CreateKeldrin(&again), S_OK);
    EXPECT_EQ(reservation_of(again, kFirstModule), CindralLib::RES_STS_IN_USE);
    EXPECT_EQ(file_text(root_.Path() / "registry.dat"), registration);
    EXPECT_EQ(keldrin->ReleaseModule(kFirstModule), S_OK);
}

// Late binding from another process goes through IKeldrinDispatch itself,
// as the object answers no IDispatch of its own: names, calls, property
// gets and the refusal of an argument of the wrong type.
TEST_F(OstranHost, ClientsOfOtherProcessesBindLateThroughTheDualInterface) {
    ASSERT_EQ(RegisterService(), S_OK);
    CComPtr<IKeldrinDispatch> dual;
    ASSERT_EQ(CoCreateInstance(CLSID_Keldrin, nullptr, CLSCTX_LOCAL_SERVER, IKeldrinDispatch::iid,
                               reinterpret_cast<void**>(&dual)),
              S_OK);
    LPOLESTR name = const_cast<LPOLESTR>(u"GetUnitList");
    DISPID id = 0;
    EXPECT_EQ(dual->GetIDsOfNames(IID_NULL, &name, 1, 0, &id), S_OK);
    EXPECT_EQ(id, 0x3E9);
    DISPPARAMS none{};
    CComVariant units;
    EXPECT_EQ(dual->Invoke(0x3E9, IID_NULL, 0, DISPATCH_METHOD, &none, &units, nullptr, nullptr), S_OK);
    EXPECT_TRUE(units.vt & VT_ARRAY) << units.vt;
    CComVariant platform;
    EXPECT_EQ(dual->Invoke(0x4B0, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, &platform, nullptr, nullptr), S_OK);
    EXPECT_NE(platform.vt, VT_EMPTY);
    CComVariant text(u"not a handle");
    DISPPARAMS wrong{&text, nullptr, 1, 0};
    UINT bad = 99;
    EXPECT_EQ(dual->Invoke(0x3F5, IID_NULL, 0, DISPATCH_METHOD, &wrong, nullptr, nullptr, &bad), DISP_E_TYPEMISMATCH);
    EXPECT_EQ(bad, 0u);
}

// A client's activation starts the service; two client processes share its
// one network model; the stop control ends it, and then a client's next
// call fails at once.
TEST_F(OstranHost, ClientsShareTheServiceUntilItStops) {
    ASSERT_EQ(RegisterService(), S_OK);
    CComPtr<IKeldrin4> keldrin;
    ASSERT_EQ(CreateKeldrin(&keldrin), S_OK);
    // The class objects are registered before it reports running.
    EXPECT_TRUE(host_eventually([] { return ServiceState() == SERVICE_RUNNING; }));
    EXPECT_NE(event_log().find("\tOstran\tcategory=0\tid=0\tService started\n"), std::string::npos);

    CComPtr<IUnknown> dispatch;
    EXPECT_EQ(keldrin->QueryInterface(IDispatch::iid, reinterpret_cast<void**>(&dispatch)), E_NOINTERFACE);
    CComPtr<IClassFactory> factory;
    ASSERT_EQ(CoGetClassObject(CLSID_Keldrin, CLSCTX_LOCAL_SERVER, nullptr, IClassFactory::iid,
                               reinterpret_cast<void**>(&factory)),
              S_OK);
    void* aggregated = nullptr;
    EXPECT_EQ(factory->CreateInstance(keldrin, IUnknown::iid, &aggregated), CLASS_E_NOAGGREGATION);
    factory.Release();

    ASSERT_EQ(keldrin->AddVirtualUnit(), S_OK);
    SAFEARRAY* units = nullptr;
    ASSERT_EQ(keldrin->GetUnitList(&units), S_OK);
    const std::vector<LONG> handles = quor::com::take_longs(units);
    ASSERT_EQ(handles.size(), 5u);
    char virtual_unit[64];
    std::snprintf(virtual_unit, sizeof(virtual_unit), "unit 0x%08X  type UNIT_TYPE_VIRTUAL",
                  static_cast<unsigned>(handles.back()));
    const Ran other = RunToEnd(QUOR_HARDWARE, {});
    EXPECT_EQ(other.status, 0) << other.output;
    EXPECT_NE(other.output.find(virtual_unit), std::string::npos) << other.output;

    ASSERT_TRUE(StopService());
    // Written once it has reported stopped.
    EXPECT_TRUE(host_eventually([&] { return event_log().find("\tService stopped\n") != std::string::npos; }));
    const auto asked = std::chrono::steady_clock::now();
    CindralLib::EReservationStatus status{};
    const HRESULT after = keldrin->GetModuleReservationStatus(kFirstModule, &status);
    EXPECT_LT(std::chrono::steady_clock::now() - asked, kBound);
    EXPECT_TRUE(after == RPC_E_DISCONNECTED || after == HRESULT_FROM_WIN32(RPC_S_SERVER_UNAVAILABLE) ||
                after == HRESULT_FROM_WIN32(RPC_S_CALL_FAILED))
        << std::hex << after;
    // The next activation starts it again, though the one that stopped may still be ending.
    CComPtr<IKeldrin4> again;
    EXPECT_EQ(CreateKeldrin(&again), S_OK);
    EXPECT_EQ(ModuleHandles(again).size(), 4u) << "a fresh model without the virtual unit";
}

// A start-up that failed answers every activation, of either class, with
// its result and text; the service runs on.
TEST_F(OstranHost, AFailedStartUpAnswersEveryActivation) {
    struct Case {
        const char* what;
        void (*arrange)();
        HRESULT expected;
    };
    const Case cases[] = {
        {"hub refused", [] { set_event_manager_setting(u"RefuseHub", E_OUTOFMEMORY); }, E_OUTOFMEMORY},
        {"ConfigPath missing", [] { reg::delete_value(HKEY_LOCAL_MACHINE, "SOFTWARE\\QUOR\\Shell\\1.0", "ConfigPath"); },
         OSTRAN_E_NO_POWER_FILE_KEY},
    };
    ASSERT_EQ(RegisterService(), S_OK);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(StopService());
        c.arrange();
        for (const CLSID& clsid : {CLSID_Keldrin, CLSID_Keldrin, CLSID_ModuleReservation}) {
            CComPtr<IUnknown> object;
            EXPECT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_LOCAL_SERVER, IUnknown::iid,
                                       reinterpret_cast<void**>(&object)),
                      c.expected);
            CComPtr<IErrorInfo> info;
            ASSERT_EQ(GetErrorInfo(0, &info), S_OK) << "the start-up's error comes with each refusal";
            BSTR text = nullptr;
            info->GetDescription(&text);
            if (c.expected == OSTRAN_E_NO_POWER_FILE_KEY) {
                EXPECT_EQ(quor::com::to_utf8(text), "No registry key exist to find the power information file.");
            }
            EXPECT_GT(SysStringLen(text), 0u);
            SysFreeString(text);
        }
        // The service reports running once its class objects are out, which
        // an activation may see first.
        EXPECT_TRUE(host_eventually([] { return ServiceState() == SERVICE_RUNNING; })) << ServiceState();
        set_event_manager_setting(u"RefuseHub", S_OK);
        reg::write_text(HKEY_LOCAL_MACHINE, "SOFTWARE\\QUOR\\Shell\\1.0", "ConfigPath", "C:\\Config");
    }
}

// A chassis file that the transport refuses leaves the service without
// hardware; the log says which file, line and attribute, and why.
TEST_F(OstranHost, ARefusedChassisFileIsLoggedWithItsPlace) {
    const std::filesystem::path chassis = root_.Path() / "bad-chassis.xml";
    std::ofstream(chassis) << "<chassis><hardware>\n<entry address=\"0.0.1.2\" id=\"--16385\"/>\n</hardware></chassis>";
    ASSERT_EQ(Dorvik::use_chassis_file(chassis.string()), ERROR_SUCCESS);
    ASSERT_EQ(RegisterService(), S_OK);
    CComPtr<IKeldrin4> keldrin;
    ASSERT_EQ(CreateKeldrin(&keldrin), S_OK);
    EXPECT_TRUE(ModuleHandles(keldrin).empty());
    EXPECT_NE(event_log().find("No connection to the hardware: 0x80004005 " + chassis.string() +
                               ":2: attribute \"id\" \"--16385\" is not a number"),
              std::string::npos)
        << event_log();
}

// The stop control is answered with stop pending at once; it lasts while
// the shutdown waits for "OstranMutex", held here, and "Service stopped"
// follows the end.
TEST_F(OstranHost, AStopControlReportsStopPendingUntilTheShutdownEnds) {
    ASSERT_EQ(RegisterService(), S_OK);
    ::setenv("QUOR_OSTRAN_MUTEX_WAIT", "10000", 1);
    CComPtr<IKeldrin4> keldrin;
    const HRESULT created = CreateKeldrin(&keldrin);
    ::unsetenv("QUOR_OSTRAN_MUTEX_WAIT");
    ASSERT_EQ(created, S_OK);
    ASSERT_TRUE(host_eventually([] { return ServiceState() == SERVICE_RUNNING; }));
    HANDLE mutex = OpenMutexA(MUTEX_ALL_ACCESS, FALSE, "OstranMutex");
    ASSERT_NE(mutex, nullptr);
    ASSERT_EQ(WaitForSingleObject(mutex, 5000), WAIT_OBJECT_0);

    ASSERT_TRUE(SendStopControl());
    EXPECT_TRUE(host_eventually([] { return ServiceState() == SERVICE_STOP_PENDING; }));
    EXPECT_EQ(event_log().find("\tService stopped\n"), std::string::npos);
    ReleaseMutex(mutex);
    CloseHandle(mutex);
    EXPECT_TRUE(host_eventually([] { return ServiceState() == SERVICE_STOPPED; }));
    EXPECT_TRUE(host_eventually([&] { return event_log().find("\tService stopped\n") != std::string::npos; }));
}

// Start-up waits for "OstranMutex" within its bound only: held by another
// process, the activation fails with the time-out soon after the bound.
TEST_F(OstranHost, AHeldOstranMutexFailsStartUpWithinTheBound) {
    ASSERT_EQ(RegisterService(), S_OK);
    HANDLE mutex = CreateMutexA(nullptr, TRUE, "OstranMutex");
    ASSERT_NE(mutex, nullptr);
    ::setenv("QUOR_OSTRAN_MUTEX_WAIT", "500", 1);
    const auto asked = std::chrono::steady_clock::now();
    CComPtr<IKeldrin4> keldrin;
    EXPECT_EQ(CreateKeldrin(&keldrin), HRESULT_FROM_WIN32(ERROR_TIMEOUT));
    EXPECT_LT(std::chrono::steady_clock::now() - asked, kBound);
    ::unsetenv("QUOR_OSTRAN_MUTEX_WAIT");
    ReleaseMutex(mutex);
    CloseHandle(mutex);
}

// A reservation belongs to the client process that made it: another one
// cannot release it, and it is released when its process is killed.
TEST_F(OstranHost, AReservationBelongsToItsClientProcess) {
    ASSERT_EQ(RegisterService(), S_OK);
    CComPtr<IKeldrin4> keldrin;
    ASSERT_EQ(CreateKeldrin(&keldrin), S_OK);

    // An address part above a byte is refused with the usage, not read as
    // the neighbouring part.
    for (const std::vector<std::string>& spilled : {std::vector<std::string>{"reserve", "0", "0", "0", "256"},
                                                    std::vector<std::string>{"reserve", "256", "0", "1", "0"}}) {
        const Ran refused = RunToEnd(QUOR_HARDWARE, spilled);
        EXPECT_EQ(refused.status, 2) << refused.output;
        EXPECT_EQ(refused.output.find("Reserved"), std::string::npos) << refused.output;
    }
    // A well-formed address where the chassis holds no module says so.
    const Ran empty = RunToEnd(QUOR_HARDWARE, {"reserve", "0", "0", "9", "0"});
    EXPECT_EQ(empty.status, 1) << empty.output;
    EXPECT_EQ(empty.output, "Module: there is no module at 0 0 9 0\n");

    ASSERT_EQ(keldrin->ReserveModule(kFirstModule, CindralLib::RES_STS_IN_USE), S_OK);
    std::vector<std::string> release = {"release"};
    release.insert(release.end(), kFirstModuleAddress.begin(), kFirstModuleAddress.end());
    const Ran refused = RunToEnd(QUOR_HARDWARE, release);
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.output.find("0x80070005"), std::string::npos) << refused.output;
    EXPECT_EQ(reservation_of(keldrin, kFirstModule), CindralLib::RES_STS_IN_USE);
    ASSERT_EQ(keldrin->ReleaseModule(kFirstModule), S_OK);

    std::vector<std::string> reserve = {"reserve"};
    reserve.insert(reserve.end(), kFirstModuleAddress.begin(), kFirstModuleAddress.end());
    Program holder(QUOR_HARDWARE, reserve);
    const auto said = holder.ReadLine();
    ASSERT_TRUE(said && said->rfind("Reserved module 0x00000100", 0) == 0) << said.value_or("(nothing)");
    EXPECT_EQ(reservation_of(keldrin, kFirstModule), CindralLib::RES_STS_IN_USE);
    EXPECT_EQ(keldrin->ReleaseModule(kFirstModule), E_ACCESSDENIED);
    holder.Kill();
    EXPECT_TRUE(host_eventually([&] { return reservation_of(keldrin, kFirstModule) == CindralLib::RES_STS_AVAILABLE; }));
    EXPECT_TRUE(host_eventually([&] {
        return first_module_announcements() == 4;  // reserved, released, reserved by the holder, released at its end
    })) << hardware_events();
}

// A service that dies leaves its reservations in the machine root: the one
// the next activation starts holds them for the holder while its process
// lives, and gives the module back once it has ended.
TEST_F(OstranHost, AReservationOutlivesTheServiceWhileItsHolderLives) {
    ASSERT_EQ(RegisterService(), S_OK);
    std::vector<std::string> reserve = {"reserve"};
    reserve.insert(reserve.end(), kFirstModuleAddress.begin(), kFirstModuleAddress.end());
    Program holder(QUOR_HARDWARE, reserve);
    const auto said = holder.ReadLine();
    ASSERT_TRUE(said && said->rfind("Reserved module 0x00000100", 0) == 0) << said.value_or("(nothing)");
    const long died = service_pid();
    ASSERT_GT(died, 0);
    ASSERT_EQ(::kill(died, SIGKILL), 0);
    ASSERT_TRUE(host_eventually([&] { return ::kill(died, 0) != 0; })) << "the service lives on";

    const Ran second = RunToEnd(QUOR_HARDWARE, reserve);
    EXPECT_EQ(second.status, 1) << second.output;
    EXPECT_NE(second.output.find("reserved by another client: process " + std::to_string(holder.Pid())),
              std::string::npos)
        << second.output;
    EXPECT_NE(service_pid(), died) << "started again";

    holder.Kill();
    const Ran third = RunToEnd(QUOR_HARDWARE, reserve);
    EXPECT_EQ(third.status, 0) << third.output;
    EXPECT_EQ(third.output.rfind("Reserved module 0x00000100", 0), 0u) << third.output;
}

// A remote-access link through the surrogate is a client of its own: the
// module it reserved is refused to others and released, announced, when the
// link ends with its client's process. The surrogate is not built with the
// service's interfaces: it finds them through the service's type library.
TEST_F(OstranHost, AReservationOfARemoteLinkThroughTheSurrogateIsReleasedWhenTheLinkEnds) {
    ASSERT_EQ(RegisterService(), S_OK);
    CComPtr<IKeldrin4> keldrin;
    // Running, so that the surrogate offers its class.
    ASSERT_EQ(CreateKeldrin(&keldrin), S_OK);
    const Ran configured = RunToEnd(QUOR_SURROGATE, {"--configure", "on", "--address", "127.0.0.1", "--port", "0"});
    ASSERT_EQ(configured.status, 0) << configured.output;
    Program surrogate(QUOR_SURROGATE, {});
    const auto listening = surrogate.ReadLine();
    const std::string prefix = "listening on 127.0.0.1:";
    ASSERT_TRUE(listening && listening->rfind(prefix, 0) == 0) << listening.value_or("(nothing)");

    Program remote(QUOR_REMOTE_CLIENT, {"127.0.0.1:" + listening->substr(prefix.size()), "100"});
    ASSERT_EQ(remote.ReadLine(), "Reserved");
    EXPECT_EQ(reservation_of(keldrin, kFirstModule), CindralLib::RES_STS_IN_USE);
    EXPECT_EQ(keldrin->ReleaseModule(kFirstModule), E_ACCESSDENIED) << "the link holds it, not this process";
    remote.CloseInput();
    EXPECT_EQ(remote.Wait(), 0);
    EXPECT_TRUE(host_eventually([&] { return reservation_of(keldrin, kFirstModule) == CindralLib::RES_STS_AVAILABLE; }));
    EXPECT_TRUE(host_eventually([&] {
        return first_module_announcements() == 2;  // reserved over the link, released at its end
    })) << hardware_events();
}

// Suspend and resume from the power-event source reach the service's
// listener: a query is granted, and after the resume the model is built
// afresh and serves.
TEST_F(OstranHost, PowerEventsReachTheService) {
    ASSERT_EQ(RegisterService(), S_OK);
    CComPtr<IKeldrin4> keldrin;
    ASSERT_EQ(CreateKeldrin(&keldrin), S_OK);
    ASSERT_EQ(keldrin->ReserveModule(kFirstModule, CindralLib::RES_STS_IN_USE), S_OK);
    const struct {
        const char* code;
        const char* said;
    } sent[] = {{"0", "Sent PBT_APMQUERYSUSPEND (0) to every window\n"},
                {"PBT_APMSUSPEND", "Sent PBT_APMSUSPEND (4) to every window\n"},
                {"0x12", "Sent PBT_APMRESUMEAUTOMATIC (18) to every window\n"}};
    for (const auto& s : sent) {
        const Ran ran = RunToEnd(QUOR_POWER_EVENT, {s.code});
        EXPECT_EQ(ran.status, 0) << s.code;  // the query is answered TRUE
        EXPECT_EQ(ran.output, s.said);
    }
    // The resume scanned afresh: every module is available again.
    EXPECT_EQ(reservation_of(keldrin, kFirstModule), CindralLib::RES_STS_AVAILABLE);
    EXPECT_EQ(ModuleHandles(keldrin).size(), 4u);
    EXPECT_EQ(keldrin->ReserveModule(kFirstModule, CindralLib::RES_STS_IN_USE), S_OK);
    EXPECT_EQ(keldrin->ReleaseModule(kFirstModule), S_OK);
}

// The lights and the trigger and synchronisation settings travel to a
// client in another process, their failures with their interface's error.
TEST_F(OstranHost, LightsAndTriggerSettingsServeAnotherProcess) {
    ASSERT_EQ(RegisterService(), S_OK);
    CComPtr<IKeldrin4> keldrin;
    ASSERT_EQ(CreateKeldrin(&keldrin), S_OK);
    constexpr LONG kFirstUnit = 0x0000010F;

    CComQIPtr<IPlatformLed> leds(keldrin.p);
    ASSERT_NE(leds.p, nullptr);
    ASSERT_EQ(leds->put_LockLed(VARIANT_TRUE), S_OK);
    VARIANT_BOOL lit = 5;
    ASSERT_EQ(leds->get_LockLed(&lit), S_OK);
    EXPECT_EQ(lit, VARIANT_TRUE);
    CComQIPtr<ILaserLed> laser(keldrin.p);
    ASSERT_NE(laser.p, nullptr);
    EXPECT_EQ(laser->ChangeLaserLedState(VARIANT_TRUE, 0, 0, 1, 0), S_OK);

    CComQIPtr<IConfigTrigger> trigger(keldrin.p);
    ASSERT_NE(trigger.p, nullptr);
    ASSERT_EQ(trigger->SetBncTrigIn(kFirstUnit, VARIANT_TRUE), S_OK);
    VARIANT_BOOL in = 5;
    ASSERT_EQ(trigger->GetBncTrigIn(kFirstUnit, &in), S_OK);
    EXPECT_EQ(in, VARIANT_TRUE);
    CindralLib::EConfigState state{};
    ASSERT_EQ(keldrin->TSState(&state), S_OK);
    EXPECT_EQ(state, CindralLib::CurrentConfiguration);
    BSTR name = nullptr;
    ASSERT_EQ(keldrin->TSConfigName(&name), S_OK);
    EXPECT_NE(name, nullptr);
    EXPECT_EQ(SysStringLen(name), 0u);
    SysFreeString(name);

    CComQIPtr<IConfigSync> sync(keldrin.p);
    ASSERT_NE(sync.p, nullptr);
    CindralLib::ESyncSource source{};
    EXPECT_EQ(sync->GetSyncSource(kFirstUnit, &source), E_HANDLE);
    CComPtr<IErrorInfo> info;
    ASSERT_EQ(GetErrorInfo(0, &info), S_OK);
    GUID guid{};
    info->GetGUID(&guid);
    EXPECT_EQ(guid, IConfigSync::iid);
}

}  // namespace

namespace {

std::size_t connections(IUnknown* keldrin, REFIID events) {
    CComQIPtr<IConnectionPointContainer> container(keldrin);
    CComPtr<IConnectionPoint> point;
    CComPtr<IEnumConnections> listed;
    if (!container || FAILED(container->FindConnectionPoint(events, &point)) ||
        FAILED(point->EnumConnections(&listed)))
        return 0;
    std::size_t count = 0;
    CONNECTDATA data{};
    while (listed->Next(1, &data, nullptr) == S_OK) {
        if (data.pUnk) data.pUnk->Release();
        ++count;
    }
    return count;
}

// A client listens to the service's own events while quor-chassis pulls a
// module out and plugs it back; the hub hears both, each before
// quor-chassis returns.
TEST_F(OstranHost, AListeningClientStaysAdvisedWhileQuorChassisPullsAndPlugsAModule) {
    ASSERT_EQ(RegisterService(), S_OK);
    CComPtr<IKeldrin4> keldrin;
    ASSERT_EQ(CreateKeldrin(&keldrin), S_OK);
    Program listener(QUOR_HARDWARE, {"events"});
    const auto said = listener.ReadLine();
    ASSERT_TRUE(said && said->rfind("Listening", 0) == 0) << said.value_or("(nothing)");
    EXPECT_EQ(connections(keldrin, _IKeldrinEvents::iid), 1u);
    EXPECT_EQ(connections(keldrin, _IKeldrinSpyEvents::iid), 1u);

    const Ran pulled = RunToEnd(QUOR_CHASSIS, {"pull", "0.0.1.0"});
    EXPECT_EQ(pulled.status, 0);
    EXPECT_EQ(pulled.output, "Pulled 0.0.1.0\n");
    EXPECT_NE(hardware_events().find("ModuleRemoved 2 00000100"), std::string::npos) << hardware_events();
    const auto modules = ModuleHandles(keldrin);
    EXPECT_EQ(std::find(modules.begin(), modules.end(), kFirstModule), modules.end());

    const Ran plugged = RunToEnd(QUOR_CHASSIS, {"plug", "0.0.1.0"});
    EXPECT_EQ(plugged.output, "Plugged 0.0.1.0\n");
    EXPECT_NE(hardware_events().find("ModuleAdded 1 00000100"), std::string::npos) << hardware_events();
    EXPECT_EQ(reservation_of(keldrin, kFirstModule), CindralLib::RES_STS_AVAILABLE);
    ASSERT_EQ(keldrin->ReserveModule(kFirstModule, CindralLib::RES_STS_IN_USE), S_OK);

    // The listener printed each, in order, with its time, type and module.
    const char* const printed[] = {"Hardware ModuleRemoved module 0x00000100", "Hardware ModuleAdded module 0x00000100",
                                   "Hardware ReservationStatusChanged module 0x00000100"};
    for (const char* expected : printed) {
        const auto line = listener.ReadLine();
        ASSERT_TRUE(line) << "nothing printed for " << expected;
        // "HH:MM:SS.mmm " first.
        ASSERT_GT(line->size(), 13u) << *line;
        EXPECT_EQ((*line)[2], ':') << *line;
        EXPECT_EQ((*line)[8], '.') << *line;
        EXPECT_EQ(line->substr(13), expected);
    }

    listener.CloseInput();
    EXPECT_EQ(listener.Wait(), 0);
    EXPECT_TRUE(host_eventually([&] { return connections(keldrin, _IKeldrinEvents::iid) == 0; }));
}

}  // namespace

namespace {

// A sanitizer's reports of the programs started meanwhile go to files of a
// folder of the root, which the test then finds empty.
class SanitizerReports {
public:
    explicit SanitizerReports(const std::filesystem::path& folder) : folder_(folder) {
        std::filesystem::create_directories(folder_);
        const char* saved = std::getenv("ASAN_OPTIONS");
        if (saved) saved_ = saved;
        const std::string options = (saved_.empty() ? "" : saved_ + ":") + "log_path=" + (folder_ / "report").string();
        ::setenv("ASAN_OPTIONS", options.c_str(), 1);
    }
    ~SanitizerReports() {
        if (saved_.empty()) ::unsetenv("ASAN_OPTIONS");
        else ::setenv("ASAN_OPTIONS", saved_.c_str(), 1);
    }
    std::string Reports() const {
        std::string all;
        for (const auto& file : std::filesystem::directory_iterator(folder_)) all += file_text(file.path());
        return all;
    }

private:
    std::filesystem::path folder_;
    std::string saved_;
};

// The rounds of a stop probe: a few by default, as many as QUOR_STOP_ROUNDS
// says for a long run by hand.
int StopRounds(int fallback) {
    const char* rounds = std::getenv("QUOR_STOP_ROUNDS");
    return rounds && std::atoi(rounds) > 0 ? std::atoi(rounds) : fallback;
}

// Client threads that call the service until they are told to stop: each
// makes a new reservation object every ten calls, from a class object taken
// while the service ran, and checks a module's status between.
class CallingClients {
public:
    CallingClients(IKeldrin4* keldrin, IClassFactory* reservations) {
        for (int i = 0; i < 3; ++i)
            threads_.emplace_back([this, keldrin = CComPtr<IKeldrin4>(keldrin),
                                   factory = CComPtr<IClassFactory>(reservations)] { Call(keldrin, factory); });
    }
    ~CallingClients() {
        done_ = true;
        for (std::thread& thread : threads_) thread.join();
    }
    int Calls() const { return calls_.load(); }

private:
    void Call(IKeldrin4* keldrin, IClassFactory* factory) {
        CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        CComPtr<IModuleReservation> reservation;
        for (int call = 0; !done_; ++call) {
            if (call % 10 == 0) {
                reservation.Release();
                factory->CreateInstance(nullptr, IModuleReservation::iid, reinterpret_cast<void**>(&reservation));
            }
            if (reservation) reservation->ReserveModuleFromHandle(kFirstModule);
            CindralLib::EReservationStatus status{};
            keldrin->GetModuleReservationStatus(kFirstModule, &status);
            ++calls_;
        }
        reservation.Release();
        CoUninitialize();
    }

    std::atomic<bool> done_{false};
    std::atomic<int> calls_{0};
    std::vector<std::thread> threads_;
};

}  // namespace

// Clients call the service while it stops: no call is served once the
// process ends its main, so every stop ends the process within the bound,
// with no sanitizer report, and the clients' calls fail plainly.
TEST_F(OstranHost, StopsUnderCallsEndTheProcessCleanly) {
    const SanitizerReports sanitizer(root_.Path() / "sanitizer");
    quor::com::set_call_bound(10000);
    ASSERT_EQ(RegisterService(), S_OK);
    const int rounds = StopRounds(5);
    for (int round = 0; round < rounds; ++round) {
        CComPtr<IKeldrin4> keldrin;
        ASSERT_EQ(CreateKeldrin(&keldrin), S_OK) << "round " << round;
        CComPtr<IClassFactory> factory;
        ASSERT_EQ(CoGetClassObject(CLSID_ModuleReservation, CLSCTX_LOCAL_SERVER, nullptr, IClassFactory::iid,
                                   reinterpret_cast<void**>(&factory)),
                  S_OK);
        {
            const CallingClients clients(keldrin, factory);
            EXPECT_TRUE(host_eventually([&] { return clients.Calls() >= 30; }));
            ASSERT_TRUE(StopService()) << "round " << round << ": the service did not end";
        }
        ASSERT_EQ(sanitizer.Reports(), "") << "round " << round;
    }
    quor::com::set_call_bound(120000);
}

// Activations that come while the service stops wait for the stop and
// start it anew; the stop control says so at once, and never runs out its
// bound waiting for a stop that an activation undid.
TEST_F(OstranHost, AStopUnderActivationsEndsOrTellsTheRestart) {
    ASSERT_EQ(RegisterService(), S_OK);
    std::atomic<bool> done{false};
    std::thread activating([&done] {
        CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        while (!done) {
            CComPtr<IKeldrin4> keldrin;
            if (SUCCEEDED(CreateKeldrin(&keldrin))) ModuleHandles(keldrin);
        }
        CoUninitialize();
    });
    const int rounds = StopRounds(4);
    for (int round = 0; round < rounds; ++round) {
        EXPECT_TRUE(host_eventually([] { return ServiceState() == SERVICE_RUNNING; })) << "round " << round;
        const long stopped = service_pid();
        const Ran stop = RunToEnd(QUOR_SERVICE_CONTROL, {"stop", "Ostran"});
        EXPECT_EQ(stop.status, 0) << "round " << round << ": " << stop.output;
        const std::string restarted = "Ostran stopped, and an activation started it again (process ";
        EXPECT_TRUE(stop.output.find("Ostran: stopped") != std::string::npos ||
                    (stop.output.find(restarted) != std::string::npos &&
                     stop.output.find(restarted + std::to_string(stopped) + ")") == std::string::npos))
            << "round " << round << ": " << stop.output;
    }
    done = true;
    activating.join();
}
