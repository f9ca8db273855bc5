// The collections and items reached from another process: this test program
// is the client; the object-model server (tests/local_server) makes the
// objects in its own process and they come here only as proxies.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <limits>
#include <mutex>
#include <string>
#include <vector>

#include "instruments/transport/object_model/tests/local_server/object_model_host.h"
#include "instruments/transport/object_model/tests/error_info_fixture.h"
#include "platform/com/bstr.h"
#include "platform/com/connection_point.h"
#include "platform/com/enumerator.h"
#include "platform/com/guid_text.h"
#include "platform/com/tests/eventually.h"
#include "platform/com/tests/registry_root.h"
#include "platform/com/variant.h"

using namespace quor::com;

namespace {

using quor::com::testing::eventually;
using quor::com::testing::kBound;

// Waits on a process descriptor, which becomes readable when the process ends and, unlike waitpid,
// does not require the process to be a child of this one. Poll answers 0 when the bound runs out,
// so a server that lives on gives false.
bool ends_within_bound(LONG pid) {
    const int fd = static_cast<int>(::syscall(SYS_pidfd_open, static_cast<pid_t>(pid), 0));
    // ESRCH means that the process is already gone, which counts as ended; any other failure to
    // open the descriptor does not.
    if (fd < 0) return errno == ESRCH;
    pollfd entry{fd, POLLIN, 0};
    const int ready = ::poll(&entry, 1, static_cast<int>(std::chrono::milliseconds(kBound).count()));
    ::close(fd);
    return ready == 1;
}

// Runs each test against a server process of its own. SetUp registers the server program,
// activates its host object and notes its process id; the tests obtain everything else through
// host_. TearDown then checks that the test left no reference behind and that the process ends.
class AcrossProcesses : public quor::com::testing::RegistryRootTest {
protected:
    void SetUp() override {
        RegistryRootTest::SetUp();
        reg::Batch batch;
        batch.text(HKEY_CLASSES_ROOT, "CLSID\\" + to_string(kObjectModelHostClass) + "\\LocalServer32", "",
                   QUOR_OBJECT_MODEL_SERVER);
        // The batch gathers the result of its writes, so one check here covers them. The class
        // must be registered before the activation below can find its server.
        ASSERT_EQ(batch.result, S_OK);
        ASSERT_EQ(CoCreateInstance(kObjectModelHostClass, nullptr, CLSCTX_LOCAL_SERVER, IObjectModelHost::iid,
                                   reinterpret_cast<void**>(&host_)),
                  S_OK);
        ASSERT_EQ(host_->get_ProcessId(&server_), S_OK);
        ASSERT_NE(server_, static_cast<LONG>(::getpid())) << "the objects must live in another process";
    }
    void TearDown() override {
        // Every proxy released: the server holds nothing but the host and its
        // injection object, and ends once the host goes. A release travels
        // one way and a worker of the server carries it out, maybe after a
        // later call has been answered: the count comes down within the bound.
        if (host_) {
            LONG objects = 0;
            // The two objects are the host and its injection object. The host has to be asked
            // before it is released, because the count is read through it.
            EXPECT_TRUE(eventually([&] { return SUCCEEDED(host_->get_Objects(&objects)) && objects == 2; }))
                << objects << " objects left: a reference was left in the server";
            // Gives up the last proxy, which is what lets the server end; waiting for the process
            // before this would run into the bound.
            host_.Release();
            EXPECT_TRUE(ends_within_bound(server_));
        }
        RegistryRootTest::TearDown();
    }

    // Rows count from 1. A failure is recorded but does not stop the test, so callers have to
    // check the returned pointer for null.
    CComPtr<IDispatch> collection(LONG row, LONG count) {
        CComPtr<IDispatch> list;
        EXPECT_EQ(host_->Collection(row, count, &list), S_OK) << row;
        return list;
    }

