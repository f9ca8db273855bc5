/*
 * Checks connection points from both ends: a client finds a point through its container and
 * advises sinks, and the object fires events through the same point. Probe offers two sources, and
 * Sink counts the events it gets and can disconnect itself in the middle of one. The fixture keeps
 * one probe and its IProbeEvents point for a test, so connections made in a test stay until they
 * are unadvised. Reference counts serve as evidence that a point holds a sink exactly while it is
 * connected. The last test runs connecting, disconnecting and both ways of firing at the same
 * time.
 */
#include "platform/com/connection_point.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "platform/com/bstr.h"

using namespace quor::com;

namespace {

// As a dispinterface it has no methods of its own; events arrive at a sink's Invoke.
struct IProbeEvents : DispInterface {
    static constexpr IID iid = "{5E2A7C14-0B93-4F6D-A1E8-7C3B2D1E0F01}"_guid;
};

// A second source with a vtable of its own.
struct IProbeNotify : IUnknown {
    static constexpr IID iid = "{5E2A7C14-0B93-4F6D-A1E8-7C3B2D1E0F02}"_guid;
    // No sink here implements this method, which makes this source the one that has to refuse a
    // Sink.
    virtual HRESULT Notify(LONG code) = 0;

protected:
    ~IProbeNotify() = default;
};

// The object's ordinary interface, not a source. A test asks the container for a point by this IID
// and must find none.
struct IProbe : IUnknown {
    static constexpr IID iid = "{5E2A7C14-0B93-4F6D-A1E8-7C3B2D1E0F03}"_guid;

protected:
    ~IProbe() = default;
};

class Probe : public ComObject<Probe, IProbe, ConnectionPoints<IProbeEvents, IProbeNotify>> {
public:
    // Gives the tests the object's side of the point, for firing; clients get the same point as
    // IConnectionPoint from the container.
    ConnectionPoint& events() { return connection_point<IProbeEvents>(); }
};

class Sink : public ComObject<Sink, IProbeEvents> {
public:
    // Atomic because the concurrent test delivers events from two threads at once.
    std::atomic<int> calls{0};
    std::atomic<LONG> last{0};
    // When set, the sink unadvises itself from inside the call.
    IConnectionPoint* unadvise_from = nullptr;
    // Must be set together with `unadvise_from` before the event is fired, since Invoke passes it
    // on as it stands.
    DWORD cookie = 0;

    // Accepts only event 1 with a number and a text. Anything else returns an error before `calls`
    // changes, so a badly converted event shows up as a missing call.
    HRESULT Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*, EXCEPINFO*, UINT*) override {
        if (id != 1 || params->cArgs != 2) return DISP_E_MEMBERNOTFOUND;
        // Arguments arrive reversed: the text last given is first.
        if (params->rgvarg[0].vt != VT_BSTR || params->rgvarg[1].vt != VT_I4) return DISP_E_TYPEMISMATCH;
        last = params->rgvarg[1].lVal;
        ++calls;
        // Re-enters the point in the middle of its own firing. A point that held a non-recursive
        // lock across the call would deadlock here.
        if (unadvise_from) unadvise_from->Unadvise(cookie);
        return S_OK;
    }
};

ULONG point_references(IUnknown* object) {
    object->AddRef();
    return object->Release();
}

class ConnectionPointTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(Probe::CreateInstance(&probe), S_OK);
        // The container pointer is local: the tests go on with the probe and the point alone.
        CComPtr<IConnectionPointContainer> container;
        ASSERT_EQ(probe->QueryInterface(&container), S_OK);
        ASSERT_EQ(container->FindConnectionPoint(IProbeEvents::iid, &point), S_OK);
    }
    CComPtr<Sink> sink() {
        CComPtr<Sink> made;
        EXPECT_EQ(Sink::CreateInstance(&made), S_OK);
        return made;
    }

    CComPtr<Probe> probe;
    CComPtr<IConnectionPoint> point;
};

