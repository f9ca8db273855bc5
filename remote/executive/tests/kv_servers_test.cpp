/*
 * Exercises the server collection through its COM interface: adding, finding, positions,
 * enumeration and above all Clear. The fixture makes a new collection for every test and gives it
 * short waits; helpers fill it with plain entries or with started ones that hold a fake
 * instrument. Clear polls the instruments of started entries until none is initialising or a limit
 * passes, then empties the list, and it logs two texts that tell which way it went. The last
 * release clears once more, so the fixture lets go of the collection while its base is still set
 * up.
 */
#include "remote/executive/kv_servers.h"

#include <gtest/gtest.h>

#include <chrono>

#include "platform/com/enumerator.h"
#include "remote/executive/tests/executive_fixture.h"

using namespace quor::remote;
using namespace quor::remote::testing;
using MorvaneLib::IKvServerEx;

namespace {

// At most about 60 polls fit into the limit (300 / 5). The tests need a few of them, so a slow
// machine still passes.
constexpr ClearWaits kShortWaits{.settle_limit_ms = 300, .poll_ms = 5, .final_pause_ms = 10};

class KvServersTest : public ExecutiveTest {
protected:
    void SetUp() override {
        ExecutiveTest::SetUp();
        servers_ = InternalComCreator<KvServers>::Create();
        servers_->SetClearWaits(kShortWaits);
    }
    void TearDown() override {
        servers_.Release();
        ExecutiveTest::TearDown();
    }
    CComPtr<CKvMonoServerEx> AddEntry(LONG logical_index) {
        CComPtr<CKvMonoServerEx> entry = NewEntry(logical_index);
        EXPECT_EQ(servers_->Add(entry), S_OK);
        return entry;
    }
    // A started entry that holds `instrument`, as a fake entry is started.
    void AddStarted(LONG logical_index, IDispatch* instrument) {
        // The name, the availability and auto start are set before PerformStartup, which works
        // from them. The instrument is put in afterwards. ASSERT_EQ leaves just this helper when
        // the start fails, and the calling test goes on.
        CComPtr<CKvMonoServerEx> entry = AddEntry(logical_index);
        entry->put_DefinedName(CComBSTR(kFakeInstrumentName));
        entry->InternalSetAvailable(VARIANT_TRUE);
        entry->put_AutoStart(VARIANT_TRUE);
        ASSERT_EQ(entry->PerformStartup(), S_OK);
        entry->put_FakeDispatch(instrument);
    }
    LONG Count() {
        // Starts at -1 so that a count the collection did not write cannot pass for an empty list.
        LONG count = -1;
        EXPECT_EQ(servers_->get_Count(&count), S_OK);
        return count;
    }
    CComPtr<KvServers> servers_;
};

// Clear writes exactly these two lines for one call, so comparing the whole log also shows how
// often it ran.
const std::vector<std::string> kSettledTexts{"KvServers::Clear() - All instruments were initialized before cleanup.",
                                             "KvServers::Clear() - cleanup done."};
const std::vector<std::string> kTimedOutTexts{"KvServers::Clear() - TIMED OUT before cleanup!",
                                              "KvServers::Clear() - cleanup done."};

}  // namespace

TEST_F(KvServersTest, AddCountsDuplicatesAndRefusesNull) {
    auto entry = AddEntry(3);
    // The same entry again: the collection does not look for duplicates, and the count becomes 2.
    EXPECT_EQ(servers_->Add(entry), S_OK);
    EXPECT_EQ(Count(), 2);
    EXPECT_EQ(servers_->Add(nullptr), E_INVALIDARG);
    EXPECT_EQ(servers_->get_Count(nullptr), E_POINTER);
}

