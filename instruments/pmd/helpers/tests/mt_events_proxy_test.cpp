/*
 * Exercises the connection point through Advise, Unadvise, enumeration and firing, and judges it
 * by what the sinks recorded. The cases cover slot reuse against firing order, double connections,
 * refusals, a missing interface table, firing from a second thread and the references held on a
 * sink.
 */
#include "instruments/pmd/helpers/tests/helpers_fixture.h"

#include "platform/com/activation.h"
#include "platform/com/bstr.h"

namespace SelvarTools::testing {
namespace {

// The list that order points to must outlive the events fired at the sink, as the sink keeps only
// the pointer.
CComPtr<StateSink> NewSink(int name = 0, std::vector<int>* order = nullptr) {
    CComPtr<StateSink> sink;
    EXPECT_EQ(StateSink::CreateInstance(&sink, name), S_OK);
    sink->order = order;
    return sink;
}

// Lists the cookies in slot order, not connection order. Next hands out a reference with each
// entry, so pUnk is released here.
std::vector<DWORD> EnumeratedCookies(IConnectionPoint* point) {
    CComPtr<IEnumConnections> connections;
    EXPECT_EQ(point->EnumConnections(&connections), S_OK);
    std::vector<DWORD> cookies;
    CONNECTDATA data{};
    while (connections && connections->Next(1, &data, nullptr) == S_OK) {
        cookies.push_back(data.dwCookie);
        data.pUnk->Release();
    }
    return cookies;
}

// A class factory whose failure leaves the point's table pointer null, as if the process could not
// create the table.
class NoTable : public quor::com::ComObject<NoTable, IClassFactory> {
public:
    HRESULT CreateInstance(IUnknown*, REFIID, void** object) override {
        if (object) *object = nullptr;
        return E_OUTOFMEMORY;
    }
    HRESULT LockServer(BOOL) override { return S_OK; }
};

}  // namespace

// The first two sinks take slots 0 and 1. Unadvise(c1) empties slot 0 and removes the first table
// cookie; the third sink then fills slot 0, but its table cookie goes to the end of the list.
// Enumeration therefore gives c3, c2, while firing calls sinks 2, 3.
TEST_F(HelpersTest, AFreedSlotIsReusedAndFiringFollowsConnectionOrder) {
    std::vector<int> order;
    auto first = NewSink(1, &order), second = NewSink(2, &order), third = NewSink(3, &order);
    const DWORD c1 = Advise(first), c2 = Advise(second);
    ASSERT_NE(c1, 0u);
    ASSERT_NE(c1, c2);
    EXPECT_EQ(owner_->point().Unadvise(c1), S_OK);
    const DWORD c3 = Advise(third);
    EXPECT_EQ(EnumeratedCookies(&owner_->point()), (std::vector<DWORD>{c3, c2}));  // slots: third took the first's
    owner_->point().FireInstrumentState(2);
    EXPECT_EQ(order, (std::vector<int>{2, 3}));
    EXPECT_TRUE(first->states.empty());
}

// Each Advise makes its own table entry, so one event reaches the sink twice. After both are gone
// the slot count is still 2, but GetAt yields null for each index and nothing is called.
TEST_F(HelpersTest, ASinkAdvisedTwiceHoldsTwoCookiesAndHearsNothingAfterBoth) {
    auto sink = NewSink();
    const DWORD a = Advise(sink), b = Advise(sink);
    EXPECT_NE(a, b);
    owner_->point().FireInstrumentState(1);
    EXPECT_EQ(sink->states, (std::vector<LONG>{1, 1}));
    EXPECT_EQ(owner_->point().Unadvise(a), S_OK);
    EXPECT_EQ(owner_->point().Unadvise(b), S_OK);
    owner_->point().FireInstrumentState(4);
    EXPECT_EQ(sink->states.size(), 2u);
}

TEST_F(HelpersTest, RefusedAndUnknownConnections) {
    CComPtr<PointOwner> other;  // implements no IInstrumentEvents
    ASSERT_EQ(PointOwner::CreateInstance(&other), S_OK);
    // A value other than 0 shows that the refused Advise clears the cookie.
    DWORD cookie = 7;
    EXPECT_EQ(owner_->point().Advise(other->GetUnknown(), &cookie), CONNECT_E_CANNOTCONNECT);
    EXPECT_EQ(cookie, 0u);
    EXPECT_EQ(owner_->point().Advise(nullptr, &cookie), E_POINTER);
    EXPECT_EQ(owner_->point().Unadvise(0), CONNECT_E_NOCONNECTION);
    auto sink = NewSink();
    const DWORD made = Advise(sink);
    EXPECT_EQ(owner_->point().Unadvise(made), S_OK);
    // The first Unadvise removed the cookie from slot and map, so a repeat finds nothing and
    // releases nothing.
    EXPECT_EQ(owner_->point().Unadvise(made), CONNECT_E_NOCONNECTION);
    IID iid{};
    EXPECT_EQ(owner_->point().GetConnectionInterface(&iid), S_OK);
    EXPECT_EQ(iid, Tavrick::IInstrumentEvents::iid);
}

TEST_F(HelpersTest, WithoutTheInterfaceTableThePointIsMadeAndAdviseIsRefused) {
    // A class object registered in the table's place refuses to make it.
    CComPtr<NoTable> refusing;
    ASSERT_EQ((quor::com::ComObject<NoTable, IClassFactory>::CreateInstance(&refusing)), S_OK);
    DWORD registration = 0;
    ASSERT_EQ(CoRegisterClassObject(CLSID_StdGlobalInterfaceTable, refusing->GetUnknown(), CLSCTX_INPROC_SERVER,
                                    REGCLS_MULTIPLEUSE, &registration),
              S_OK);
    // The point asks for the table in its constructor, so the refusing class object has to be
    // registered while this owner is made.
    CComPtr<PointOwner> alone;
    const HRESULT made = PointOwner::CreateInstance(&alone);
    // Revoked before the result is asserted, so that a failed assertion cannot leave the refusal
    // in force for later tests.
    CoRevokeClassObject(registration);
    ASSERT_EQ(made, S_OK);
    auto sink = NewSink();
    DWORD cookie = 7;
    EXPECT_EQ(alone->point().Advise(sink->GetUnknown(), &cookie), E_UNEXPECTED);
    EXPECT_EQ(cookie, 0u);
    // No slot was ever added, so the firing loop has a bound of 0. Unadvise likewise fails in
    // Forget, before the null table would be used.
    alone->point().FireInstrumentState(1);
    EXPECT_TRUE(sink->states.empty());
    EXPECT_EQ(alone->point().Unadvise(1), CONNECT_E_NOCONNECTION);
}

// The second thread enters COM for itself before it fetches sinks from the table. Joining it
// before the checks makes its writes to the sink's vectors visible here.
TEST_F(HelpersTest, ASinkFiredFromAnotherThreadIsCalledOnItWithTheTextToo) {
    auto sink = NewSink();
    Advise(sink);
    std::thread::id firing;
    std::thread([&] {
        CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        firing = std::this_thread::get_id();
        owner_->point().FireInstrumentState(5);
        BSTR text = quor::com::bstr_from_utf8("Defective");
        owner_->point().FireInstrumentStateText(text);
        // The text can be freed at once, since the sink has made its own UTF-8 copy during the
        // call.
        SysFreeString(text);
        CoUninitialize();
    }).join();
    // One entry is expected for two events, because only the state event records its thread.
    ASSERT_EQ(sink->threads.size(), 1u);
    EXPECT_EQ(sink->threads[0], firing);
    EXPECT_EQ(sink->texts, (std::vector<std::string>{"Defective"}));
}

TEST_F(HelpersTest, TheTableHoldsOneReferenceUntilUnadvise) {
    auto sink = NewSink();
    // Release returns the count that remains, so an AddRef and Release pair reads the current
    // count without changing it.
    sink->AddRef();
    const ULONG alone = sink->Release();
    const DWORD cookie = Advise(sink);
    sink->AddRef();
    EXPECT_EQ(sink->Release(), alone + 2);  // the slot's and the table's
    owner_->point().Unadvise(cookie);
    sink->AddRef();
    EXPECT_EQ(sink->Release(), alone);
}

}  // namespace SelvarTools::testing