    CComPtr<IObjectModelHost> host_;
    LONG server_ = 0;
};

// Calls through the row's own interface proxy: Count, Item(1) of each kind,
// Item(0) and past the end.
template <class Itf>
void check_through(IDispatch* list, const std::string& name) {
    SCOPED_TRACE(name);
    CComPtr<Itf> own;
    // Asks for the row's own interface, so the calls below go through that interface's proxy and
    // not through IDispatch.
    ASSERT_EQ(list->QueryInterface(Itf::iid, reinterpret_cast<void**>(&own)), S_OK);
    LONG count = 0;
    ASSERT_EQ(own->get_Count(&count), S_OK);
    EXPECT_EQ(count, 3);
    typename Itf::element_type first{};
    ASSERT_EQ(own->get_Item(1, &first), S_OK);
    // The choice must be made at compile time: element_type is a LONG, a BSTR or an interface
    // pointer, and the code of one branch would not compile for the other types.
    if constexpr (std::is_same_v<typename Itf::element_type, LONG>) {
        EXPECT_EQ(first, 1);
    } else if constexpr (std::is_same_v<typename Itf::element_type, BSTR>) {
        EXPECT_EQ(bstr_view(first), u"Member 1");
        // A string returned through an out parameter belongs to the caller.
        SysFreeString(first);
    } else {
        CComPtr<IError> item;
        ASSERT_EQ(first->QueryInterface(IError::iid, reinterpret_cast<void**>(&item)), S_OK);
        // The item holds a reference of its own by now, so the raw pointer from get_Item can be
        // given back. It must not be released before the query above.
        first->Release();
        VARIANT errors;
        ASSERT_EQ(item->get_Count(&errors), S_OK);
        EXPECT_EQ(errors.vt, VT_CY);
        // The currency variant's 64-bit integer is compared raw. Read as a currency amount, which
        // is scaled by 10,000, it would be 0.1234.
        EXPECT_EQ(errors.cyVal.int64, 1234);
    }
    typename Itf::element_type none{};
    // Members count from 1. Index 0 is an invalid argument, while 4, one past the three members,
    // is a plain failure; the two codes must stay distinct across the process boundary.
    EXPECT_EQ(own->get_Item(0, &none), E_INVALIDARG);
    EXPECT_EQ(own->get_Item(4, &none), E_FAIL);
}

// Ties an interface's name and id to the matching instance of check_through, so that a loop can
// run over interfaces of different types.
struct Row {
    std::string name;
    IID iid;
    void (*check)(IDispatch*, const std::string&);
};

const std::vector<Row>& rows() {
// Turns each entry of QUOR_COLLECTIONS into one Row and ignores the arguments it does not need.
// The position in the list matters: the test passes it, plus one, to the server as the row number,
// so both sides need the same order.
#define QUOR_ROW(cls, kind, itf, iid_value, clsid_value, ...) {#itf, iid_value, &check_through<itf>},
    static const std::vector<Row> all{QUOR_COLLECTIONS(QUOR_ROW)};
#undef QUOR_ROW
    return all;
}

TEST_F(AcrossProcesses, EachCollectionAnswersItsOwnInterfaceAndTravels) {
    for (std::size_t i = 0; i < rows().size(); ++i) {
        const Row& row = rows()[i];
        // Three members are what check_through relies on: it expects a count of 3 and takes index
        // 4 as past the end.
        CComPtr<IDispatch> list = collection(static_cast<LONG>(i + 1), 3);
        ASSERT_TRUE(list) << row.name;
        row.check(list, row.name);
        // Takes the next row's interface, and for the last row the first one's. A list that
        // answered to a neighbour's id would show here.
        const Row& other = rows()[(i + 1) % rows().size()];
        CComPtr<IUnknown> wrong;
        EXPECT_EQ(list->QueryInterface(other.iid, reinterpret_cast<void**>(&wrong)), E_NOINTERFACE)
            << row.name << " answered " << other.name;
    }
}

TEST_F(AcrossProcesses, AMemberListsEnumeratorTakenBeforeTheListsReleaseYieldsEveryName) {
    // Declared outside the block so that it alone survives it. The injection, the list and the
    // first enumerator pointer are all released before the walk begins, so the enumerator has to
    // keep what it needs by itself.
    CComPtr<IEnumVARIANT> walk;
    {
        CComPtr<IBaseInjection> injection;
        ASSERT_EQ(host_->Injection(&injection), S_OK);
        CComPtr<IMemberList> members;
        ASSERT_EQ(injection->GetAvailableMembers(&members), S_OK);
        CComPtr<IUnknown> unknown;
        ASSERT_EQ(members->get__NewEnum(&unknown), S_OK);
        ASSERT_EQ(unknown->QueryInterface(IEnumVARIANT::iid, reinterpret_cast<void**>(&walk)), S_OK);
    }
    std::vector<std::u16string> names;
    VARIANT chunk[2];
    // The variants must be valid and empty before they are handed to Next for the first time.
    for (VARIANT& v : chunk) VariantInit(&v);
    ULONG fetched = 0;
    HRESULT step = S_OK;
    while (step == S_OK) {
        step = walk->Next(2, chunk, &fetched);
        // The elements are handled before the loop looks at step, because the last call can bring
        // both data and S_FALSE. With nine names and chunks of two, four calls fill the chunk and
        // the fifth brings one name and ends the walk.
        for (ULONG i = 0; i < fetched; ++i) {
            EXPECT_EQ(chunk[i].vt, VT_BSTR);
            // Copies the text, since the VariantClear below frees the string. Clearing also leaves
            // the variant empty for the next call.
            names.emplace_back(bstr_view(chunk[i].bstrVal));
            VariantClear(&chunk[i]);
        }
    }
    EXPECT_EQ(step, S_FALSE);
    EXPECT_EQ(names, (std::vector<std::u16string>{u"AlarmGenerationStatus", u"AlarmType", u"AmountOfManualErrors",
                                                  u"AutomatedErrorContinuousModeStatus",
                                                  u"AutomatedErrorGenerationStatus", u"AutomatedErrorRate",
                                                  u"AutomatedErrorType", u"ManualErrorType", u"SendManualError"}));
}

TEST_F(AcrossProcesses, ARefusedPutArrivesWithItsCodeAndDescription) {
    CComPtr<IBaseInjection> injection;
    ASSERT_EQ(host_->Injection(&injection), S_OK);
    // Clears this thread's error slot, so that what is read after the call must have come with the
    // refusal from the server.
    SetErrorInfo(0, nullptr);
    // NaN is refused with the same code and text that the frame cases expect for an
    // ExceptionInvalidArgumentError. The cast is there because HRESULT is signed, while the
    // literal is unsigned.
    EXPECT_EQ(static_cast<DWORD>(injection->put_AutomatedErrorRate(std::numeric_limits<double>::quiet_NaN())),
              0xC0040405u);
    const quor::transport::com_testing::Reported reported = quor::transport::com_testing::thread_error();
    ASSERT_TRUE(reported.present);
    EXPECT_EQ(reported.description, u"Invalid automated error rate");
    EXPECT_EQ(reported.guid, IBaseInjection::iid);
    EXPECT_EQ(reported.source, u"Quor.Pirrow.ComE1Injection.1");
}

TEST_F(AcrossProcesses, ItemsAnswerTheirRecordsByVtableAndByInvoke) {
    CComPtr<IError> error;
    ASSERT_EQ(host_->Error(&error), S_OK);
    VARIANT count;
    ASSERT_EQ(error->get_Count(&count), S_OK);
    EXPECT_EQ(count.vt, VT_CY);
    EXPECT_EQ(count.cyVal.int64, 1234);
    VARIANT result;
    VariantInit(&result);
    DISPPARAMS none{nullptr, nullptr, 0, 0};
    // Member 4 is the property that get_Count reads, so the dispatch route must give the same
    // currency value as the vtable call above.
    ASSERT_EQ(error->Invoke(4, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, &result, nullptr, nullptr), S_OK);
    EXPECT_EQ(result.vt, VT_CY);
    EXPECT_EQ(result.cyVal.int64, 1234);

    CComPtr<IAlarm> alarm;
    ASSERT_EQ(host_->Alarm(&alarm), S_OK);
    EAlarmState state{};
    ASSERT_EQ(alarm->get_CurrentState(&state), S_OK);
    EXPECT_EQ(state, EAlarmState::AlarmStatePresent);
    LONG seconds = 0;
    ASSERT_EQ(alarm->get_AlarmedSeconds(&seconds), S_OK);
    EXPECT_EQ(seconds, 17);

    CComPtr<ICounter> counter;
    ASSERT_EQ(host_->Counter(&counter), S_OK);
    ASSERT_EQ(counter->get_TotalCount(&count), S_OK);
    // Five thousand million does not fit in 32 bits, so a count cut down anywhere on its way would
    // not match.
    EXPECT_EQ(count.cyVal.int64, 5'000'000'000ll);
}

// A client sink: each NotifyUpdate's text, as it came.
class Sink : public ComObject<Sink, IBaseObjectEvents> {
public:
    // Calls arrive while the test's thread sleeps in WaitFor, so they come on another thread and
    // the mutex guards texts_. A call of the wrong shape is not refused but recorded as a marker
    // text, which makes the comparison in the test fail visibly.
    HRESULT Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT*, EXCEPINFO*, UINT*) override {
        std::lock_guard hold(mutex_);
        const bool text = id == 1 && flags == DISPATCH_METHOD && params && params->cArgs == 1 &&
                          params->rgvarg[0].vt == VT_BSTR && params->rgvarg[0].bstrVal;
        texts_.push_back(text ? std::u16string(bstr_view(params->rgvarg[0].bstrVal)) : u"<not a text>");
        changed_.notify_all();
        return S_OK;
    }
    // The texts once there are `count`, waited for up to `bound`.
    std::vector<std::u16string> WaitFor(std::size_t count, std::chrono::milliseconds bound) {
        std::unique_lock hold(mutex_);
        // The mutex is given up while waiting, so Invoke can add texts. When the bound runs out
        // the texts so far are returned, and it is the caller's comparison that fails.
        changed_.wait_for(hold, bound, [&] { return texts_.size() >= count; });
        return texts_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::u16string> texts_;
};

// The server program as a client that advises a sink and waits to be killed.
class SinkClient {
public:
    // Starts the program with its standard output tied to a pipe. Failures are not reported here:
    // they leave pid_ at 0, so Kill does nothing, and Advised then answers false.
    SinkClient() {
        int pipe_ends[2];
        if (::pipe(pipe_ends) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, pipe_ends[1], 1);
        // The child has no use for the read end. The parent in turn closes its copy of the write
        // end after the spawn; otherwise it would never see the end of the output if the child
        // died early.
        posix_spawn_file_actions_addclose(&actions, pipe_ends[0]);
        std::string program_path = QUOR_OBJECT_MODEL_SERVER;
        char* program = program_path.data();
        char flag[] = "--sink";
        char* argv[] = {program, flag, nullptr};
        if (posix_spawn(&pid_, program, &actions, nullptr, argv, environ) != 0) pid_ = 0;
        posix_spawn_file_actions_destroy(&actions);
        ::close(pipe_ends[1]);
        output_ = pipe_ends[0];
    }
    ~SinkClient() {
        Kill();
        if (output_ >= 0) ::close(output_);
    }
    // Whether it wrote "advised" within the bound.
    bool Advised() {
        std::string line;
        const auto deadline = std::chrono::steady_clock::now() + kBound;
        // A read may bring part of the line, so pieces are gathered until a newline comes. Polling
        // in steps of 100 ms lets the deadline be checked even when the child writes nothing.
        while (line.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
            pollfd entry{output_, POLLIN, 0};
            if (::poll(&entry, 1, 100) != 1) continue;
            char buffer[64];
            const ssize_t got = ::read(output_, buffer, sizeof buffer);
            // Zero means that the child closed its output, and a negative value is an error; in
            // both cases no more of the line will come.
            if (got <= 0) break;
            line.append(buffer, static_cast<std::size_t>(got));
        }
        return line == "advised\n";
    }
    void Kill() {
        // Makes a second call harmless: the test kills the client itself and the destructor calls
        // this again. Since pid_ is set to 0 after the child has been reaped, a process that later
        // gets the same id is not signalled.
        if (pid_ <= 0) return;
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        pid_ = 0;
    }

private:
    pid_t pid_ = 0;
    int output_ = -1;
};

TEST_F(AcrossProcesses, SinksHearNotifyUpdateAndAKilledClientsSinkFailsAtOnce) {
    CComPtr<IBaseInjection> injection;
    ASSERT_EQ(host_->Injection(&injection), S_OK);
    CComPtr<IConnectionPointContainer> container;
    ASSERT_EQ(injection->QueryInterface(IConnectionPointContainer::iid, reinterpret_cast<void**>(&container)), S_OK);
    CComPtr<IConnectionPoint> point;
    ASSERT_EQ(container->FindConnectionPoint(IBaseObjectEvents::iid, &point), S_OK);

    // Must have advised before this test's own sink does, so that its sink stands first in the
    // server's list. Only then would a stalled call to the dead client hold up the sink checked
    // below.
    SinkClient other;
    ASSERT_TRUE(other.Advised()) << "the other client did not advise its sink";
    CComPtr<Sink> sink;
    ASSERT_EQ(Sink::CreateInstance(&sink.p), S_OK);
    DWORD cookie = 0;
    ASSERT_EQ(point->Advise(sink->GetUnknown(), &cookie), S_OK);

    ASSERT_EQ(injection->put_AmountOfManualErrors(5), S_OK);
    // One put brings one update, and its text is empty. Waiting for it here also shows that this
    // sink works while the other client is still alive.
    EXPECT_EQ(sink->WaitFor(1, kBound), std::vector<std::u16string>{u""});

    // The other client dies with its sink advised ahead of this one. The
    // server's call to it fails as soon as it is made, so this sink hears
    // the next update well inside any wait for an answer.
    other.Kill();
    // Kill has waited for the process to end, so the clock covers just the put and the delivery of
    // its update, not the client's dying.
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(injection->put_AmountOfManualErrors(6), S_OK);
    // The sink keeps its earlier text, so the second update is awaited as a total of two.
    EXPECT_EQ(sink->WaitFor(2, kBound), (std::vector<std::u16string>{u"", u""}));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    EXPECT_EQ(point->Unadvise(cookie), S_OK);
}

}  // namespace
