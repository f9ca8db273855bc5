// The settings object as its clients see it: activation and registration,
// identity, late binding, the configuration store's paths, error
// information, the event connection point and calls from several threads.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "platform/com/connection_point.h"
#include "platform/com/registry_text.h"
#include "platform/win/registry.h"
#include "remote/settings/tests/lindrel_root.h"
#include "remote/settings/tests/settings_values.h"

// Declared by hand for the checks of the module's lifetime. S_FALSE means that something still
// holds the module, S_OK that it may be unloaded.
extern "C" HRESULT DllCanUnloadNow();

using namespace LINDRELLib;
using namespace quor::lindrel::testing;

namespace {

class LindrelSettingsObject : public LindrelRoot {};

TEST_F(LindrelSettingsObject, RegisteredUnderItsProgIds) {
    namespace reg = quor::com::reg;
    // Written out as text, so the registry is compared with a fixed value. The comparison with
    // LindrelObject::clsid further down then ties that value to the code.
    const std::string clsid = "{620E5052-020D-4F15-B1CC-9F2D218D9963}";
    EXPECT_EQ(reg::read_text(HKEY_CLASSES_ROOT, "QUOR.Lindrel.LindrelObject.1\\CLSID"), clsid);
    EXPECT_EQ(reg::read_text(HKEY_CLASSES_ROOT, "QUOR.Lindrel.LindrelObject\\CurVer"),
              "QUOR.Lindrel.LindrelObject.1");
    EXPECT_EQ(reg::read_text(HKEY_CLASSES_ROOT, "CLSID\\" + clsid + "\\InprocServer32", "ThreadingModel"),
              "Apartment");
    EXPECT_EQ(reg::read_text(HKEY_CLASSES_ROOT, "CLSID\\" + clsid + "\\TypeLib"),
              "{87542186-E515-4699-8A92-BF77640FF3A6}");
    EXPECT_TRUE(reg::key_exists(HKEY_CLASSES_ROOT, "CLSID\\" + clsid + "\\Programmable"));

    // The ProgID without a version number must lead to the same class as the versioned one, which
    // is used for the activation below.
    CLSID found{};
    EXPECT_EQ(CLSIDFromProgID(u"QUOR.Lindrel.LindrelObject", &found), S_OK);
    EXPECT_EQ(found, LindrelObject::clsid);
    CComPtr<IUnknown> made;
    EXPECT_EQ(made.CoCreateInstance(u"QUOR.Lindrel.LindrelObject.1"), S_OK);
}

TEST_F(LindrelSettingsObject, IdentityAndInterfaces) {
    const CComPtr<IKvSubsystemConfig> object = create_settings();
    ASSERT_TRUE(object);
    CComPtr<IUnknown> identity;
    CComPtr<IDispatch> dispatch;
    ASSERT_EQ(object.QueryInterface(&identity), S_OK);
    ASSERT_EQ(object.QueryInterface(&dispatch), S_OK);
    // The default interface, IUnknown and IDispatch share one address. Through the IDispatch of
    // the object a client therefore reaches the default interface, on which
    // LateBindingThroughEachInterface relies.
    EXPECT_EQ(static_cast<void*>(identity.p), static_cast<void*>(object.p));
    EXPECT_EQ(static_cast<void*>(dispatch.p), static_cast<void*>(object.p));

    const IID* groups[] = {&IKvMonitoringConfig::iid, &IKvResProviderConfig::iid, &IKvCommConfig::iid,
                           &IKvMsgExchangeConfig::iid, &IKvRs232Config::iid, &IKvGpibConfig::iid};
    // COM compares objects by their IUnknown pointer, so the way back from a group interface must
    // end at the same address. The group pointers themselves may differ.
    for (const IID* iid : groups) {
        CComPtr<IUnknown> group, back;
        ASSERT_EQ(object->QueryInterface(*iid, reinterpret_cast<void**>(&group)), S_OK);
        ASSERT_EQ(group.QueryInterface(&back), S_OK);
        EXPECT_EQ(back.p, identity.p) << "one identity through every interface";
    }

    // The event interface is for the client's sink to implement, and the connection point is
    // reached through its container, so the object itself offers neither. The output starts as a
    // non-null value to show that a refusal sets it to null.
    for (const IID* refused : {&_ILindrelObjectEvents::iid, &IConnectionPoint::iid, &IKvRecipientConfig::iid}) {
        void* out = reinterpret_cast<void*>(1);
        EXPECT_EQ(object->QueryInterface(*refused, &out), E_NOINTERFACE);
        EXPECT_EQ(out, nullptr);
    }
    EXPECT_EQ(object->QueryInterface(IUnknown::iid, nullptr), E_POINTER);

    // S_OK promises error information for failures of that interface. The configuration interfaces
    // give the promise; IDispatch and the connection point container don't.
    CComPtr<ISupportErrorInfo> support;
    ASSERT_EQ(object.QueryInterface(&support), S_OK);
    EXPECT_EQ(support->InterfaceSupportsErrorInfo(IKvGpibConfig::iid), S_OK);
    EXPECT_EQ(support->InterfaceSupportsErrorInfo(IKvResProviderConfig::iid), S_OK);
    EXPECT_EQ(support->InterfaceSupportsErrorInfo(IDispatch::iid), S_FALSE);
    EXPECT_EQ(support->InterfaceSupportsErrorInfo(IConnectionPointContainer::iid), S_FALSE);

    CComPtr<IKvResProviderConfig> provider;
    ASSERT_EQ(object.QueryInterface(&provider), S_OK);
    // Both getters succeed and hand out null, so a caller has to test the pointer as well as the
    // result. Starting from 1 proves that the null was written by the call.
    IKvRecipientConfigCollection* recipients = reinterpret_cast<IKvRecipientConfigCollection*>(1);
    IKvMacroCollection* macros = reinterpret_cast<IKvMacroCollection*>(1);
    EXPECT_EQ(provider->get_RecipientCollection(&recipients), S_OK);
    EXPECT_EQ(provider->get_MacroCollection(&macros), S_OK);
    EXPECT_EQ(recipients, nullptr);
    EXPECT_EQ(macros, nullptr);
}

TEST_F(LindrelSettingsObject, CountsCreationAndTheModuleLock) {
    CComPtr<IClassFactory> factory;
    ASSERT_EQ(CoGetClassObject(LindrelObject::clsid, CLSCTX_INPROC_SERVER, nullptr, IClassFactory::iid,
                               reinterpret_cast<void**>(&factory)),
              S_OK);
    // A raw pointer, because the test reads the counts that AddRef and Release return. A smart
    // pointer would add references of its own and hide those numbers.
    IKvSubsystemConfig* object = nullptr;
    ASSERT_EQ(factory->CreateInstance(nullptr, IKvSubsystemConfig::iid, reinterpret_cast<void**>(&object)), S_OK);
    EXPECT_EQ(DllCanUnloadNow(), S_FALSE) << "a live object holds the module";
    EXPECT_EQ(object->AddRef(), 2u);
    EXPECT_EQ(object->Release(), 1u);
    EXPECT_EQ(object->Release(), 0u);
    // The factory pointer is still held at this point, so a live factory alone doesn't keep the
    // module loaded.
    EXPECT_EQ(DllCanUnloadNow(), S_OK);

    void* out = nullptr;
    // The interface is refused in the course of creation. If a half-made object stayed behind, the
    // module could no longer be unloaded, which the next check would show.
    EXPECT_EQ(factory->CreateInstance(nullptr, IKvRecipientConfig::iid, &out), E_NOINTERFACE);
    EXPECT_EQ(DllCanUnloadNow(), S_OK) << "no object left behind";
    // Some other live object to act as the outer one. IUnknown is the interface that aggregation
    // would have to ask for, so the refusal is due to the outer object and not to the interface
    // requested.
    CComPtr<IUnknown> outer;
    ASSERT_EQ(outer.CoCreateInstance(LindrelObject::clsid, nullptr, CLSCTX_INPROC_SERVER), S_OK);
    EXPECT_EQ(factory->CreateInstance(outer, IUnknown::iid, &out), CLASS_E_NOAGGREGATION);
}

// Through the IDispatch of each dual interface pointer its own DISPIDs
// count; IDispatch asked of the object is the default interface.
TEST_F(LindrelSettingsObject, LateBindingThroughEachInterface) {
    const CComPtr<IKvSubsystemConfig> object = create_settings();
    CComPtr<IKvCommConfig> comm;
    ASSERT_EQ(object.QueryInterface(&comm), S_OK);
    // Set through the typed interface and read through Invoke below, which shows that both ways
    // reach the same value.
    ASSERT_EQ(comm->put_ActiveType(COMM_RS232), S_OK);

    DISPPARAMS none{};
    CComVariant result;
    // DISPID 3 is ActiveType on this interface, and an enumeration travels in a VARIANT as VT_I4.
    // The same number means Save on the default interface, so a DISPID is valid only together with
    // the interface it came from.
    EXPECT_EQ(comm->Invoke(3, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, &result, nullptr, nullptr), S_OK);
    EXPECT_EQ(result.vt, VT_I4);
    EXPECT_EQ(result.lVal, COMM_RS232);

    // GetIDsOfNames takes pointers to non-const text, hence the cast of the literal.
    LPOLESTR name = const_cast<LPOLESTR>(u"ActiveType");
    DISPID id = 0;
    EXPECT_EQ(comm->GetIDsOfNames(IID_NULL, &name, 1, 0, &id), S_OK);
    EXPECT_EQ(id, 3);
    CComPtr<ITypeInfo> info;
    EXPECT_EQ(comm->GetTypeInfo(0, 0, &info), S_OK);

    CComPtr<IDispatch> dispatch;
    ASSERT_EQ(object.QueryInterface(&dispatch), S_OK);
    EXPECT_EQ(dispatch->GetIDsOfNames(IID_NULL, &name, 1, 0, &id), DISP_E_UNKNOWNNAME)
        << "a late-bound client reaches only the default interface";
    EXCEPINFO exception{};
    // A failing method reports DISP_E_EXCEPTION to a late-bound caller, and the method's own
    // E_INVALIDARG moves to scode.
    EXPECT_EQ(dispatch->Invoke(3, IID_NULL, 0, DISPATCH_METHOD, &none, nullptr, &exception, nullptr),
              DISP_E_EXCEPTION)
        << "DISPID 3 there is Save, which needs a Load first";
    EXPECT_EQ(exception.scode, E_INVALIDARG);
    // The caller owns the strings in EXCEPINFO and must free them. SysFreeString accepts null, so
    // a field that wasn't filled needs no test.
    SysFreeString(exception.bstrSource);
    SysFreeString(exception.bstrDescription);
    SysFreeString(exception.bstrHelpFile);
}

TEST_F(LindrelSettingsObject, PathsFromTheConfigurationStore) {
    const CComPtr<IKvSubsystemConfig> object = create_settings();
    struct Path {
        // A pointer to member lets one loop run the same checks on all four getters.
        HRESULT (IKvSubsystemConfig::*get)(BSTR*);
        const char* expected;
    };
    const Path paths[] = {{&IKvSubsystemConfig::get_HelpFileName, "C:\\Help\\Remote.chm"},
                          {&IKvSubsystemConfig::get_CommandTreeDirectory, "C:\\Trees\\"},
                          {&IKvSubsystemConfig::get_CommonCommandFile, "Common.xml"},
                          {&IKvSubsystemConfig::get_PlatformCommandFile, "Platform.xml"}};
    for (const Path& path : paths) {
        CComBSTR text;
        EXPECT_EQ((object.p->*path.get)(&text), S_OK);
        EXPECT_EQ(quor::com::to_utf8(quor::com::bstr_view(text)), path.expected);
        // A null output is answered with E_INVALIDARG here, while the group getters in
        // GroupAccessors answer with E_POINTER.
        EXPECT_EQ((object.p->*path.get)(nullptr), E_INVALIDARG);
        EXPECT_EQ(error_source(), "QUOR.Lindrel.LindrelObject.1");
    }

    // The new store has one usable key, one that is present without a value, and no
    // PlatformCommandFile at all. The object was created before the change, so a path remembered
    // from the first round would be noticed.
    write_store("CmdTreeDir=D:\\Other\\\nCommonCommandFile=\n");
    CComBSTR changed;
    EXPECT_EQ(object->get_CommandTreeDirectory(&changed), S_OK) << "asked anew at every call";
    EXPECT_EQ(quor::com::to_utf8(quor::com::bstr_view(changed)), "D:\\Other\\");
    // Passed to both failing calls and still null after them, so a failure hands out no string.
    CComBSTR none;
    EXPECT_EQ(object->get_CommonCommandFile(&none), E_FAIL) << "present but empty";
    EXPECT_EQ(error_source(), "QUOR.Lindrel.LindrelObject.1");
    EXPECT_EQ(object->get_PlatformCommandFile(&none), E_FAIL) << "absent";
    EXPECT_EQ(error_source(), "QUOR.Lindrel.LindrelObject.1");
    EXPECT_EQ(none.m_str, nullptr);

    // Without the store's file the getter passes on the error it received, whereas an empty or
    // absent key gives E_FAIL. A client can tell the two situations apart.
    std::filesystem::remove(quor::outside::config_store_path());
    EXPECT_EQ(object->get_CommandTreeDirectory(&none), HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND))
        << "the store's own failure";
    EXPECT_EQ(error_source(), "QUOR.Lindrel.LindrelObject.1");
}