TEST_F(KvServersTest, FindByLogicalIndexGivesTheFirstMatchOrSFalse) {
    auto first = AddEntry(4);
    auto second = AddEntry(4);
    CComPtr<IKvServerEx> found;
    EXPECT_EQ(servers_->FindByLogicalIndex(4, &found), S_OK);
    EXPECT_EQ(static_cast<IKvServerEx*>(found), static_cast<IKvServerEx*>(first));

    // Starts as a non-null value to show that a miss writes null to the output and does not leave
    // it as it was.
    IKvServerEx* none = reinterpret_cast<IKvServerEx*>(0x1);
    EXPECT_EQ(servers_->FindByLogicalIndex(9, &none), S_FALSE);
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(servers_->FindByLogicalIndex(9, nullptr), E_POINTER);
}

TEST_F(KvServersTest, ItemPositionsAreOneBased) {
    IKvServerEx* item = nullptr;
    EXPECT_EQ(servers_->get_Item(1, &item), E_FAIL);
    auto first = AddEntry(1);
    auto second = AddEntry(2);
    struct Case {
        LONG position;
        HRESULT result;
        IKvServerEx* expected;
    };
    // Positions below one are taken as one, so 0 and -5 give the first entry. A position past the
    // end is an error: with two entries, 3 gives E_FAIL and null.
    for (const Case& c : {Case{1, S_OK, first}, Case{0, S_OK, first}, Case{-5, S_OK, first},
                          Case{2, S_OK, second}, Case{3, E_FAIL, nullptr}}) {
        CComPtr<IKvServerEx> got;
        EXPECT_EQ(servers_->get_Item(c.position, &got), c.result) << c.position;
        EXPECT_EQ(static_cast<IKvServerEx*>(got), c.expected) << c.position;
    }
    EXPECT_EQ(servers_->get_Item(1, nullptr), E_POINTER);
}

TEST_F(KvServersTest, EnumeratorWalksTheLiveList) {
    auto first = AddEntry(1);
    auto second = AddEntry(2);
    CComPtr<IUnknown> unknown;
    ASSERT_EQ(servers_->get__NewEnum(&unknown), S_OK);
    CComPtr<IEnumVARIANT> items;
    ASSERT_EQ(unknown->QueryInterface(IEnumVARIANT::iid, reinterpret_cast<void**>(&items)), S_OK);

    VARIANT got[3];
    ULONG fetched = 0;
    // The fetched count may be left out just when one item is asked for. The refused call takes
    // nothing from the walk, as the next one still gets both entries.
    EXPECT_EQ(items->Next(2, got, nullptr), E_POINTER);
    // Three asked for, two there: S_FALSE marks the short delivery, and the count tells how many
    // variants are filled and need clearing.
    EXPECT_EQ(items->Next(3, got, &fetched), S_FALSE);
    ASSERT_EQ(fetched, 2u);
    for (ULONG i = 0; i < fetched; ++i) {
        EXPECT_EQ(got[i].vt, VT_DISPATCH);
        VariantClear(&got[i]);
    }
    // An entry added later is seen: the enumerator walks the collection's own list.
    auto third = AddEntry(3);
    EXPECT_EQ(items->Next(1, got, nullptr), S_OK);
    VariantClear(&got[0]);

    ASSERT_EQ(items->Reset(), S_OK);
    EXPECT_EQ(items->Skip(1), S_OK);
    CComPtr<IEnumVARIANT> clone;
    // The clone starts at the position reached, after the first entry, and moves on its own.
    // Skipping the original past the end leaves the clone to deliver the entry with index 2.
    ASSERT_EQ(items->Clone(&clone), S_OK);
    EXPECT_EQ(items->Skip(5), S_FALSE);
    ASSERT_EQ(clone->Next(1, got, &fetched), S_OK);
    CComPtr<IKvServerEx> entry;
    ASSERT_EQ(got[0].pdispVal->QueryInterface(IKvServerEx::iid, reinterpret_cast<void**>(&entry)), S_OK);
    LONG index = 0;
    entry->get_LogicalIndex(&index);
    EXPECT_EQ(index, 2);
    VariantClear(&got[0]);

    // The enumerator keeps the collection alive; emptying it ends the walk.
    EXPECT_EQ(servers_->Clear(), S_OK);
    EXPECT_EQ(clone->Next(1, got, &fetched), S_FALSE);
    EXPECT_EQ(fetched, 0u);
}

