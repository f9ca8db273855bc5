// The interface directory: its results, the references it holds, and a
// lookup racing removal (run under the sanitizers, a freed object handed out
// would show as a use after free).
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "instruments/transport/object_model/com_interface_manager.h"

namespace quor::transport {
namespace {

// A dispatch object that frees itself on its last release and counts the
// live objects of its kind.
class Tracked final : public IDispatch {
public:
    // The object starts with one reference, which belongs to whoever called new. The counter is
    // held by reference and must outlive the object, since the destructor writes to it.
    explicit Tracked(std::atomic<int>& alive) : alive_(alive) { ++alive_; }
    HRESULT QueryInterface(REFIID riid, void** object) override {
        if (riid != IID_IUnknown && riid != IID_IDispatch) return E_NOINTERFACE;
        AddRef();
        *object = static_cast<IDispatch*>(this);
        return S_OK;
    }
    ULONG AddRef() override { return ++refs_; }
    ULONG Release() override {
        // The count is kept in a local because refs_ no longer exists once the object has deleted
        // itself.
        const ULONG left = --refs_;
        if (left == 0) delete this;
        return left;
    }
    ULONG refs() const { return refs_; }
    // Answers the member marker_ instead of a real type-info count. The call thus reads the
    // object's own memory, which is how the racing test below touches an object it was handed.
    HRESULT GetTypeInfoCount(UINT* count) override {
        *count = marker_;
        return S_OK;
    }
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
        return E_NOTIMPL;
    }

private:
    // Private, so that an object can be neither placed on the stack nor deleted from outside; the
    // last Release is the one way it ends.
    ~Tracked() { --alive_; }
    std::atomic<int>& alive_;
    std::atomic<ULONG> refs_{1};
    UINT marker_ = 7;
};

TEST(ComInterfaceManager, AnswersEachOperationAsSpecifiedAndHoldsOneReferencePerEntry) {
    std::atomic<int> alive{0};
    // The test keeps its own reference to both objects until after the manager is gone, so that
    // refs() can still be read then. A count of 1 means that the manager holds nothing, and 2
    // means one entry.
    auto* first = new Tracked(alive);
    auto* second = new Tracked(alive);
    {
        ComInterfaceManager manager;
        // The refused null must leave no entry behind, or the next call with the same key would
        // fail as a duplicate.
        EXPECT_EQ(manager.AddInterface("Path1.Injection", nullptr), E_POINTER);
        EXPECT_EQ(manager.AddInterface("Path1.Injection", first), S_OK);
        EXPECT_EQ(first->refs(), 2u);
        // A key that is taken is refused, not replaced, and the refused object gains no reference.
        EXPECT_EQ(manager.AddInterface("Path1.Injection", second), E_FAIL);
        EXPECT_EQ(second->refs(), 1u);

        IDispatch* found = reinterpret_cast<IDispatch*>(0x1);
        EXPECT_EQ(manager.GetInterface("Path1.Injection", &found), S_OK);
        EXPECT_EQ(found, first);
        // A lookup hands out a reference of its own. Without this release the count after Clear
        // would be 2 and not 1.
        found->Release();
        // Keys are compared with case. A miss is no failure: it answers S_OK and writes null,
        // which can be seen here because found still holds the old pointer.
        EXPECT_EQ(manager.GetInterface("path1.injection", &found), S_OK);
        EXPECT_EQ(found, nullptr);
        EXPECT_EQ(manager.GetInterface("Path1.Injection", nullptr), E_POINTER);

        EXPECT_EQ(manager.RemoveInterface("Absent"), E_FAIL);
        EXPECT_EQ(manager.AddInterface("Path2.Injection", second), S_OK);
        EXPECT_EQ(manager.RemoveInterface("Path2.Injection"), S_OK);
        EXPECT_EQ(second->refs(), 1u);
        // The key was removed just above, so a second removal finds nothing and fails like one for
        // a key never entered.
        EXPECT_EQ(manager.RemoveInterface("Path2.Injection"), E_FAIL);

        EXPECT_EQ(manager.AddInterface("Path2.Injection", second), S_OK);
        EXPECT_EQ(manager.Clear(), S_OK);
        EXPECT_EQ(first->refs(), 1u);
        EXPECT_EQ(second->refs(), 1u);
        for (const char* key : {"Path1.Injection", "Path2.Injection"}) {
            EXPECT_EQ(manager.GetInterface(key, &found), S_OK);
            EXPECT_EQ(found, nullptr);
        }
        // Destruction releases what is still entered.
        EXPECT_EQ(manager.AddInterface("Path1.Injection", first), S_OK);
        EXPECT_EQ(manager.AddInterface("Path2.Injection", second), S_OK);
    }
    EXPECT_EQ(first->refs(), 1u);
    EXPECT_EQ(second->refs(), 1u);
    first->Release();
    second->Release();
    EXPECT_EQ(alive, 0);
}

// Removed entries leave their storage for later ones: an entry made from it
// answers to its own key only, whatever the lengths, and a refused entry
// leaves the map and the references as they were.
TEST(ComInterfaceManager, EntriesMadeAgainAfterRemovalAnswerToTheirOwnKeysOnly) {
    std::atomic<int> alive{0};
    auto* object = new Tracked(alive);
    ComInterfaceManager manager;
    // The keys are 1, 100 and 15 characters long, and the second list has 123, 1, 15 and 15. Short
    // keys thus follow long ones and the other way round, and "Path3.Statistic" is entered again
    // after its removal.
    const std::vector<std::string> first = {"A", std::string(90, 'p') + ".Injection", "Path3.Statistic"};
    const std::vector<std::string> second = {std::string(120, 'q') + ".Oh", "B", "Path3.Statistic",
                                             "Path4.Statistic"};
    auto found = [&](const std::string& key) {
        IDispatch* got = nullptr;
        EXPECT_EQ(manager.GetInterface(key, &got), S_OK);
        // Gives the lookup's reference back at once, so that the counts checked below are those of
        // the entries alone.
        if (got) got->Release();
        return got != nullptr;
    };
    for (const std::string& key : first) ASSERT_EQ(manager.AddInterface(key, object), S_OK);
    for (const std::string& key : first) ASSERT_EQ(manager.RemoveInterface(key), S_OK);
    for (const std::string& key : second) ASSERT_EQ(manager.AddInterface(key, object), S_OK);
    EXPECT_EQ(manager.AddInterface("B", object), E_FAIL);
    // One reference of the test's own and one for each of the four keys make 5; the refused second
    // "B" must not have added another.
    EXPECT_EQ(object->refs(), 1u + second.size());
    for (const std::string& key : second) EXPECT_TRUE(found(key)) << key;
    // The third key of the first list is left out because the second list enters it again, so it
    // is rightly found.
    for (const std::string& key : {first[0], first[1]}) EXPECT_FALSE(found(key)) << key;
    for (const std::string& key : second) EXPECT_EQ(manager.RemoveInterface(key), S_OK);
    EXPECT_EQ(object->refs(), 1u);
    EXPECT_EQ(manager.AddInterface("C", object), S_OK);
    EXPECT_TRUE(found("C"));
    EXPECT_FALSE(found("B"));
    // The entry for "C" still holds a reference. It has to go before alive is checked, since the
    // manager itself lives until the end of the test.
    manager.Clear();
    object->Release();
    EXPECT_EQ(alive, 0);
}

TEST(ComInterfaceManager, ALookupRacingRemovalNeverHandsOutAFreedObject) {
    // Declared ahead of the manager so that it is destroyed after it; objects released by the
    // manager's destructor still count down here.
    std::atomic<int> alive{0};
    ComInterfaceManager manager;
    std::atomic<bool> stop{false};
    std::atomic<long> served{0};
    std::atomic<int> readers{0};
    constexpr int kKeys = 4;
    auto key = [](int k) { return "Path" + std::to_string(k) + ".Injection"; };

    std::vector<std::thread> threads;
    // Four threads enter and remove objects, giving up their own reference
    // at once, so that the entry's reference is the only one.
    for (int t = 0; t < 4; ++t) {
        // The writers hold back until all four readers have counted themselves in, so that adding
        // and removing overlap with lookups. The index t is captured by value because the loop
        // changes it while the threads run.
        threads.emplace_back([&, t] {
            while (readers < 4) std::this_thread::yield();
            for (int round = 0; round < 2000; ++round) {
                auto* object = new Tracked(alive);
                // The result is not checked, because another writer may hold the key already. A
                // refused object is then freed by the Release below, and an entered one lives on
                // through its entry. Each writer removes the key after the one it adds: thread 1
                // in round 2 adds Path3 and removes Path0, so writers mostly take out each other's
                // objects.
                manager.AddInterface(key((t + round) % kKeys), object);
                object->Release();
                manager.RemoveInterface(key((t + round + 1) % kKeys));
            }
        });
    }
    // Four threads look the keys up and use what they get.
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            ++readers;
            for (int round = 0; !stop; ++round) {
                IDispatch* found = nullptr;
                ASSERT_EQ(manager.GetInterface(key((t + round) % kKeys), &found), S_OK);
                // Finding nothing is normal here, since a key may be empty at any moment.
                if (!found) continue;
                UINT marker = 0;
                found->GetTypeInfoCount(&marker);
                EXPECT_EQ(marker, 7u);
                found->Release();
                ++served;
            }
        });
    }
    // The writers are threads 0 to 3 and are joined first. The readers loop until stop is set, so
    // setting it only now keeps them looking up for as long as entries change.
    for (int t = 0; t < 4; ++t) threads[t].join();
    stop = true;
    for (int t = 4; t < 8; ++t) threads[t].join();
    // Had no lookup ever returned an object, the test would have passed without trying the race.
    EXPECT_GT(served, 0);
    manager.Clear();
    EXPECT_EQ(alive, 0);
}

}  // namespace
}  // namespace quor::transport