TEST_F(LindrelSettingsObject, AStoreThatCannotBeCreated) {
    // Takes away the registration of the store's server, so that creating the store fails with
    // REGDB_E_CLASSNOTREG while the settings object itself can still be activated.
    ASSERT_EQ(register_library(QUOR_CONFIG_STORE_SERVER, "DllUnregisterServer"), S_OK);
    const CComPtr<IKvSubsystemConfig> object = create_settings();
    CComBSTR text;
    EXPECT_EQ(object->get_HelpFileName(&text), REGDB_E_CLASSNOTREG);
    EXPECT_EQ(error_source(), "QUOR.Lindrel.LindrelObject.1");
    // The Load fails before there is a path to read from, and the object still ends up with the
    // restored defaults, not the values it was constructed with.
    EXPECT_EQ(object->Load(), REGDB_E_CLASSNOTREG);
    EXPECT_EQ(read_settings(object), restored_settings());
}

TEST_F(LindrelSettingsObject, GroupAccessors) {
    const CComPtr<IKvSubsystemConfig> object = create_settings();
    CComPtr<IKvMonitoringConfig> monitoring;
    CComPtr<IKvCommConfig> comm;
    CComPtr<IKvMsgExchangeConfig> exchange;
    CComPtr<IKvGpibConfig> gpib;
    ASSERT_EQ(object.QueryInterface(&monitoring), S_OK);
    ASSERT_EQ(object.QueryInterface(&comm), S_OK);
    ASSERT_EQ(object.QueryInterface(&exchange), S_OK);
    ASSERT_EQ(object.QueryInterface(&gpib), S_OK);

    // Both getters refuse a null output with E_POINTER, but they differ in the error information:
    // the switch leaves none, and the text getter names the object as the source.
    EXPECT_EQ(monitoring->get_ActiveLog(nullptr), E_POINTER);
    EXPECT_EQ(error_source(), "<none>") << "the switches leave no error information";
    EXPECT_EQ(monitoring->get_MonitorClassId(nullptr), E_POINTER);
    EXPECT_EQ(error_source(), "QUOR.Lindrel.LindrelObject.1");
    EXPECT_EQ(monitoring->put_MonitorClassId(nullptr), E_POINTER);
    EXPECT_EQ(error_source(), "QUOR.Lindrel.LindrelObject.1");
    const OLECHAR with_zero[] = {u'A', u'B', 0, u'C'};
    // The explicit length of 4 makes a BSTR with a zero in the middle. The object takes the text
    // as zero-terminated, so what follows the zero is lost and AB comes back.
    CComBSTR cut(4, with_zero);
    EXPECT_EQ(monitoring->put_MonitorClassId(cut), S_OK);
    CComBSTR read;
    EXPECT_EQ(monitoring->get_MonitorClassId(&read), S_OK);
    EXPECT_EQ(read, CComBSTR(u"AB")) << "up to the first zero";
    EXPECT_EQ(monitoring->RestoreMonitoringDefaults(), S_OK);

    struct Description {
        ECommType type;
        HRESULT result;
        const char* text;
    };
    // Three types have a description. The others fail, and so does -1, which put_ActiveType
    // accepts without a check.
    for (const Description& d : {Description{COMM_GPIB, S_OK, "GPIB access"}, {COMM_RS232, S_OK, "RS232 access"},
                                 {COMM_ACTIVEX, S_OK, "ActiveX access"}, {COMM_DEBUG, E_FAIL, "<kept>"},
                                 {COMM_DATASOCKET, E_FAIL, "<kept>"}, {static_cast<ECommType>(-1), E_FAIL, "<kept>"}}) {
        comm->put_ActiveType(d.type);
        // A marker address that is no real BSTR. It shows whether a failing call wrote to the
        // output, and it must not be freed, so SysFreeString runs in the success branch alone.
        BSTR text = reinterpret_cast<BSTR>(&read);
        EXPECT_EQ(comm->get_CommDescription(&text), d.result);
        if (SUCCEEDED(d.result)) {
            EXPECT_EQ(quor::com::to_utf8(text), d.text);
            SysFreeString(text);
        } else {
            EXPECT_EQ(text, reinterpret_cast<BSTR>(&read)) << "the caller's pointer as it was";
        }
    }
    EXPECT_EQ(comm->get_CommDescription(nullptr), E_POINTER);

    struct Indefinite {
        ECommType type;
        EGpibReadEnd read_end;
        VARIANT_BOOL allowed;
    };
    // The answer depends on the active type, and for GPIB also on how a read ends: allowed with
    // EOI, refused with EOS. RS232 is refused even with EOI, while ActiveX is allowed even with
    // EOS.
    for (const Indefinite& i : {Indefinite{COMM_DEBUG, LAST_READ_EOS, VARIANT_TRUE},
                                {COMM_GPIB, LAST_READ_EOI, VARIANT_TRUE}, {COMM_GPIB, LAST_READ_EOS, VARIANT_FALSE},
                                {COMM_RS232, LAST_READ_EOI, VARIANT_FALSE}, {COMM_ACTIVEX, LAST_READ_EOS, VARIANT_TRUE},
                                {COMM_DATASOCKET, LAST_READ_EOI, VARIANT_FALSE}}) {
        comm->put_ActiveType(i.type);
        gpib->put_EndSequenceOnRead(i.read_end);
        // 7 is neither VARIANT_TRUE (-1) nor VARIANT_FALSE (0), so a call that wrote nothing would
        // fail the comparison.
        VARIANT_BOOL allowed = 7;
        EXPECT_EQ(exchange->get_IndefiniteBlockAllowed(&allowed), S_OK);
        EXPECT_EQ(allowed, i.allowed) << i.type << " " << i.read_end;
    }

    // Puts check nothing.
    EXPECT_EQ(exchange->put_InputBufferMaxSize(-5), S_OK);
    EXPECT_EQ(exchange->put_ExchPriorityLevel(static_cast<EThreadPriorityLevel>(9)), S_OK);
    EXPECT_EQ(gpib->put_BusTimeout(static_cast<EBusTimeout>(18)), S_OK);
    // The odd values have to come back exactly as they were put. Whoever uses these settings can't
    // rely on the accessors to have limited them.
    LONG size = 0;
    EThreadPriorityLevel priority{};
    EBusTimeout timeout{};
    exchange->get_InputBufferMaxSize(&size);
    exchange->get_ExchPriorityLevel(&priority);
    gpib->get_BusTimeout(&timeout);
    EXPECT_EQ(size, -5);
    EXPECT_EQ(priority, 9);
    EXPECT_EQ(timeout, 18);
}

