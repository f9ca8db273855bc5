// The executive's interfaces used from another process: the platform
// application stand-in serves the executive, its settings object and its
// monitor in a process of its own; this test process is the configuration
// utility that reads and writes the settings and the viewer that receives
// the monitor's events.
#include "remote/client/tests/platform_process.h"

#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "platform/com/marshal.h"
#include "platform/com/remoting_runtime.h"
#include "remote/client/gorsatt_interfaces.h"
#include "remote/error_definitions/kv_scpi_err_def.h"
#include "remote/monitor/tests/monitor_fixture.h"

namespace quor::remote::testing {

namespace {

using namespace LINDRELLib;
using namespace MorvaneLib;

struct CarriedCase {
    const char* name;
    IID iid;
};

// Every interface with a table that the remote-control deliverables declare.
const CarriedCase kCarried[] = {
    {"IKvTelemand", IKvTelemand::iid},
    {"IGorsatt", IGorsatt::iid},
    {"_IGorsattEvents", DIID__IGorsattEvents},
    {"IKvServers", IKvServers::iid},
    {"IKvServerEx", IKvServerEx::iid},
    {"IKvSCPIAccess", GorsattLib::IKvSCPIAccess::iid},
    {"_IKvSCPIAccessEvents", GorsattLib::_IKvSCPIAccessEvents::iid},
    {"IKvSubsystemConfig", IKvSubsystemConfig::iid},
    {"IKvMonitoringConfig", IKvMonitoringConfig::iid},
    {"IKvResProviderConfig", IKvResProviderConfig::iid},
    {"IKvCommConfig", IKvCommConfig::iid},
    {"IKvMsgExchangeConfig", IKvMsgExchangeConfig::iid},
    {"IKvRs232Config", IKvRs232Config::iid},
    {"IKvGpibConfig", IKvGpibConfig::iid},
    {"_ILindrelObjectEvents", _ILindrelObjectEvents::iid},
    {"IKvPersistObject", IKvPersistObject::iid},
    {"IKvRecipientConfig", IKvRecipientConfig::iid},
    {"IKvMacro", IKvMacro::iid},
    {"IKvRecipientConfigCollection", IKvRecipientConfigCollection::iid},
    {"IKvMacroCollection", IKvMacroCollection::iid},
    {"IKvMonitoring", IKvMonitoring::iid},
    {"_IKvMonitoringEvents", _IKvMonitoringEvents::iid},
    {"IWendrilObjectAdmin", IWendrilObjectAdmin::iid},
    {"IHestrinMonitor", IHestrinMonitor::iid},
    {"IKvScpiErrDef", IKvScpiErrDef::iid},
};

// A proxy can be made of each: its table describes every slot.
TEST(CarriedInterfaces, EveryInterfaceWithATableHasAProxy) {
    for (const CarriedCase& c : kCarried) {
        SCOPED_TRACE(c.name);
        EXPECT_NE(quor::com::find_marshalled_interface(c.iid), nullptr);
        EXPECT_NE(quor::com::proxy_layout(c.iid), nullptr);
    }
}

// The monitor tests' viewer, connected to a monitor of another process.
struct Viewing : MonitorTest {
    using MonitorTest::Connect;
    using MonitorTest::Disconnect;
};

// The traffic among the events a viewer saw (the status events between
// left out), once `count` such events arrived or the wait's bound passed.
std::vector<std::string> Traffic(Journal& journal, std::size_t count) {
    const auto traffic_of = [](const std::vector<std::string>& events) {
        std::vector<std::string> traffic;
        for (const std::string& event : events)
            if (!event.starts_with("StatusBytes(") && !event.starts_with("EventStatus(")) traffic.push_back(event);
        return traffic;
    };
    std::vector<std::string> traffic;
    for (std::size_t events = count; traffic.size() < count; ++events) {
        traffic = traffic_of(journal.WaitFor(events));
        if (journal.Count() < events) break;  // the bound passed
    }
    return traffic;
}

std::u16string Text(BSTR text) { return text ? std::u16string(text, SysStringLen(text)) : std::u16string(); }

// Whether `object` is a proxy of an object of another process.
bool FromAnotherProcess(IUnknown* object) {
    std::string endpoint;
    std::uint64_t oid = 0;
    return object && quor::com::remoting::proxy_origin(object, &endpoint, &oid) &&
           !quor::com::remoting::is_own_endpoint(endpoint);
}

// The platform's process serving the executive, found by this process
// through the running object table they share. A process shares the table
// of its first machine root only: each test runs in a process of its own,
// as CTest runs them.
class CarriedTest : public PlatformProcessTest {
protected:
    void SetUp() override {
        PlatformProcessTest::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_NE(quor::com::share_running_object_table(), E_FAIL);
    }
    void TearDown() override {
        // Its clean stop waits for instruments to settle, which these tests do not need.
        if (platform_) platform_->Kill();
        PlatformProcessTest::TearDown();
    }

