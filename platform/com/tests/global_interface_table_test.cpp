/*
 * Exercises the process-wide table that passes interface pointers between threads by cookie, and
 * the stream that carries one pointer for a single use. The fixture enters the multithreaded
 * apartment, obtains the table and creates one counting object before each test. The tests follow
 * that object's reference count through registering, fetching and revoking, or through marshalling
 * and unmarshalling, and call it from other threads to show that the fetched pointer reaches the
 * same instance.
 */
#include "platform/com/global_interface_table.h"

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>

#include "platform/com/activation.h"
#include "platform/com/object.h"
#include "platform/com/stream.h"

using namespace quor::com;

namespace {

struct ITableCounter : IUnknown {
    static constexpr IID iid = "{6C2D8E11-0F3A-4B7C-9D2E-1A2B3C4D5E6F}"_guid;
    virtual LONG Next() = 0;

protected:
    // Protected and non-virtual, so code holding an interface pointer cannot delete through it and
    // has to go through Release.
    ~ITableCounter() = default;
};

class TableCounter : public ComObject<TableCounter, ITableCounter> {
public:
    // Returns the value after the increment, so the first call gives 1. The counter is atomic
    // because one test calls this from four threads at once.
    LONG Next() override { return ++value_; }
    // The count of references, read through an AddRef/Release pair.
    ULONG references() {
        AddRef();
        // Release returns the count left after its own decrement, which undoes the AddRef above,
        // so the figure excludes this probe.
        return Release();
    }

private:
    std::atomic<LONG> value_{0};
};

class GlobalInterfaceTable : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
        ASSERT_EQ(CoCreateInstance(CLSID_StdGlobalInterfaceTable, nullptr, CLSCTX_INPROC_SERVER,
                                   IID_IGlobalInterfaceTable, reinterpret_cast<void**>(&git_)),
                  S_OK);
        ASSERT_EQ(TableCounter::CreateInstance(&counter_), S_OK);
    }
    void TearDown() override {
        // Both pointers are let go before CoUninitialize. Left to the fixture's destructor, they
        // would be released only after the apartment was gone.
        git_ = nullptr;
        counter_ = nullptr;
        CoUninitialize();
    }
    CComPtr<IGlobalInterfaceTable> git_;
    CComPtr<TableCounter> counter_;
};

TEST_F(GlobalInterfaceTable, OneTableForTheProcess) {
    CComPtr<IGlobalInterfaceTable> again;
    ASSERT_EQ(CoCreateInstance(CLSID_StdGlobalInterfaceTable, nullptr, CLSCTX_INPROC_SERVER,
                               IID_IGlobalInterfaceTable, reinterpret_cast<void**>(&again)),
              S_OK);
    // Compares COM identity, so a second activation must yield the very same table and not an
    // equal one.
    EXPECT_TRUE(again.IsEqualObject(git_));
    CComPtr<IUnknown> aggregated;
    // A non-null outer object asks for aggregation, which the table refuses.
    EXPECT_EQ(CoCreateInstance(CLSID_StdGlobalInterfaceTable, counter_->GetUnknown(), CLSCTX_INPROC_SERVER,
                               IID_IUnknown, reinterpret_cast<void**>(&aggregated)),
              CLASS_E_NOAGGREGATION);
}

TEST_F(GlobalInterfaceTable, RegisterGetRevokeHoldsAndReleasesTheReference) {
    // The tests compare against a measured baseline instead of assuming that the fixture's pointer
    // is the only reference.
    const ULONG before = counter_->references();
    DWORD cookie = 0;
    ASSERT_EQ(git_->RegisterInterfaceInGlobal(counter_->GetUnknown(), ITableCounter::iid, &cookie), S_OK);
    EXPECT_NE(cookie, 0u);
    EXPECT_EQ(counter_->references(), before + 1) << "the table holds one reference";

    // Another thread fetches the same object.
    LONG seen = 0;
    // The join at the end orders the write to seen before the read below, so a plain LONG is
    // enough. By then fetched has also dropped its reference.
    std::thread([&] {
        CComPtr<ITableCounter> fetched;
        ASSERT_EQ(git_->GetInterfaceFromGlobal(cookie, ITableCounter::iid, reinterpret_cast<void**>(&fetched)), S_OK);
        seen = fetched->Next();
    }).join();
    EXPECT_EQ(seen, 1);
    CComPtr<IUnknown> as_unknown;
    ASSERT_EQ(git_->GetInterfaceFromGlobal(cookie, IID_IUnknown, reinterpret_cast<void**>(&as_unknown)), S_OK);
    EXPECT_EQ(as_unknown.p, counter_->GetUnknown());
    // Dropped before the count is compared again. Kept, it would leave the count at before + 1
    // after the revoke.
    as_unknown = nullptr;

    ASSERT_EQ(git_->RevokeInterfaceFromGlobal(cookie), S_OK);
    EXPECT_EQ(counter_->references(), before);
    CComPtr<ITableCounter> gone;
    EXPECT_EQ(git_->GetInterfaceFromGlobal(cookie, ITableCounter::iid, reinterpret_cast<void**>(&gone)), E_INVALIDARG);
    EXPECT_EQ(gone, nullptr);
    EXPECT_EQ(git_->RevokeInterfaceFromGlobal(cookie), E_INVALIDARG);
}