// The object declares its event interface and never fires it.
class Sink : public quor::com::ComObject<Sink, _ILindrelObjectEvents> {
public:
    // An event of any kind would arrive here, since a dispatch event interface is called through
    // Invoke. The counter is atomic because a call could come from another thread.
    HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
        ++calls;
        return S_OK;
    }
    std::atomic<int> calls{0};
};

TEST_F(LindrelSettingsObject, TheEventSinkIsNeverCalled) {
    const CComPtr<IKvSubsystemConfig> object = create_settings();
    CComPtr<IConnectionPointContainer> container;
    ASSERT_EQ(object.QueryInterface(&container), S_OK);
    CComPtr<IConnectionPoint> point;
    // The object refuses IConnectionPoint itself, so a client goes through the container and asks
    // for the point by the event interface's id.
    ASSERT_EQ(container->FindConnectionPoint(_ILindrelObjectEvents::iid, &point), S_OK);
    CComPtr<IConnectionPoint> same;
    EXPECT_EQ(point.QueryInterface(&same), S_OK);
    CComPtr<Sink> sink;
    ASSERT_EQ(Sink::CreateInstance(&sink), S_OK);
    DWORD cookie = 0;
    // The point accepts the sink although no event follows, so existing clients can connect
    // without an error. The cookie is what Unadvise needs to end this connection.
    ASSERT_EQ(point->Advise(sink->GetUnknown(), &cookie), S_OK);

    CComPtr<IKvRs232Config> rs232;
    ASSERT_EQ(object.QueryInterface(&rs232), S_OK);
    // A put, a Load, a Save and a restore follow: the changes that a client might expect to be
    // told about. The counter must still be zero after all of them.
    rs232->put_ComPort(4);
    EXPECT_EQ(object->Load(), S_OK);
    EXPECT_EQ(object->Save(), S_OK);
    EXPECT_EQ(object->RestoreAllDefaults(), S_OK);
    EXPECT_EQ(sink->calls.load(), 0);
    EXPECT_EQ(point->Unadvise(cookie), S_OK);
}