TEST_F(ConnectionPointTest, ContainerFindsAndListsItsPoints) {
    CComPtr<IConnectionPointContainer> container;
    ASSERT_EQ(probe->QueryInterface(&container), S_OK);
    CComPtr<IConnectionPoint> notify;
    EXPECT_EQ(container->FindConnectionPoint(IProbeNotify::iid, &notify), S_OK);
    CComPtr<IConnectionPoint> none;
    EXPECT_EQ(container->FindConnectionPoint(IProbe::iid, &none), CONNECT_E_NOCONNECTION);
    EXPECT_EQ(none.p, nullptr);
    EXPECT_EQ(container->FindConnectionPoint(IProbeEvents::iid, nullptr), E_POINTER);

    CComPtr<IEnumConnectionPoints> points;
    ASSERT_EQ(container->EnumConnectionPoints(&points), S_OK);
    // Room for three where two exist, so Next has to stop early: it returns S_FALSE and reports 2
    // fetched.
    IConnectionPoint* listed[3] = {};
    ULONG fetched = 0;
    EXPECT_EQ(points->Next(3, listed, &fetched), S_FALSE);
    ASSERT_EQ(fetched, 2u);
    IID iid{};
    listed[0]->GetConnectionInterface(&iid);
    EXPECT_EQ(iid, IProbeEvents::iid);
    listed[1]->GetConnectionInterface(&iid);
    EXPECT_EQ(iid, IProbeNotify::iid);
    // Next hands out references that the caller owns, and a raw array does not drop them by
    // itself.
    listed[0]->Release();
    listed[1]->Release();

    CComPtr<IConnectionPointContainer> back;
    ASSERT_EQ(point->GetConnectionPointContainer(&back), S_OK);
    EXPECT_EQ(back.p, container.p);
}

TEST_F(ConnectionPointTest, PointKeepsItsContainerAlive) {
    // Compared with a starting count because the fixture's own pointers already hold references to
    // the object.
    const ULONG before = point_references(probe->GetUnknown());
    CComPtr<IConnectionPoint> extra = point;
    // The extra reference was taken on the point but is counted on the probe, so a client holding
    // just a point keeps the whole object alive.
    EXPECT_EQ(point_references(probe->GetUnknown()), before + 1);
}

TEST_F(ConnectionPointTest, AdviseAndUnadvise) {
    CComPtr<Sink> a = sink(), b = sink();
    DWORD first = 0, second = 0;
    ASSERT_EQ(point->Advise(a->GetUnknown(), &first), S_OK);
    ASSERT_EQ(point->Advise(b->GetUnknown(), &second), S_OK);
    EXPECT_NE(first, 0u);
    EXPECT_NE(first, second);
    // One reference is the test's own pointer, the other belongs to the connection.
    EXPECT_EQ(point_references(a->GetUnknown()), 2u) << "the point holds the sink";

    // A sink without the point's interface is refused.
    CComPtr<IConnectionPoint> notify;
    CComPtr<IConnectionPointContainer> container;
    probe->QueryInterface(&container);
    container->FindConnectionPoint(IProbeNotify::iid, &notify);
    // A starting value of 7 shows that a refused Advise resets the cookie to 0.
    DWORD cookie = 7;
    EXPECT_EQ(notify->Advise(a->GetUnknown(), &cookie), CONNECT_E_CANNOTCONNECT);
    EXPECT_EQ(cookie, 0u);
    EXPECT_EQ(point->Advise(nullptr, &cookie), E_POINTER);

    CComPtr<IEnumConnections> connections;
    ASSERT_EQ(point->EnumConnections(&connections), S_OK);
    CONNECTDATA data[2] = {};
    ULONG fetched = 0;
    ASSERT_EQ(connections->Next(2, data, &fetched), S_OK);
    EXPECT_EQ(data[0].dwCookie, first);
    EXPECT_EQ(data[1].dwCookie, second);
    // The temporary pointer takes and drops a reference of its own, so the reference that came
    // with the CONNECTDATA still has to be released below.
    EXPECT_TRUE(CComPtr<IUnknown>(data[0].pUnk).IsEqualObject(a->GetUnknown()));
    data[0].pUnk->Release();
    data[1].pUnk->Release();
    // Released before the counts are checked: a reference the enumerator still held on the sinks
    // would spoil the count of 1 expected further down.
    connections.Release();

    EXPECT_EQ(point->Unadvise(first), S_OK);
    EXPECT_EQ(point->Unadvise(first), CONNECT_E_NOCONNECTION);
    // An invented cookie gets the same answer as one that has already been used up.
    EXPECT_EQ(point->Unadvise(12345), CONNECT_E_NOCONNECTION);
    EXPECT_EQ(point_references(a->GetUnknown()), 1u);
    EXPECT_EQ(point->Unadvise(second), S_OK);
}

