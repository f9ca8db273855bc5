// The caller of a served call and the notice of a client's end, over real
// calls between this test program and the probe server it starts.
#include "platform/com/call_context.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <future>
#include <mutex>
#include <thread>

#include "platform/com/guid_text.h"
#include "platform/com/remoting_runtime.h"
#include "platform/com/tests/ended_clients.h"
#include "platform/com/tests/eventually.h"
#include "platform/com/tests/local_server/probe_object.h"
#include "platform/com/tests/registry_root.h"
#include "platform/win/process.h"

using namespace quor::com;
using namespace quor::probe;
using quor::com::testing::EndedClients;
using quor::com::testing::eventually;
using Kind = CallerIdentity::Kind;

namespace {

// Signal 0 delivers nothing and only checks that the process exists. Any error but ESRCH, such as
// a lack of permission, still means that it is there.
bool process_alive(LONG pid) { return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH; }

// Calls the given getter and frees the BSTR it returns. A failed call reads as "failed", which
// matches none of the expected texts.
std::string text_of(HRESULT (IProbe::*get)(BSTR*), IProbe* probe) {
    BSTR text = nullptr;
    if (FAILED((probe->*get)(&text))) return "failed";
    std::string value = to_utf8(bstr_view(text));
    SysFreeString(text);
    return value;
}

// Records who called it, on its own thread and on one it starts.
class Callback : public ComObject<Callback, IProbeCallback> {
public:
    HRESULT Notify(LONG value, LONG* answer) override {
        caller = CurrentCaller();
        // The join ends the thread before Notify returns, so own_thread is fully written when the
        // test reads it.
        std::thread([this] { own_thread = CurrentCaller(); }).join();
        *answer = value;
        return S_OK;
    }
    // Both fields start with an identity that no test here expects, so a Notify that did not run
    // cannot pass for one that saw no client.
    CallerIdentity caller{Kind::RemoteLink, 1, 1};
    CallerIdentity own_thread{Kind::RemoteLink, 1, 1};
};

class CallContext : public quor::com::testing::RegistryRootTest {
protected:
    // Two classes share one server program, and the --sta argument sets the second apart.
    void SetUp() override {
        RegistryRootTest::SetUp();
        reg::Batch batch;
        batch.text(HKEY_CLASSES_ROOT, "CLSID\\" + to_string(kProbeClass) + "\\LocalServer32", "", QUOR_PROBE_SERVER);
        batch.text(HKEY_CLASSES_ROOT, "CLSID\\" + to_string(kStaProbeClass) + "\\LocalServer32", "",
                   std::string(QUOR_PROBE_SERVER) + " --sta");
        ASSERT_EQ(batch.result, S_OK);
    }
    // Runs after the test body has let go of its probes, so each server can end. The wait comes
    // before the base's teardown so that no server started here outlives the test's registry root.
    void TearDown() override {
        for (LONG pid : servers_) EXPECT_TRUE(eventually([&] { return !process_alive(pid); })) << pid;
        RegistryRootTest::TearDown();
    }

    // Gives a null pointer when creation fails, so the caller has to check it. The process number
    // is asked of the object itself and kept for TearDown to wait on.
    CComPtr<IProbe> create(LONG* pid, REFCLSID clsid = kProbeClass) {
        CComPtr<IProbe> probe;
        EXPECT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_LOCAL_SERVER, IProbe::iid,
                                   reinterpret_cast<void**>(&probe)),
                  S_OK);
        if (probe && probe->get_ProcessId(pid) == S_OK) servers_.push_back(*pid);
        return probe;
    }

    const DWORD self_ = GetCurrentProcessId();
    std::vector<LONG> servers_;
};

TEST_F(CallContext, CallsWithinTheProcessHaveNoClient) {
    EXPECT_EQ(CurrentCaller(), CallerIdentity{});
    CComPtr<IProbe> local;
    // Probe is the class itself built into this program, so the getter is a plain call and no
    // client is behind it.
    ASSERT_EQ(Probe::CreateInstance(IProbe::iid, reinterpret_cast<void**>(&local)), S_OK);
    EXPECT_EQ(text_of(&IProbe::get_Caller, local), "InProcess");
}

TEST_F(CallContext, ServedCallKnowsTheClientProcessEitherWay) {
    // Served by a worker, and on the thread of a single-threaded apartment.
    LONG sta_server = 0;
    CComPtr<IProbe> sta_probe = create(&sta_server, kStaProbeClass);
    ASSERT_TRUE(sta_probe);
    EXPECT_EQ(text_of(&IProbe::get_Caller, sta_probe), "Process " + std::to_string(self_));
    LONG server = 0;
    CComPtr<IProbe> probe = create(&server);
    ASSERT_TRUE(probe);
    EXPECT_EQ(text_of(&IProbe::get_Caller, probe), "Process " + std::to_string(self_));

    // Called back by the server: its process is the client here, on the
    // serving thread only.
    CComPtr<Callback> callback;
    ASSERT_EQ(Callback::CreateInstance(&callback.p), S_OK);
    LONG answer = 0;
    // During Visit the server calls Notify on the callback, so this process serves a call while it
    // waits for its own. The roles are turned round, and the client is the server's process.
    ASSERT_EQ(probe->Visit(callback, 3, &answer), S_OK);
    EXPECT_EQ(callback->caller, (CallerIdentity{Kind::Process, static_cast<DWORD>(server), 0}));
    // The identity belongs to the serving thread alone. A thread started from the call does not
    // inherit it, and nothing is left on the test's thread afterwards.
    EXPECT_EQ(callback->own_thread, CallerIdentity{});
    EXPECT_EQ(CurrentCaller(), CallerIdentity{});
    // The same object called directly.
    ASSERT_EQ(callback->Notify(4, &answer), S_OK);
    // A direct call replaces the server's identity recorded earlier with the default one.
    EXPECT_EQ(callback->caller, CallerIdentity{});
}

