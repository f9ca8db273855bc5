// Clients reaching the executive: the moniker's bind finds or creates it,
// and the SCPI access object writes, reads and hears its events through it.
#include <sstream>
#include <thread>

#include "outside/event_manager/event_manager.h"
#include "platform/com/bstr.h"
#include "platform/com/coclass.h"
#include "platform/win/registry.h"
#include "platform/com/errorinfo.h"
#include "remote/client/gorsatt_interfaces.h"
#include "remote/client/scpi_session.h"
#include "remote/client/tests/client_fixture.h"
#include "remote/parser/executive_messages.h"

namespace quor::remote::testing {
namespace {

using namespace MorvaneLib;
using namespace GorsattLib;

constexpr char16_t kNoAccessText[] =
    u"YVS Manager must be started and ActiveX selected as communication type in the Telemand Configuration "
    u"utility.";

// What TakeError copies out of the thread's error object. Where no error was set, both texts stay
// empty and the interface id stays null, so a comparison with an expected error fails instead of
// reading through a null pointer.
struct ErrorSeen {
    std::u16string source;
    std::u16string description;
    GUID iid{};
};
// GetErrorInfo hands over the calling thread's error object and clears it, so the same error can
// be taken only once. Call this right after the failing call and on the same thread, before
// another COM call can replace the error.
ErrorSeen TakeError() {
    ErrorSeen seen;
    CComPtr<IErrorInfo> error;
    if (GetErrorInfo(0, &error) != S_OK) return seen;
    CComBSTR source, description;
    error->GetSource(&source);
    error->GetDescription(&description);
    error->GetGUID(&seen.iid);
    // COM lets a null BSTR stand for an empty string, but a std::u16string must not be assigned
    // from a null pointer.
    seen.source = source.m_str ? source.m_str : u"";
    seen.description = description.m_str ? description.m_str : u"";
    return seen;
}

// Checks the bind's result against `expected` and returns what was bound. The pointer is typed
// IUnknown whatever `iid` asked for, so a caller that needs the other interface's methods queries
// for it again.
CComPtr<IUnknown> Bind(const char16_t* name, HRESULT expected = S_OK, REFIID iid = IUnknown::iid) {
    CComPtr<IUnknown> object;
    EXPECT_EQ(CoGetObject(name, nullptr, iid, reinterpret_cast<void**>(&object)), expected);
    return object;
}

// COM guarantees one pointer per object only for IUnknown; pointers to its other interfaces may
// differ. Objects are therefore compared through this. Null gives null, so two missing objects
// compare equal, and a test has to establish that one side exists.
CComPtr<IUnknown> Identity(IUnknown* object) {
    CComPtr<IUnknown> identity;
    if (object) object->QueryInterface(IUnknown::iid, reinterpret_cast<void**>(&identity));
    return identity;
}

// Returns the result instead of checking it, since one test wants the creation refused.
HRESULT NewAccess(CComPtr<IKvSCPIAccess>& access) {
    return CoCreateInstance(CLSID_KvSCPIAccess, nullptr, CLSCTX_INPROC_SERVER, IKvSCPIAccess::iid,
                            reinterpret_cast<void**>(&access));
}

// The string a getter returns belongs to the caller, hence the free. Its length comes from
// SysStringLen, not from a terminator, so nulls inside a response survive; a null BSTR has length
// 0 and reads as empty.
std::u16string Read(IKvSCPIAccess* access, HRESULT expected = S_OK) {
    BSTR text = nullptr;
    EXPECT_EQ(access->get_Read(&text), expected);
    std::u16string read(text ? text : u"", SysStringLen(text));
    SysFreeString(text);
    return read;
}

// Copies by count, so a null character inside `text` is sent too. An input BSTR stays the
// caller's, so it is freed here whether or not the write succeeded.
HRESULT Write(IKvSCPIAccess* access, std::u16string_view text) {
    BSTR message = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
    const HRESULT hr = access->Write(message);
    SysFreeString(message);
    return hr;
}

// Keeps an event sink connected for one scope: the constructor advises and the destructor
// unadvises. It holds its own reference to the connection point, so a test may release its pointer
// to the source while the connection still stands.
class Connection {
public:
    Connection(IUnknown* source, const IID& events) : sink_(nullptr) {
        EventSink::CreateInstance(&sink_, events);
        CComQIPtr<IConnectionPointContainer> container(source);
        if (container) container->FindConnectionPoint(events, &point_);
        // A source that is null or lacks this event interface is left unconnected without a
        // failure here; it shows only later, as events that do not arrive.
        if (point_) {
            EXPECT_EQ(point_->Advise(sink_->GetUnknown(), &cookie_), S_OK);
        }
    }
    ~Connection() {
        if (point_) point_->Unadvise(cookie_);
    }
    EventSink& sink() { return *sink_; }

private:
    CComPtr<EventSink> sink_;
    CComPtr<IConnectionPoint> point_;
    DWORD cookie_ = 0;
};

// ---- binding the real executive ------------------------------------------------

TEST_F(ClientTest, BindingFindsThePlatformsExecutiveAndItsMonitor) {
    CComPtr<IKvTelemand> main = Started();
    ASSERT_TRUE(main);
    CComPtr<IUnknown> found = Bind(kMainName, S_OK, IKvTelemand::iid);
    EXPECT_EQ(Identity(found), Identity(main));
    EXPECT_EQ(table_->Registrations(), 2) << "the executive and its monitor";

    CComPtr<IUnknown> monitor;
    ASSERT_EQ(main->get_MonitorObject(&monitor), S_OK);
    // The name is spelled out here instead of taken from kMonitorName, so this checks the literal
    // text a client would pass.
    EXPECT_EQ(Identity(Bind(u"QUOR.ZOLTRANE:quor.morvane.kvmain:monitor")), Identity(monitor));
    EXPECT_EQ(Identity(Bind(kMainName)), Identity(main));
    EXPECT_EQ(table_->Registrations(), 2) << "found, nothing created";
    found.Release();
    EXPECT_EQ(main->UninitializeSubsystem(), S_OK);
}

// Binding the monitor's name alone brings up the pair, and the later bind of the main name finds
// that same executive. Being uninitialised, it makes the creation of an access object fail.
TEST_F(ClientTest, BindingWithoutAnExecutiveCreatesOneLeftUninitialised) {
    CComPtr<IUnknown> monitor = Bind(kMonitorName);
    ASSERT_TRUE(monitor);
    EXPECT_EQ(table_->Registrations(), 2);
    CComPtr<IUnknown> found = Bind(kMainName, S_OK, IKvTelemand::iid);
    CComQIPtr<IKvTelemand> main(found);
    ASSERT_TRUE(main);
    CComPtr<IUnknown> its_monitor;
    ASSERT_EQ(main->get_MonitorObject(&its_monitor), S_OK);
    EXPECT_EQ(Identity(its_monitor), Identity(monitor));
    // Starts at the opposite of the expected value, so a getter that succeeds without writing its
    // result is caught.
    VARIANT_BOOL initialised = VARIANT_TRUE;
    ASSERT_EQ(main->get_SubsystemState(&initialised), S_OK);
    EXPECT_EQ(initialised, VARIANT_FALSE);

    CComPtr<IKvSCPIAccess> access;
    EXPECT_EQ(NewAccess(access), KV_E_NO_COM_ACCESS);
    const ErrorSeen error = TakeError();
    EXPECT_EQ(error.description, kNoAccessText);
    EXPECT_EQ(error.source, u"Quor.Gorsatt.KvSCPIAccess.1");
    // The refusal happens while the object is being created, so the error names the class
    // factory's interface, not IKvSCPIAccess.
    EXPECT_EQ(error.iid, IClassFactory::iid);
    EXPECT_EQ(table_->Registrations(), 2) << "the access found the executive";
}

TEST_F(ClientTest, ConcurrentBindsMakeOneExecutive) {
    std::mutex lock;
    std::condition_variable go;
    bool started = false;
    // Each thread writes only its own slot and the slots are read after both joins, so they need
    // no lock.
    CComPtr<IUnknown> found[2];
    auto client = [&](int index) {
        CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        {
            std::unique_lock guard(lock);
            // The predicate covers a thread that gets here after notify_all: it sees `started`
            // already set and does not wait for a signal that has passed.
            go.wait(guard, [&] { return started; });
        }
        found[index] = Identity(Bind(index ? kMonitorName : kMainName));
        // Thread 0 bound the executive, which is exchanged here for its monitor; where the query
        // gives null, the pointer stays as bound. Both slots can then be compared as monitors.
        CComQIPtr<IKvTelemand> main(found[index]);
        if (main) {
            CComPtr<IUnknown> monitor;
            main->get_MonitorObject(&monitor);
            found[index] = Identity(monitor);
        }
        CoUninitialize();
    };
    std::thread first(client, 0), second(client, 1);
    {
        std::lock_guard guard(lock);
        started = true;
    }
    go.notify_all();
    first.join();
    second.join();
    // Needed before the comparison, as two failed binds would leave two equal nulls.
    ASSERT_TRUE(found[0] && found[1]);
    EXPECT_EQ(found[0], found[1]) << "both reached the one monitor";
    EXPECT_EQ(table_->Registrations(), 2);
}

TEST_F(ClientTest, AFailedSecondRegistrationTakesTheFirstBack) {
    // The bind registers two names. With the second refused, the first must be revoked, or a later
    // bind would find half of the pair: one revocation, and neither name running.
    table_->RefuseRegistration(2);
    Bind(kMainName, E_OUTOFMEMORY);
    EXPECT_EQ(table_->Revocations(), 1);
    EXPECT_EQ(table_->IsRunning(Parse(kMonitorName)), S_FALSE);
    EXPECT_EQ(table_->IsRunning(Parse(kMainName)), S_FALSE);

    // The refused interface ends the bind, but both names stay registered.
    Bind(kMainName, E_NOINTERFACE, IPersist::iid);
    EXPECT_EQ(table_->IsRunning(Parse(kMonitorName)), S_OK);
    EXPECT_EQ(table_->IsRunning(Parse(kMainName)), S_OK);
    // Still the 1 from the earlier bind: the refused interface revoked nothing.
    EXPECT_EQ(table_->Revocations(), 1);
}

// ---- the SCPI access over the real executive ----------------------------------

TEST_F(ClientTest, AccessWritesReadsAndHearsTheExecutive) {
    CComPtr<IKvTelemand> main = Started();
    ASSERT_TRUE(main);
    CComPtr<IKvSCPIAccess> access;
    ASSERT_EQ(NewAccess(access), S_OK);
    Connection events(access, _IKvSCPIAccessEvents::iid);

    ASSERT_EQ(Write(access, u"*IDN?"), S_OK);
    EXPECT_EQ(Read(access), u"Quor Engineering,YVS-81P,R-5,0");
    // The only response has been taken by the read above, so this one finds nothing and fails.
    Read(access, KV_E_UNTERMINATED_QUERY);
    const ErrorSeen error = TakeError();
    EXPECT_EQ(error.source, u"Quor.Gorsatt.KvSCPIAccess.1");
    EXPECT_EQ(error.iid, IKvSCPIAccess::iid);
    EXPECT_EQ(error.description, u"Unterminated query error occured.") << "the executive's text stays";

    ASSERT_EQ(Write(access, u"*SRE 32;*ESE 1;*OPC;*OPC?"), S_OK);
    EXPECT_EQ(Read(access), u"1");
    EXPECT_TRUE(events.sink().WaitFor(DISPID_AccessRequestService));
    BYTE status = 0;
    ASSERT_EQ(access->get_StatusByte(&status), S_OK);
    // *OPC sets the operation-complete bit, 1, which *ESE 1 lets through to the event summary bit,
    // 0x20. *SRE 32 enables that bit to request service, which sets 0x40; 0x20 + 0x40 = 0x60. The
    // mask leaves other status bits out of the check.
    EXPECT_EQ(status & 0x60, 0x60);

    ASSERT_EQ(access->put_RemoteState(VARIANT_TRUE), S_OK);
    VARIANT_BOOL remote = VARIANT_FALSE;
    ASSERT_EQ(access->get_RemoteState(&remote), S_OK);
    EXPECT_EQ(remote, VARIANT_TRUE);
    EXPECT_EQ(quor::outside::fire_event(kPlatformEventSource,
                                        DISPID_PlatformLocalEvent),
              1);
    EXPECT_TRUE(events.sink().WaitFor(DISPID_AccessReturnToLocal));
    EXPECT_EQ(events.sink().Counts()[DISPID_AccessRequestService], 1) << "each event under its own number";

    access.Release();
    EXPECT_EQ(main->UninitializeSubsystem(), S_OK);
}

// ---- the SCPI access over a recording executive --------------------------------

// An executive that keeps what it is given and answers what it is told.
class RecordingExecutive
    : public quor::com::ComObject<RecordingExecutive, IGorsatt, quor::com::ConnectionPoints<_IGorsattEvents>> {
public:
    HRESULT DeviceClear() override { return S_OK; }
    HRESULT Initialize(LONG) override { return S_OK; }
    HRESULT WriteBinary(SAFEARRAY* pData) override {
        if (!pData) return E_INVALIDARG;
        written.push_back(Text(pData));
        arrays.push_back(pData);
        return S_OK;
    }
    HRESULT get_ReadBinary(SAFEARRAY** ppVal) override {
        // The code the real executive gives for a read without a response, but with no error
        // object set, which lets a test see the access supply its own.
        if (pending.empty()) return KV_E_UNTERMINATED_QUERY;
        *ppVal = SafeArrayCreateVector(VT_UI1, 0, static_cast<ULONG>(pending.size()));
        void* data = nullptr;
        SafeArrayAccessData(*ppVal, &data);
        std::memcpy(data, pending.data(), pending.size());
        // Must come before the array is handed out: SafeArrayDestroy refuses an array that is
        // still locked.
        SafeArrayUnaccessData(*ppVal);
        pending.clear();
        return S_OK;
    }
    HRESULT get_StatusByte(BYTE* pVal) override {
        *pVal = status;
        return S_OK;
    }
    HRESULT get_RemoteState(VARIANT_BOOL* pVal) override {
        *pVal = remote;
        return S_OK;
    }
    HRESULT put_RemoteState(VARIANT_BOOL newVal) override {
        remote = newVal;
        return S_OK;
    }
    // Fails on purpose, so a test can see the executive's failure code come back through the
    // access.
    HRESULT get_LockoutState(VARIANT_BOOL*) override { return E_FAIL; }
    HRESULT put_LockoutState(VARIANT_BOOL) override { return E_FAIL; }

    void Fire(DISPID dispid) { connection_point<_IGorsattEvents>().fire(dispid); }
    std::size_t Sinks() { return connection_point<_IGorsattEvents>().sinks().size(); }

    std::vector<std::string> written;
    // Kept only to compare addresses. The arrays belong to the callers, who may have destroyed
    // them since, so do not read through these; `written` holds the bytes.
    std::vector<SAFEARRAY*> arrays;
    std::string pending;
    BYTE status = 0x40;
    VARIANT_BOOL remote = 0;
};

class RecordedAccessTest : public ClientRootTest {
protected:
    void SetUp() override {
        ClientRootTest::SetUp();
        ASSERT_EQ(RecordingExecutive::CreateInstance(&executive_), S_OK);
        DWORD cookie = 0;
        // Has to precede NewAccess: the access looks the executive up under this name, and so
        // finds the recording one.
        ASSERT_EQ(table_->Register(ROTFLAGS_REGISTRATIONKEEPSALIVE, executive_->GetUnknown(), Parse(kMainName),
                                   &cookie),
                  S_OK);
        ASSERT_EQ(NewAccess(access_), S_OK);
    }
    void TearDown() override {
        access_.Release();
        executive_.Release();
        ClientRootTest::TearDown();
    }
    CComPtr<RecordingExecutive> executive_;
    CComPtr<IKvSCPIAccess> access_;
};

TEST_F(RecordedAccessTest, WriteSendsExactlyTheConvertedBytes) {
    // The last case turns four characters into four bytes: the micro sign becomes B5, "s" and the
    // space keep their values, and the euro sign becomes 80.
    const std::pair<std::u16string, std::string> cases[] = {
        {u"*IDN?", "\x2A\x49\x44\x4E\x3F"},
        {u"", ""},
        {std::u16string(u"A\0B", 3), std::string("A\0B", 3)},   // all of it, past the null
        {u"\u00B5s \u20AC", "\xB5s \x80"},                      // the system code page
    };
    for (const auto& [text, bytes] : cases) {
        // Cleared for each case, so a size of 1 proves one write per message, the empty message
        // included.
        executive_->written.clear();
        ASSERT_EQ(Write(access_, text), S_OK);
        ASSERT_EQ(executive_->written.size(), 1u);
        EXPECT_EQ(executive_->written[0], bytes);
    }
    EXPECT_EQ(access_->Write(nullptr), S_OK);
    EXPECT_EQ(executive_->written.back(), "") << "a null text is an empty message";

    SAFEARRAY* mine = SafeArrayCreateVector(VT_UI1, 0, 2);
    ASSERT_EQ(access_->WriteBinary(&mine), S_OK);
    EXPECT_EQ(executive_->arrays.back(), mine) << "the caller's array itself, not a copy";
    SafeArrayDestroy(mine);
}

// The session writes each line in the executive's code page and prints each
// response in UTF-8, whatever characters they hold.
TEST_F(RecordedAccessTest, TheSessionConvertsLinesAndResponses) {
    // 0x40 plus the message-available bit, 0x10, which the session waits for before it reads. The
    // recording executive never changes its status itself, so setting it once serves all the
    // cases.
    executive_->status = 0x50;  // a message available
    const struct {
        std::string line;
        std::string written;
        std::string response;
        std::string printed;
    } cases[] = {
        {"*IDN?", "*IDN?", "Quor Engineering,YVS-81P,0,1.0", "Quor Engineering,YVS-81P,0,1.0\n"},
        {"UNIT? \xC2\xB5s", "UNIT? \xB5s", "\xB5s \x80", "\xC2\xB5s \xE2\x82\xAC\n"},
        {"DATA?", "DATA?", std::string("a\0b", 3), std::string("a\0b\n", 4)},
        {"LONG?", "LONG?", "long \x80 response, longer than a word", "long \xE2\x82\xAC response, longer than a word\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        executive_->written.clear();
        executive_->pending = c.response;
        std::istringstream input(c.line + "\n");
        std::ostringstream output;
        // Only the main name is registered here, with no monitor for the session to view, so it is
        // told to poll the status. The 0 means that no message failed.
        EXPECT_EQ(client::ServeProgramMessages(*access_, input, output, "test", client::ExecutiveAt::kAnotherMachine),
                  0);
        EXPECT_EQ(executive_->written, std::vector<std::string>{c.written});
        EXPECT_EQ(output.str(), c.printed);
    }
}

TEST_F(RecordedAccessTest, ReadGivesOneCharacterPerConvertedByte) {
    // The explicit count of 4 is needed, as the literal would otherwise end at its null.
    executive_->pending = std::string("a\0\x80\xB5", 4);
    EXPECT_EQ(Read(access_), std::u16string(u"a\0\u20AC\u00B5", 4));
    Read(access_, KV_E_UNTERMINATED_QUERY);
    const ErrorSeen error = TakeError();
    EXPECT_EQ(error.source, u"Quor.Gorsatt.KvSCPIAccess.1") << "an error object even where the executive set none";
    EXPECT_EQ(error.iid, IKvSCPIAccess::iid);

    SAFEARRAY* array = nullptr;
    executive_->pending = "xy";
    ASSERT_EQ(access_->get_ReadBinary(&array), S_OK);
    EXPECT_EQ(Text(array), "xy");
    SafeArrayDestroy(array);
    BYTE status = 0;
    EXPECT_EQ(access_->get_StatusByte(&status), S_OK);
    EXPECT_EQ(status, 0x40);
    // 5 is neither VARIANT_TRUE (-1) nor VARIANT_FALSE (0), so any normalising on the way would
    // show.
    EXPECT_EQ(access_->put_RemoteState(static_cast<VARIANT_BOOL>(5)), S_OK);
    EXPECT_EQ(executive_->remote, 5) << "passed through unchanged";
    VARIANT_BOOL lockout = 0;
    EXPECT_EQ(access_->get_LockoutState(&lockout), E_FAIL);
}

TEST_F(RecordedAccessTest, EventsArriveUnderTheClientsNumbers) {
    {
        Connection events(access_, _IKvSCPIAccessEvents::iid);
        executive_->Fire(DISPID_RequestService);
        executive_->Fire(DISPID_ReturnToLocal);
        executive_->Fire(DISPID_ReturnToLocal);
        executive_->Fire(9);  // not an event of the executive's: ignored
        const std::map<DISPID, int> expected = {{DISPID_AccessRequestService, 1}, {DISPID_AccessReturnToLocal, 2}};
        // Read without waiting, so the events must have been delivered by the time Fire returns.
        EXPECT_EQ(events.sink().Counts(), expected);
    }
    // The test's own sink went with the block; the one left is the access object's connection to
    // the executive, which it keeps whether or not a client listens.
    EXPECT_EQ(executive_->Sinks(), 1u);
    access_.Release();
    EXPECT_EQ(executive_->Sinks(), 0u) << "the access object let go of the executive's events";
}

TEST_F(RecordedAccessTest, ScriptsReachTheAccessByName) {
    CComQIPtr<IDispatch> script(access_);
    ASSERT_TRUE(script);
    LPOLESTR name = const_cast<LPOLESTR>(u"Write");
    DISPID id = 0;
    ASSERT_EQ(script->GetIDsOfNames(IID_NULL, &name, 1, 0, &id), S_OK);
    EXPECT_EQ(id, 9);
    VARIANT argument;
    argument.vt = VT_BSTR;
    argument.bstrVal = SysAllocString(u"*RST");
    // One positional argument and no named ones. The argument stays the caller's after Invoke, so
    // its string is freed below.
    DISPPARAMS params{&argument, nullptr, 1, 0};
    EXPECT_EQ(script->Invoke(id, IID_NULL, 0, DISPATCH_METHOD, &params, nullptr, nullptr, nullptr), S_OK);
    SysFreeString(argument.bstrVal);
    EXPECT_EQ(executive_->written.back(), "*RST");
}

TEST_F(RecordedAccessTest, DescribesItsClassAndRefusesNullPointers) {
    CComQIPtr<IProvideClassInfo2> info(access_);
    ASSERT_TRUE(info);
    GUID source{};
    ASSERT_EQ(info->GetGUID(GUIDKIND_DEFAULT_SOURCE_DISP_IID, &source), S_OK);
    EXPECT_EQ(source, _IKvSCPIAccessEvents::iid);
    CComQIPtr<ISupportErrorInfo> errors(access_);
    ASSERT_TRUE(errors);
    EXPECT_EQ(errors->InterfaceSupportsErrorInfo(IKvSCPIAccess::iid), S_OK);
    EXPECT_EQ(errors->InterfaceSupportsErrorInfo(IDispatch::iid), S_FALSE);

    EXPECT_EQ(access_->WriteBinary(nullptr), E_POINTER);
    EXPECT_EQ(access_->get_Read(nullptr), E_POINTER);
    EXPECT_EQ(access_->get_StatusByte(nullptr), E_POINTER);
    // The null array was turned down by the access itself and never reached the executive.
    EXPECT_TRUE(executive_->written.empty());
}

// What the registration scripts leave in the registry: the names clients
// use and the surrogate for remote clients.
TEST_F(ClientRootTest, ServersRegisterTheirNames) {
    const std::pair<const char16_t*, CLSID> names[] = {
        {u"Quor.Zoltrane", "{8C7EA76B-C877-4D51-A310-6D5CB5E5C1AC}"_guid},
        {u"Quor.Zoltrane.1", "{8C7EA76B-C877-4D51-A310-6D5CB5E5C1AC}"_guid},
        {u"Quor.Gorsatt.KvSCPIAccess", CLSID_KvSCPIAccess},
        {u"Quor.Gorsatt.KvSCPIAccess.1", CLSID_KvSCPIAccess},
    };
    for (const auto& [name, clsid] : names) {
        CLSID found{};
        EXPECT_EQ(CLSIDFromProgID(name, &found), S_OK);
        EXPECT_EQ(found, clsid);
    }
    auto value = [](const char* key, const char* name) {
        HKEY opened = nullptr;
        std::string text(256, '\0');
        DWORD size = static_cast<DWORD>(text.size());
        if (RegOpenKeyExA(HKEY_CLASSES_ROOT, key, 0, KEY_READ, &opened) != ERROR_SUCCESS) return std::string("<none>");
        const LONG read = RegQueryValueExA(opened, name, nullptr, nullptr, reinterpret_cast<BYTE*>(text.data()), &size);
        RegCloseKey(opened);
        if (read != ERROR_SUCCESS) return std::string("<none>");
        // The buffer began as all nulls, so cutting at the first one drops both the stored
        // terminator and the unused rest.
        text.resize(std::strlen(text.c_str()));
        return text;
    };
    constexpr char kAppId[] = "AppID\\{D313F0FB-9F5F-4A71-8732-719269AD03BC}";
    EXPECT_EQ(value(kAppId, "DllSurrogate"), "");
    EXPECT_EQ(value(kAppId, "RunAs"), "Interactive User");
    EXPECT_EQ(value("CLSID\\{D313F0FB-9F5F-4A71-8732-719269AD03BC}", "AppID"),
              "{D313F0FB-9F5F-4A71-8732-719269AD03BC}");
    EXPECT_EQ(value("CLSID\\{8C7EA76B-C877-4D51-A310-6D5CB5E5C1AC}\\InprocServer32", "ThreadingModel"), "Both");
}

}  // namespace
}  // namespace quor::remote::testing