TEST_F(ConnectionPointTest, FiringReachesEverySinkBothWays) {
    CComPtr<Sink> a = sink(), b = sink();
    DWORD ca = 0, cb = 0;
    ASSERT_EQ(point->Advise(a->GetUnknown(), &ca), S_OK);
    ASSERT_EQ(point->Advise(b->GetUnknown(), &cb), S_OK);

    // Both forms are called with the same kind of arguments; the literal text has to reach Invoke
    // as a BSTR or the sink refuses the event.
    probe->events().fire(1, LONG{5}, u"five");
    EXPECT_EQ(a->calls, 1);
    EXPECT_EQ(b->last, 5);
    probe->events().fire_each(1, LONG{6}, u"six");
    EXPECT_EQ(a->calls, 2);
    EXPECT_EQ(b->last, 6);

    // A sink may unadvise itself while it is called: neither form holds the
    // lock during the call.
    a->unadvise_from = point;
    a->cookie = ca;
    probe->events().fire(1, LONG{7}, u"seven");
    // The sink already ended this connection from inside the event, so the cookie is gone.
    EXPECT_EQ(point->Unadvise(ca), CONNECT_E_NOCONNECTION);
    b->unadvise_from = point;
    b->cookie = cb;
    probe->events().fire_each(1, LONG{8}, u"eight");
    // The events carried 5, 6, 7 and 8, and `b` heard all four, the last one while it was
    // disconnecting itself. `a` left during 7.
    EXPECT_EQ(b->calls, 4);
    EXPECT_TRUE(probe->events().sinks().empty());
}

// A sink that leaves while it is called, first, in the middle or last of
// three: the event still reaches each of the three once, and the next event
// the two that stay.
TEST_F(ConnectionPointTest, AnEventReachesTheSinksConnectedWhenItBeganEachOnce) {
    // The position matters because removing a sink moves the ones behind it: a walk by bare index
    // could skip a neighbour or call one twice.
    for (std::size_t leaving = 0; leaving < 3; ++leaving) {
        std::vector<CComPtr<Sink>> sinks{sink(), sink(), sink()};
        std::vector<DWORD> cookies(3);
        for (std::size_t i = 0; i < 3; ++i) ASSERT_EQ(point->Advise(sinks[i]->GetUnknown(), &cookies[i]), S_OK);
        sinks[leaving]->unadvise_from = point;
        sinks[leaving]->cookie = cookies[leaving];
        probe->events().fire_each(1, LONG{1}, u"one");
        for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(sinks[i]->calls, 1) << "leaving " << leaving << ", sink " << i;
        // The callback does nothing; the return value, the number of sinks reached, is what is
        // wanted.
        const std::size_t reached = probe->events().each_sink([](IUnknown*) {});
        EXPECT_EQ(reached, 2u);
        probe->events().fire(1, LONG{2}, u"two");
        // The sink that left stays at 1 while the other two reach 2.
        for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(sinks[i]->calls, i == leaving ? 1 : 2) << "leaving " << leaving;
        for (std::size_t i = 0; i < 3; ++i) {
            if (i != leaving) {
                // The point outlives the round, so the two remaining sinks are disconnected to let
                // the next round start with none.
                EXPECT_EQ(point->Unadvise(cookies[i]), S_OK);
            }
        }
    }
}

TEST_F(ConnectionPointTest, ConcurrentAdviseUnadviseAndFire) {
    constexpr int kRounds = 2000;
    CComPtr<Sink> steady = sink();
    DWORD steady_cookie = 0;
    ASSERT_EQ(point->Advise(steady->GetUnknown(), &steady_cookie), S_OK);
    // These sinks come and go, so how many events they hear depends on timing and is not checked;
    // their reference counts are.
    std::vector<CComPtr<Sink>> churners{sink(), sink()};

    std::vector<std::thread> threads;
    for (auto& churner : churners) {
        // The raw pointer is good for the thread's whole life because `churners` keeps the sinks
        // until after the join.
        threads.emplace_back([this, unknown = churner->GetUnknown()] {
            for (int i = 0; i < kRounds; ++i) {
                DWORD cookie = 0;
                // ADD_FAILURE lets the loop go on; an ASSERT would return from this lambda only,
                // not from the test.
                if (point->Advise(unknown, &cookie) != S_OK || point->Unadvise(cookie) != S_OK) ADD_FAILURE();
            }
        });
    }
    threads.emplace_back([this] {
        for (int i = 0; i < kRounds; ++i) probe->events().fire(1, LONG{i}, u"copy");
    });
    threads.emplace_back([this] {
        for (int i = 0; i < kRounds; ++i) probe->events().fire_each(1, LONG{i}, u"index");
    });
    // The threads use the fixture and the sinks, and counts are exact only when nothing is in
    // flight, so the join comes before the checks.
    for (auto& thread : threads) thread.join();

    // 2000 events come from fire and 2000 from fire_each, 4000 in all.
    EXPECT_EQ(steady->calls, 2 * kRounds) << "the sink advised throughout hears every event";
    for (auto& churner : churners) EXPECT_EQ(point_references(churner->GetUnknown()), 1u) << "no reference left behind";
    EXPECT_EQ(point->Unadvise(steady_cookie), S_OK);
    EXPECT_TRUE(probe->events().sinks().empty());
}

}  // namespace