    // What a display name binds, which must be the platform process's.
    template <class I>
    CComPtr<I> Bound(const char16_t* name) {
        CComPtr<I> bound;
        EXPECT_EQ(CoGetObject(name, nullptr, I::iid, reinterpret_cast<void**>(&bound)), S_OK);
        EXPECT_TRUE(FromAnotherProcess(bound));
        return FromAnotherProcess(bound) ? bound : nullptr;
    }
};

TEST_F(CarriedTest, TheSettingsObjectIsReadAndWrittenFromAnotherProcess) {
    CComPtr<IKvTelemand> main = Bound<IKvTelemand>(kMainName);
    ASSERT_TRUE(main);
    VARIANT_BOOL initialised = VARIANT_FALSE;
    ASSERT_EQ(main->get_SubsystemState(&initialised), S_OK);
    EXPECT_EQ(initialised, VARIANT_TRUE);
    CComPtr<IUnknown> config;
    ASSERT_EQ(main->get_ConfigObject(&config), S_OK);
    ASSERT_TRUE(config);

    CComQIPtr<IKvCommConfig> comm(config);
    ASSERT_TRUE(comm);
    ECommType type = COMM_DEBUG;
    ASSERT_EQ(comm->get_ActiveType(&type), S_OK);
    EXPECT_EQ(type, COMM_ACTIVEX);
    CComBSTR description;
    ASSERT_EQ(comm->get_CommDescription(&description), S_OK);
    EXPECT_EQ(Text(description), u"ActiveX access");

    CComQIPtr<IKvGpibConfig> gpib(config);
    ASSERT_TRUE(gpib);
    ASSERT_EQ(gpib->put_PrimaryAddress(7), S_OK);
    ASSERT_EQ(gpib->put_BusTimeout(TIMEOUT_3s), S_OK);
    LONG address = 0;
    ASSERT_EQ(gpib->get_PrimaryAddress(&address), S_OK);
    EXPECT_EQ(address, 7);

    CComQIPtr<IKvMonitoringConfig> monitoring(config);
    ASSERT_TRUE(monitoring);
    CComBSTR viewer(u"Quor.OtherViewer");
    ASSERT_EQ(monitoring->put_MonitorClassId(viewer), S_OK);
    CComBSTR read_back;
    ASSERT_EQ(monitoring->get_MonitorClassId(&read_back), S_OK);
    EXPECT_EQ(Text(read_back), u"Quor.OtherViewer");

    CComQIPtr<IKvResProviderConfig> records(config);
    ASSERT_TRUE(records);
    CComPtr<IKvMacroCollection> macros;
    EXPECT_EQ(records->get_MacroCollection(&macros), S_OK);
    EXPECT_FALSE(macros) << "the settings object holds no collection";

    // Saved by the platform's process, where the object lives.
    CComQIPtr<IKvSubsystemConfig> subsystem(config);
    ASSERT_TRUE(subsystem);
    ASSERT_EQ(subsystem->Save(), S_OK);
    std::ifstream file(*quor::win::map_path(kInstalledSettingsPath), std::ios::binary);
    const std::string saved((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    EXPECT_NE(saved.find("<Pad>7</Pad>"), std::string::npos) << saved;
    EXPECT_NE(saved.find("<Timeout>12</Timeout>"), std::string::npos) << saved;
    EXPECT_NE(saved.find("Quor.OtherViewer"), std::string::npos) << saved;

    // The executive's collection of servers comes along.
    CComPtr<IKvServers> servers;
    ASSERT_EQ(main->get_RemoteServers(&servers), S_OK);
    ASSERT_TRUE(servers);
    LONG count = -1;
    EXPECT_EQ(servers->get_Count(&count), S_OK);
    EXPECT_GE(count, 0);
}

TEST_F(CarriedTest, AViewerInAnotherProcessReceivesTheMonitorsEventsInOrder) {
    CComPtr<IUnknown> monitor = Bound<IUnknown>(kMonitorName);
    ASSERT_TRUE(monitor);
    CComQIPtr<IHestrinMonitor> hestrin(monitor);
    ASSERT_TRUE(hestrin);
    CComBSTR name;
    ASSERT_EQ(hestrin->get_DisplayName(&name), S_OK);
    EXPECT_EQ(Text(name), kMonitorDisplayName);
    DWORD cookie = 0;
    const std::shared_ptr<Journal> journal = Viewing::Connect(monitor, &cookie);
    ASSERT_NE(cookie, 0u);

    // Traffic from a client of this process, through the executive there:
    // each query answered before the next is written.
    CComPtr<GorsattLib::IKvSCPIAccess> access;
    ASSERT_EQ(access.CoCreateInstance(GorsattLib::CLSID_KvSCPIAccess, nullptr, CLSCTX_INPROC_SERVER), S_OK);
    for (const char16_t* message : {u"*IDN?\n", u"*ESE 4;*ESE?\n"}) {
        CComBSTR text(message);
        ASSERT_EQ(access->Write(text), S_OK);
        CComBSTR answer;
        ASSERT_EQ(access->get_Read(&answer), S_OK);
    }
    const std::vector<std::string> expected = {
        "Command(*IDN?\n)", "Response(Quor Engineering,YVS-81P,DEMO-0001,1.0)", "NewLine()",
        "Command(*ESE 4;)", "Command(*ESE?\n)", "Response(4)", "NewLine()",
    };
    EXPECT_EQ(Traffic(*journal, expected.size()), expected);

    CComQIPtr<IKvMonitoring> reading(monitor);
    ASSERT_TRUE(reading);
    BYTE esr = 0, ese = 0;
    EXPECT_EQ(reading->GetEventStatus(&esr, &ese), S_OK);
    EXPECT_EQ(ese, 4) << "the state the executive gave the monitor";
    Viewing::Disconnect(monitor, cookie);
}

// Whether every sink connected to `point` can be handed to this process:
// a sink of a process that has ended cannot (the wait's bound on it).
bool OnlyLiveSinksOnceSettled(IConnectionPoint& point) {
    for (const auto deadline = Clock::now() + kBound; Clock::now() < deadline; ::poll(nullptr, 0, 10)) {
        CComPtr<IEnumConnections> each;
        if (FAILED(point.EnumConnections(&each))) return false;
        HRESULT next = S_OK;
        for (CONNECTDATA data{}; (next = each->Next(1, &data, nullptr)) == S_OK;) data.pUnk->Release();
        if (next == S_FALSE) return true;
    }
    return false;
}

// A client killed without disconnecting its event sink leaves no sink of a
// process that is gone.
TEST_F(CarriedTest, TheEventSinksOfAClientThatEndedAreDisconnected) {
    CComPtr<IConnectionPointContainer> main = Bound<IConnectionPointContainer>(kMainName);
    ASSERT_TRUE(main);
    CComPtr<IConnectionPoint> point;
    ASSERT_EQ(main->FindConnectionPoint(DIID__IGorsattEvents, &point), S_OK);
    Child client({QUOR_SCPI_PROGRAM});
    client.Send("*IDN?\n");
    ASSERT_EQ(client.Line(), "Quor Engineering,YVS-81P,DEMO-0001,1.0");
    client.Kill();
    EXPECT_TRUE(OnlyLiveSinksOnceSettled(*point));
}

}  // namespace

}  // namespace quor::remote::testing
