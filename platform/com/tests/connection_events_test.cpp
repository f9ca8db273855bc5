// What a container hears of its connections, and a container without points.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <future>
#include <vector>

#include "platform/com/connection_point.h"

using namespace quor::com;

namespace {

// A source interface known here by its IID alone: the tests connect and disconnect sinks but fire
// nothing through it.
struct IWatchEvents : DispInterface {
    static constexpr IID iid = "{7A3E5C21-4B18-4D9F-8E62-1C0B7D3A5F41}"_guid;
};

// The protected, non-virtual destructor keeps callers from deleting the object through this
// interface, so its lifetime stays with AddRef and Release.
struct IWatched : IUnknown {
    static constexpr IID iid = "{7A3E5C21-4B18-4D9F-8E62-1C0B7D3A5F42}"_guid;

protected:
    ~IWatched() = default;
};

// Records what it is told; `refuse` fails the next connections. It looks at
// its point while being told, which a point still holding its lock would
// not allow.
class Watched : public ComObject<Watched, IWatched, ConnectionPoints<IWatchEvents>> {
public:
    // Returned by both callbacks, so setting it makes an Advise fail and also changes what
    // Unadvise returns.
    HRESULT refuse = S_OK;
    std::vector<DWORD> made, ended;
    // Gets one entry from either callback, in call order: two connections followed by two
    // disconnections give 1, 2, 1, 0.
    std::vector<std::size_t> sinks_seen;

    // The cookie is recorded before the refusal is returned, so a test can learn the cookie of a
    // connection that Advise then undoes and hides from its caller.
    HRESULT connection_made(const IID& point, DWORD cookie) override {
        EXPECT_EQ(point, IWatchEvents::iid);
        sinks_seen.push_back(connection_point<IWatchEvents>().sinks().size());
        made.push_back(cookie);
        return refuse;
    }
    HRESULT connection_ended(const IID& point, DWORD cookie) override {
        EXPECT_EQ(point, IWatchEvents::iid);
        sinks_seen.push_back(connection_point<IWatchEvents>().sinks().size());
        ended.push_back(cookie);
        return refuse;
    }
};

class WatchSink : public ComObject<WatchSink, IWatchEvents> {
public:
    HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override { return S_OK; }
};

// Release returns the count left after the extra reference is gone, which is the count before the
// call. The number means something only while no other thread holds or drops references.
ULONG references(IUnknown* object) {
    object->AddRef();
    return object->Release();
}

// Runs `call` on another thread and waits for it with a bound, so that a
// point that tells its container under its own lock fails instead of hanging.
HRESULT bounded(std::function<HRESULT()> call) {
    // std::launch::async forces a real thread. A deferred task would run only inside get(), and
    // wait_for would report it as deferred, not ready.
    auto result = std::async(std::launch::async, std::move(call));
    if (result.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
        ADD_FAILURE() << "the call did not return";
        // Returning is no way out: the destructor of a future from std::async waits for its task,
        // so a deadlocked call would hang here after all.
        std::abort();
    }
    return result.get();
}

class ConnectionEventsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A failed ASSERT in SetUp keeps the test body from running, so the tests may use all
        // three pointers without checking them.
        ASSERT_EQ(Watched::CreateInstance(&watched), S_OK);
        ASSERT_EQ(watched->FindConnectionPoint(IWatchEvents::iid, &point), S_OK);
        ASSERT_EQ(WatchSink::CreateInstance(&sink), S_OK);
    }
    CComPtr<Watched> watched;
    CComPtr<IConnectionPoint> point;
    CComPtr<WatchSink> sink;
};