TEST_F(CallContext, EndOfAProcessIsToldOnceAfterItsLastConnection) {
    EndedClients ended;
    // Destroyed below while the server still runs, so the end of the server comes when this one is
    // already gone.
    auto removed = std::make_unique<EndedClients>();
    LONG server = 0;
    CComPtr<IProbe> probe = create(&server);
    ASSERT_TRUE(probe);
    // A connection each way, and a second object: still one client.
    CComPtr<Callback> callback;
    ASSERT_EQ(Callback::CreateInstance(&callback.p), S_OK);
    LONG answer = 0;
    ASSERT_EQ(probe->Visit(callback, 1, &answer), S_OK);
    CComPtr<IProbe> child;
    ASSERT_EQ(probe->Spawn(&child), S_OK);
    removed.reset();

    const CallerIdentity gone{Kind::Process, static_cast<DWORD>(server), 0};
    child.Release();
    // One object less is not the end of the client: probe still holds the server.
    EXPECT_EQ(ended.count(gone), 0u);
    probe.Release();  // the server ends with its last probe
    ASSERT_TRUE(ended.wait_for(gone));
    EXPECT_TRUE(eventually([&] { return !process_alive(server); }));
    // Counted once more after the process has gone, when a second notice for the other connection
    // or object would show.
    EXPECT_EQ(ended.count(gone), 1u);
}

TEST_F(CallContext, ServerIsToldOfAKilledClient) {
    LONG server = 0;
    CComPtr<IProbe> probe = create(&server);
    ASSERT_TRUE(probe);
    DWORD client_pid = 0;
    // A second copy of the probe program plays the client, so that it can be killed without ending
    // the test.
    HANDLE client = quor::win::start_process(QUOR_PROBE_SERVER, {"--hold"}, {}, &client_pid);
    ASSERT_NE(client, nullptr);
    LONG objects = 0;
    // The two objects are this test's probe and the one held by the new client. Killing the client
    // before it has connected would leave the server nothing to notice.
    ASSERT_TRUE(eventually([&] { return probe->get_Objects(&objects) == S_OK && objects == 2; }));
    // A terminated process releases nothing itself, so the server has to learn of the end from the
    // lost connection.
    TerminateProcess(client, 9);
    EXPECT_EQ(WaitForSingleObject(client, 20000), WAIT_OBJECT_0);
    CloseHandle(client);
    // The line break keeps a number such as 12 from matching the start of 123.
    const std::string told = "Process " + std::to_string(client_pid) + "\n";
    EXPECT_TRUE(eventually([&] { return text_of(&IProbe::get_EndedClients, probe).find(told) != std::string::npos; }));
    EXPECT_EQ(text_of(&IProbe::get_EndedClients, probe).find("Process " + std::to_string(self_)), std::string::npos);
}

// Without processes: the ends the call layer tells, as it tells them.
TEST_F(CallContext, RemovedHandlerIsNotRunningAndNotCalledAgain) {
    constexpr DWORD kGone = 0x3FFFFFF0;  // a process number no process has
    std::promise<void> entered;
    std::promise<void> leave;
    std::shared_future<void> left = leave.get_future().share();
    std::atomic<int> calls{0};
    const std::uint64_t cookie = AddClientEndedHandler([&](const CallerIdentity& client) {
        EXPECT_EQ(client, (CallerIdentity{Kind::Process, kGone, 0}));
        EXPECT_EQ(CurrentCaller(), CallerIdentity{});
        // Only the first call signals and blocks. A second set_value on the same promise would
        // throw, and a later call just raises the count.
        if (++calls == 1) {
            entered.set_value();
            left.wait();
        }
    });
    // The handler runs on this thread and stays inside left.wait(), which gives the removal
    // something to wait for.
    std::thread telling([] { remoting::client_gone(kGone); });
    entered.get_future().wait();
    // Removal needs a thread of its own, since it blocks until the handler returns and the test
    // must meanwhile set leave.
    auto removing = std::async(std::launch::async, [&] { RemoveClientEndedHandler(cookie); });
    EXPECT_EQ(removing.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout)
        << "removal waits for the handler that runs";
    // The order matters: the handler is let go first, then the removal can finish, and only then
    // does the next client_gone prove that the handler is no longer called.
    leave.set_value();
    removing.get();
    telling.join();
    remoting::client_gone(kGone);
    EXPECT_EQ(calls, 1);

    // A handler may remove itself.
    std::uint64_t self_cookie = 0;
    std::atomic<int> self_calls{0};
    // The cookie is captured by reference because its value is known only once
    // AddClientEndedHandler has returned. Removal from inside the handler must not wait for the
    // running call, which would be waiting for itself.
    self_cookie = AddClientEndedHandler([&](const CallerIdentity&) {
        ++self_calls;
        RemoveClientEndedHandler(self_cookie);
    });
    remoting::client_gone(kGone);
    remoting::client_gone(kGone);
    // The first notice runs the handler and removes it, and the second finds it gone.
    EXPECT_EQ(self_calls, 1);
}

}  // namespace