TEST_F(LindrelSettingsObject, ManyThreadsOnOneObject) {
    const CComPtr<IKvSubsystemConfig> object = create_settings();
    // Run before the threads start. The Load gives the object its path, without which Save would
    // fail, and the Save makes sure that the Loads in the threads find a file.
    ASSERT_EQ(object->Load(), S_OK);
    ASSERT_EQ(object->Save(), S_OK);
    // The threads count their failures here, and the main thread checks the sum once, after the
    // joins.
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // The thread number is captured by value because the loop changes it while the threads
        // run. The other names are captured by reference and stay valid, as all threads are joined
        // before the function ends.
        threads.emplace_back([&, t] {
            // The threads belong to the multithreaded apartment and use the main thread's pointer
            // directly, with no marshalling in the test. The object has to protect its own state
            // against calls that overlap.
            CoInitializeEx(nullptr, COINIT_MULTITHREADED);
            CComPtr<IKvRs232Config> rs232;
            CComPtr<IKvMonitoringConfig> monitoring;
            object.QueryInterface(&rs232);
            object.QueryInterface(&monitoring);
            for (int i = 0; i < 25; ++i) {
                // Runs from 0 to 99 over the four threads (3 * 25 + 24 at the end), so the cast to
                // BYTE loses nothing.
                const BYTE port = static_cast<BYTE>(t * 25 + i);
                if (FAILED(rs232->put_ComPort(port))) ++failures;
                if (FAILED(monitoring->put_MonitorClassId(CComBSTR(u"Viewer.Class")))) ++failures;
                CComBSTR text;
                // Between the put and this get another thread's Load may have replaced the text by
                // the one in the file. The test can therefore ask for a non-empty string, but not
                // for the one just put.
                if (FAILED(monitoring->get_MonitorClassId(&text)) || text.Length() == 0) ++failures;
                // Adding the thread number shifts the turns: thread 0 saves at steps 0, 5 and 10,
                // thread 1 at steps 4, 9 and 14. With the different step of 7 for Load, saves,
                // loads and accessors of several threads can overlap.
                if ((i + t) % 5 == 0 && object->Save() != S_OK) ++failures;
                if ((i + t) % 7 == 0 && object->Load() != S_OK) ++failures;
            }
            CoUninitialize();
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(failures.load(), 0);
    const CComPtr<IKvSubsystemConfig> reader = create_settings();
    // S_OK is asked for, not just success: S_FALSE would mean that a group had a missing or
    // unusable value.
    EXPECT_EQ(reader->Load(), S_OK) << "the file is always a whole settings file";
}

// A root prepared with set_up(false), for the one test that runs without the central log.
class LindrelWithoutEventLog : public LindrelRoot {
protected:
    void SetUp() override { set_up(false); }
};

TEST_F(LindrelWithoutEventLog, TheObjectWorksWithoutTheCentralLog) {
    // The log is an aid and not a condition: activation and Load must give the same results as in
    // a root that has it.
    const CComPtr<IKvSubsystemConfig> object = create_settings();
    ASSERT_TRUE(object);
    EXPECT_EQ(object->Load(), S_OK);
}

}  // namespace