TEST_F(GlobalInterfaceTable, RefusesWhatItCannotKeep) {
    // Starts at a nonzero value so that the 0 expected below shows the failed call cleared it.
    DWORD cookie = 7;
    EXPECT_EQ(git_->RegisterInterfaceInGlobal(counter_->GetUnknown(), IStream::iid, &cookie), E_NOINTERFACE);
    EXPECT_EQ(cookie, 0u);
    EXPECT_EQ(git_->RegisterInterfaceInGlobal(nullptr, ITableCounter::iid, &cookie), E_INVALIDARG);
    EXPECT_EQ(git_->RegisterInterfaceInGlobal(counter_->GetUnknown(), ITableCounter::iid, nullptr), E_INVALIDARG);
    EXPECT_EQ(git_->GetInterfaceFromGlobal(0, ITableCounter::iid, nullptr), E_INVALIDARG);
}

TEST_F(GlobalInterfaceTable, CookiesStayDistinctUnderConcurrentUse) {
    constexpr int kThreads = 4, kRounds = 100;
    // Sized before the threads start, and thread t appends only to kept[t], so the vectors need no
    // lock.
    std::vector<std::vector<DWORD>> kept(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < kRounds; ++i) {
                DWORD cookie = 0;
                ASSERT_EQ(git_->RegisterInterfaceInGlobal(counter_->GetUnknown(), ITableCounter::iid, &cookie), S_OK);
                CComPtr<ITableCounter> fetched;
                ASSERT_EQ(git_->GetInterfaceFromGlobal(cookie, ITableCounter::iid, reinterpret_cast<void**>(&fetched)),
                          S_OK);
                fetched->Next();
                // Odd rounds keep their cookie and even rounds revoke it, so registrations come
                // and go while others stay live. Each thread keeps 50 of its 100, which leaves 200
                // to check.
                if (i % 2) kept[t].push_back(cookie);
                else ASSERT_EQ(git_->RevokeInterfaceFromGlobal(cookie), S_OK);
            }
        });
    for (auto& t : threads) t.join();
    std::set<DWORD> distinct;
    for (const auto& cookies : kept)
        for (DWORD c : cookies) {
            // The insert fails on a duplicate, which would mean that a cookie still in use was
            // handed out again.
            EXPECT_TRUE(distinct.insert(c).second);
            EXPECT_EQ(git_->RevokeInterfaceFromGlobal(c), S_OK);
        }
    // The threads made 4 * 100 = 400 calls, so this one must return 401 if no increment was lost.
    EXPECT_EQ(counter_->Next(), kThreads * kRounds + 1);
}

TEST_F(GlobalInterfaceTable, MarshalledStreamCarriesTheReferenceOnce) {
    const ULONG before = counter_->references();
    CComPtr<IStream> stream;
    ASSERT_EQ(CoMarshalInterThreadInterfaceInStream(ITableCounter::iid, counter_->GetUnknown(), &stream), S_OK);
    EXPECT_EQ(counter_->references(), before + 1);
    // The fetching call releases the stream itself, so ownership leaves the smart pointer here to
    // avoid a second release. This also empties stream for its reuse further down.
    IStream* carried = stream.Detach();
    LONG seen = 0;
    std::thread([&] {
        CComPtr<ITableCounter> unmarshalled;
        ASSERT_EQ(CoGetInterfaceAndReleaseStream(carried, ITableCounter::iid, reinterpret_cast<void**>(&unmarshalled)),
                  S_OK);
        seen = unmarshalled->Next();
    }).join();
    EXPECT_EQ(seen, 1);
    EXPECT_EQ(counter_->references(), before) << "the stream's reference went to the caller, who let it go";

    // A stream that carries no marshalled interface is refused, and released.
    CComPtr<IStream> junk;
    ASSERT_EQ(create_memory_stream(&junk, {1, 2, 3}), S_OK);
    CComPtr<ITableCounter> none;
    EXPECT_EQ(CoGetInterfaceAndReleaseStream(junk.Detach(), ITableCounter::iid, reinterpret_cast<void**>(&none)),
              E_INVALIDARG);
    EXPECT_EQ(none, nullptr);

    // Asked for an interface the object lacks: refused, and the reference the
    // stream carried is given back all the same.
    ASSERT_EQ(CoMarshalInterThreadInterfaceInStream(ITableCounter::iid, counter_->GetUnknown(), &stream), S_OK);
    CComPtr<IStream> wrong;
    EXPECT_EQ(CoGetInterfaceAndReleaseStream(stream.Detach(), IStream::iid, reinterpret_cast<void**>(&wrong)),
              E_NOINTERFACE);
    EXPECT_EQ(counter_->references(), before);
}

}  // namespace