TEST_F(KvServersTest, ClearWaitsForInstrumentsLeavingInitialisation) {
    auto settling = NewInstrument(Tavrick::IS_INITIALIZING);
    // The instrument leaves its initialising state after three reads, so more than three reads
    // prove that Clear polled until then.
    settling->settle_after = 3;
    AddStarted(1, settling);
    // A defective instrument has finished initialising too, though badly, and does not hold the
    // wait.
    AddStarted(2, NewInstrument(Tavrick::IS_DEFECTIVE));
    AddEntry(3);  // never started: no instrument to wait for
    auto failing = NewInstrument(Tavrick::IS_UNINITIALIZED);
    // A state that cannot be read counts as nothing to wait for. Otherwise this instrument would
    // use up the limit and the log would show the time-out text.
    failing->fail_reads = true;
    AddStarted(4, failing);
    // An entry not started is not asked for its instrument, so it holds no wait.
    AddEntry(5)->put_FakeDispatch(NewInstrument(Tavrick::IS_INITIALIZING));

    EXPECT_EQ(servers_->Clear(), S_OK);
    EXPECT_GT(settling->reads.load(), 3);
    EXPECT_EQ(Count(), 0);
    EXPECT_EQ(LogTexts(), kSettledTexts);
}

// The final pause is for started instruments: without one, Clear does not
// linger, so that the executive stops at once.
TEST_F(KvServersTest, ClearPausesOnlyForStartedInstruments) {
    // The pause of 30 seconds lies well above the 20 seconds allowed below, so a pause taken by
    // mistake fails the test clearly.
    servers_->SetClearWaits({.settle_limit_ms = 300, .poll_ms = 5, .final_pause_ms = 30000});
    AddEntry(1);
    AddEntry(2)->put_FakeDispatch(NewInstrument(Tavrick::IS_READY));  // given one, but not started
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(servers_->Clear(), S_OK);
    EXPECT_EQ(servers_->Clear(), S_OK) << "an empty list";
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
    EXPECT_EQ(Count(), 0);
}

TEST_F(KvServersTest, ClearTimesOutOnAnInstrumentThatStaysInitialising) {
    auto stuck = NewInstrument(Tavrick::IS_INITIALIZING);
    AddStarted(1, stuck);
    // Running into the limit is no failure for the caller: Clear logs it, empties the list all the
    // same and returns S_OK.
    EXPECT_EQ(servers_->Clear(), S_OK);
    EXPECT_GT(stuck->reads.load(), 10);
    EXPECT_EQ(Count(), 0);
    EXPECT_EQ(LogTexts(), kTimedOutTexts);
    // Cleared, the collection takes entries again.
    AddEntry(5);
    EXPECT_EQ(Count(), 1);
}

TEST_F(KvServersTest, FinalReleaseClearsAgain) {
    AddEntry(1);
    EXPECT_EQ(servers_->Clear(), S_OK);
    // The last release runs Clear on the list already emptied and logs its two texts again, which
    // makes four lines in all.
    servers_.Release();
    auto expected = kSettledTexts;
    expected.insert(expected.end(), kSettledTexts.begin(), kSettledTexts.end());
    EXPECT_EQ(LogTexts(), expected);
}

TEST_F(KvServersTest, AnswersItsInterfacesAndErrorInfo) {
    CComPtr<ISupportErrorInfo> info;
    ASSERT_EQ(servers_->QueryInterface(ISupportErrorInfo::iid, reinterpret_cast<void**>(&info)), S_OK);
    EXPECT_EQ(info->InterfaceSupportsErrorInfo(MorvaneLib::IKvServers::iid), S_OK);
    // The collection answers IDispatch, but it promises error information for its own interface
    // alone.
    EXPECT_EQ(info->InterfaceSupportsErrorInfo(IDispatch::iid), S_FALSE);
    CComPtr<IDispatch> dispatch;
    EXPECT_EQ(servers_->QueryInterface(IDispatch::iid, reinterpret_cast<void**>(&dispatch)), S_OK);
}