TEST_F(ConnectionEventsTest, TheContainerIsToldOfEachConnectionAfterThePointsLock) {
    const ULONG before = references(sink->GetUnknown());
    DWORD first = 0, second = 0;
    // The same sink is connected twice. Each Advise makes a connection and a cookie of its own, so
    // both must be ended separately.
    ASSERT_EQ(bounded([&] { return point->Advise(sink->GetUnknown(), &first); }), S_OK);
    ASSERT_EQ(bounded([&] { return point->Advise(sink->GetUnknown(), &second); }), S_OK);
    EXPECT_EQ(watched->made, (std::vector<DWORD>{first, second}));
    EXPECT_EQ(bounded([&] { return point->Unadvise(first); }), S_OK);
    // Repeating an ended cookie must fail without telling the container, which is why `ended`
    // still holds a single entry on the next check.
    EXPECT_EQ(point->Unadvise(first), CONNECT_E_NOCONNECTION);
    EXPECT_EQ(watched->ended, (std::vector<DWORD>{first}));
    EXPECT_EQ(bounded([&] { return point->Unadvise(second); }), S_OK);
    // The new connection is in place when told, the ended one gone.
    EXPECT_EQ(watched->sinks_seen, (std::vector<std::size_t>{1, 2, 1, 0}));
    // Two connections took references on the sink; the count is back at its start only if both
    // were given up.
    EXPECT_EQ(references(sink->GetUnknown()), before);
}

TEST_F(ConnectionEventsTest, AConnectionTheContainerFailsIsUndone) {
    const ULONG before = references(sink->GetUnknown());
    watched->refuse = E_POINTER;
    // Starts at a value other than zero, so the check for 0 proves that the failing Advise wrote
    // to it.
    DWORD cookie = 99;
    EXPECT_EQ(point->Advise(sink->GetUnknown(), &cookie), E_POINTER);
    EXPECT_EQ(cookie, 0u);
    ASSERT_EQ(watched->made.size(), 1u);
    // The cookie comes from the container's record, because the caller was given 0. It must no
    // longer name a connection.
    EXPECT_EQ(point->Unadvise(watched->made[0]), CONNECT_E_NOCONNECTION);
    // Undoing a refused connection is not reported as an ending: the container never accepted it.
    EXPECT_TRUE(watched->ended.empty());
    EXPECT_TRUE(watched->connection_point<IWatchEvents>().sinks().empty());
    EXPECT_EQ(references(sink->GetUnknown()), before);

    // An ended connection stays ended; the container's answer is Unadvise's.
    watched->refuse = S_OK;
    ASSERT_EQ(point->Advise(sink->GetUnknown(), &cookie), S_OK);
    watched->refuse = E_POINTER;
    EXPECT_EQ(point->Unadvise(cookie), E_POINTER);
    EXPECT_TRUE(watched->connection_point<IWatchEvents>().sinks().empty());
    EXPECT_EQ(point->Unadvise(cookie), CONNECT_E_NOCONNECTION);
}

TEST_F(ConnectionEventsTest, ASinkWithoutTheInterfaceTellsTheContainerNothing) {
    // A second Watched serves as the sink. It does not implement IWatchEvents itself, it only
    // offers a point for it.
    CComPtr<Watched> other;
    ASSERT_EQ(Watched::CreateInstance(&other), S_OK);
    DWORD cookie = 0;
    EXPECT_EQ(point->Advise(other->GetUnknown(), &cookie), CONNECT_E_CANNOTCONNECT);
    EXPECT_TRUE(watched->made.empty());
}

// An empty list of sources still gives the object a container, so callers can ask for points and
// get orderly answers.
class Pointless : public ComObject<Pointless, IWatched, ConnectionPoints<>> {};

TEST(ConnectionPointsWithoutSource, FindsNoPointAndListsNone) {
    CComPtr<Pointless> object;
    ASSERT_EQ(Pointless::CreateInstance(&object), S_OK);
    CComPtr<IConnectionPointContainer> container;
    ASSERT_EQ(object->QueryInterface(&container), S_OK);
    CComPtr<IConnectionPoint> point;
    EXPECT_EQ(container->FindConnectionPoint(IWatchEvents::iid, &point), CONNECT_E_NOCONNECTION);
    EXPECT_EQ(point, nullptr);
    CComPtr<IEnumConnectionPoints> points;
    ASSERT_EQ(container->EnumConnectionPoints(&points), S_OK);
    // A raw pointer is enough: with nothing fetched there is no reference to release.
    IConnectionPoint* first = nullptr;
    ULONG fetched = 7;
    EXPECT_EQ(points->Next(1, &first, &fetched), S_FALSE);
    EXPECT_EQ(fetched, 0u);
}

}  // namespace
