/*
 * Checks the handler as the rest of the server meets it: its records and what they send over the
 * link, the COM objects it registers under a mounted path, the order in which its processors hear
 * of a start, and the type library that describes its objects. Most tests start an application
 * over the module peer and then look at the database, the interface manager or the peer's
 * messages. Records are touched under the database key, which is let go before the COM side is
 * asked.
 */
#include "instruments/transport/server/test_case_host/test_case_handler_host.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "instruments/transport/database/db_access_lock.h"
#include "instruments/transport/object_model/pirrow_type_library.h"
#include "instruments/transport/test_case/handler/processor_tch_test_inject.h"
#include "instruments/transport/server/test_case_host/com_test_injection.h"
#include "instruments/transport/server/test_case_host/tests/module_fixture.h"

namespace {

using host_testing::HostApplication;

TEST(TestCaseHandlerHost, RecordsAndTheirPlaceOnTheLink) {
    HostApplication application;
    application.Start();
    TestCaseHandlerHost& handler = *application.handler;
    for (const char* name : {"AppParam", "Configuration", "Injection", "Statistic", "Structure",
                             "LeafBranchStructure", "State"})
        EXPECT_NE(application.manager.Find(DbObjectIdentifier("TestCaseHandler", name)), nullptr) << name;
    EXPECT_EQ(handler.GetStructure()->GetOwner(), &handler);
    EXPECT_TRUE(handler.GetTestState()->IsLocal());
    // The search for "State" is case-sensitive and does not match "Statistic", so the statistics'
    // own messages pass it. Their events are collected as hex, and the list must hold a single one
    // with the body 03.
    std::vector<std::string> statistic_messages;
    for (const ModulePeer::Message& message : application.Peer().Messages()) {
        EXPECT_EQ(message.key.find("State"), std::string::npos) << "the state never travels";
        if (message.key == host_testing::kStatisticKey && message.operation == ModulePeer::Event)
            statistic_messages.push_back(ModulePeer::ToHex(message.body));
    }
    EXPECT_EQ(statistic_messages, std::vector<std::string>{"03"}) << "Activate makes the statistics visible";
    EXPECT_TRUE(handler.GetStatistic()->GetIsMounted() == false);
}

TEST(TestCaseHandlerHost, MountRegistersTheObjectsInOrderUntilOneIsRefused) {
    HostApplication application;
    application.Start();
    TestCaseHandlerHost& handler = *application.handler;
    // Mounted and unmounted under the key, as the tree does it.
    auto mount = [&](const std::string& at) {
        DbAccessKey key(&application.manager);
        handler.Mount(at, 0);
    };
    auto unmount = [&] {
        DbAccessKey key(&application.manager);
        handler.Unmount();
    };
    // An unmount with nothing mounted has to be harmless and leaves the description a later
    // unmount leaves too.
    unmount();
    EXPECT_EQ(handler.GetDescription(), "INVALID") << "never mounted: nothing fails";

    const std::string path = "/Pirrow/Test[@id='1']/";
    mount(path);
    EXPECT_EQ(handler.GetDescription(), path);
    for (const char* name : {"Statistic", "Configuration", "Injection"}) {
        CComPtr<IDispatch> found;
        EXPECT_EQ(application.interfaces.GetInterface(path + name, &found.p), S_OK);
        EXPECT_NE(found.p, nullptr) << name;
    }
    // GetInterface answers S_OK for a path that is not registered as well, so it is the pointer
    // that tells whether an object is there.
    CComPtr<IDispatch> taken;
    application.interfaces.GetInterface(path + "Injection", &taken.p);
    // With just Injection taken out, Statistic still stands under the same path. The second mount
    // is refused at Statistic and stops, so it does not get as far as putting Injection back.
    application.interfaces.RemoveInterface(path + "Injection");
    mount(path);
    CComPtr<IDispatch> again;
    EXPECT_EQ(application.interfaces.GetInterface(path + "Injection", &again.p), S_OK);
    EXPECT_EQ(again.p, nullptr) << "the refused Statistic key ends the registering";

    unmount();
    EXPECT_EQ(handler.GetDescription(), "INVALID");
    CComPtr<IDispatch> gone;
    application.interfaces.GetInterface(path + "Statistic", &gone.p);
    EXPECT_EQ(gone.p, nullptr);
}

// The injection processor registers before the state processor, so a start
// reaches it in the state it was requested in.
TEST(TestCaseHandlerHost, AStartReachesTheInjectionProcessorBeforeTheStateProcessor) {
    // Stands in for the injection processor and notes the test state at the moment OnStart reaches
    // it. A value of -1 means that it was not called.
    struct Probe : ProcessorTchTestInject {
        Probe(TestCaseHandlerHost& handler) : ProcessorTchTestInject(*handler.GetInjection(), handler.GetActiveTestApps()),
                                              handler_(handler) {}
        void OnStart() override { seen = handler_.GetTestState()->GetTestState(); }
        TestCaseHandlerHost& handler_;
        int seen = -1;
    };
    struct ProbeHost : TestCaseHandlerHost {
        ProbeHost() : TestCaseHandlerHost(ApfIdentifier("TestCaseHandler", 103)) {}
        // Puts the probe in where the handler would put its own processor: it must be both set and
        // returned. The host keeps a plain pointer to read the result from later.
        ProcessorTchTestInject* CreateTestInjectProcessor() override {
            probe = new Probe(*this);
            SetTestInjectProcessor(probe);
            return probe;
        }
        Probe* probe = nullptr;
    };
    // The application takes the host made here instead of making one, and adds it to its factory.
    // The module comes after it because it works on the application's peer, and so is also
    // destroyed first.
    HostApplication application(true, new ProbeHost);
    TestCaseModule module(application.Peer());
    application.AddTestNode();
    application.Start();
    ASSERT_TRUE(host_testing::MountTest(application));
    ASSERT_EQ(application.handler->GetComInjection()->put_RunningStatus(VARIANT_TRUE), S_OK);
    // MountTest ends in this state and the start moves it on. Had the state processor been told
    // first, the probe would have seen the state after the start.
    EXPECT_EQ(static_cast<ProbeHost*>(application.handler)->probe->seen, TestStateMonitoringStopped);
}

TEST(TestCaseHandlerHost, ObjectsHeldAfterTheRecordsAnswerEPointer) {
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    HostApplication application;
    application.Start();
    // The reference keeps the object alive past Stop, which destroys the records it reads. Calls
    // must then answer an error instead of reaching for them.
    CComPtr<quor::transport::ComTestInjection> held(application.handler->GetComInjection());
    application.Stop();
    BOOL running = FALSE;
    EXPECT_EQ(held->get_RunningStatus(&running), E_POINTER);
    EXPECT_EQ(held->put_RunningStatus(VARIANT_TRUE), E_POINTER);
    // Let go by hand, because the pointer would otherwise release the object at the end of the
    // test, after CoUninitialize.
    held.Release();
    CoUninitialize();
}

// Each test object answers its own interface, IBaseObject, IDispatch, error
// information and its connection points; no class information, no layer base.
TEST(TestCaseHandlerHost, TheObjectsAnswerTheirInterfacesOnly) {
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    HostApplication application;
    application.Start();
    TestCaseHandlerHost& handler = *application.handler;
    const std::pair<IUnknown*, IID> objects[] = {
        {static_cast<ITestConfiguration*>(handler.GetComConfiguration()), ITestConfiguration::iid},
        {static_cast<ITestInjection*>(handler.GetComInjection()), ITestInjection::iid},
        {static_cast<ITestStatistic*>(handler.GetComStatistic()), ITestStatistic::iid}};
    for (const auto& [object, own] : objects) {
        for (const IID& iid : {own, IBaseObject::iid, IID_IDispatch, IID_ISupportErrorInfo,
                               IID_IConnectionPointContainer, IID_IUnknown}) {
            // Declared inside the loop, so the reference that a successful QueryInterface adds is
            // released before the next one is asked for.
            CComPtr<IUnknown> answered;
            EXPECT_EQ(object->QueryInterface(iid, reinterpret_cast<void**>(&answered.p)), S_OK);
        }
        for (const IID& iid : {IID_IProvideClassInfo, IID_IProvideClassInfo2, IBaseConfiguration::iid,
                               IBaseInjection::iid}) {
            CComPtr<IUnknown> answered;
            EXPECT_EQ(object->QueryInterface(iid, reinterpret_cast<void**>(&answered.p)), E_NOINTERFACE);
            // COM requires the out pointer to be null when an interface is refused, so that a
            // caller does not release something it was not given.
            EXPECT_EQ(answered.p, nullptr);
        }
    }
    application.Stop();
    CoUninitialize();
}

// The test-level types join the server's type library from this target.
TEST(TestCaseTypes, JoinTheServersTypeLibrary) {
    const quor::com::TypeLibrary& library = quor::transport::PirrowTypeLibrary();
    // One value of each enumeration, looked up by number and compared by name: 14 in ETestState
    // has to give TestStateStarting.
    const std::pair<const char*, std::pair<LONG, const char*>> values[] = {
        {"ETestState", {14, "TestStateStarting"}},
        {"ETestMode", {2, "TestModeDualRx"}},
        {"EClockMode", {3, "ClockModeBackplane"}},
        {"ETestAlarms", {0, "TestAlarmLoc"}}};
    for (const auto& [type, value] : values) {
        const quor::com::EnumDescription* described = library.find_enumeration(type);
        ASSERT_NE(described, nullptr) << type;
        ASSERT_NE(described->find(value.first), nullptr) << type;
        EXPECT_EQ(described->find(value.first)->name, value.second);
    }
    const quor::com::InterfaceDescription* configuration = library.find_interface(ITestConfiguration::iid);
    ASSERT_NE(configuration, nullptr);
    // Compares addresses: the library must point to the very table that serves the calls, so that
    // the two cannot drift apart.
    EXPECT_EQ(configuration->dispatch, &quor::com::dispatch_table<ITestConfiguration>());
    EXPECT_NE(configuration->flags & TYPEFLAG_FDUAL, 0);
    const quor::com::InterfaceDescription* events = library.find_interface("ITestConfigurationEvents");
    ASSERT_NE(events, nullptr);
    // The events interface is dispatch only, as its sinks are called through Invoke; the
    // configuration interface above is dual.
    EXPECT_EQ(events->flags & TYPEFLAG_FDUAL, 0);
    for (const CLSID& clsid : {CLSID_ComTestConfiguration, CLSID_ComTestInjection, CLSID_ComTestStatistic}) {
        const quor::com::CoclassDescription* coclass = library.find_coclass(clsid);
        ASSERT_NE(coclass, nullptr);
        // With true this asks for the default source interface, the one a client's events come
        // from; without it, as at the end of the test, for the default interface the object itself
        // answers.
        ASSERT_NE(coclass->default_interface(true), nullptr);
        EXPECT_EQ(coclass->default_interface(true)->iid, IBaseObjectEvents::iid) << coclass->name;
    }
    EXPECT_EQ(library.find_coclass("ComTestInjection")->default_interface()->iid, ITestInjection::iid);
}

}  // namespace
