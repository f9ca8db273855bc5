/*
 * Takes small COM objects through creation, queries, counting and their last release, and does the
 * same for class factories, smart pointers and activation. `Square` records what happens to it in
 * the global `trace`, which has to be reset before a test relies on its numbers. Tests on the
 * `ObjectTest` fixture also compare the module lock count with its value at their start, so a
 * leaked object shows up when the test ends. `Lamp` and `Sun` differ in their factories: one makes
 * a new object per call, the other hands out a single instance. The trace, the lock count and the
 * environment are shared by the whole process, so the tests must not run in parallel within it.
 */
#include "platform/com/object.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <thread>
#include <vector>

#include "platform/com/com_error.h"

using namespace quor::com;

namespace {

struct IShape : IUnknown {
    static constexpr IID iid = "{6A1E0C55-31B4-4C7E-9A1D-2F0C6B7A1001}"_guid;
    virtual HRESULT Area(LONG* area) = 0;

protected:
    ~IShape() = default;
};

// Derived from IShape: answers IShape through `base`.
struct ISquare : IShape {
    static constexpr IID iid = "{6A1E0C55-31B4-4C7E-9A1D-2F0C6B7A1002}"_guid;
    using base = IShape;
    virtual HRESULT Side(LONG* side) = 0;

protected:
    ~ISquare() = default;
};

// Derives from `IUnknown` separately from `IShape`, so `Square` contains more than one `IUnknown`
// base. That is what gives the identity checks something to prove.
struct IColour : IUnknown {
    static constexpr IID iid = "{6A1E0C55-31B4-4C7E-9A1D-2F0C6B7A1003}"_guid;
    virtual HRESULT Rgb(DWORD* rgb) = 0;

protected:
    ~IColour() = default;
};

// No object here implements it; it serves as the interface that must be refused.
struct INotThere : IUnknown {
    static constexpr IID iid = "{6A1E0C55-31B4-4C7E-9A1D-2F0C6B7A10FF}"_guid;
};

// What the objects under test saw, reset by each test.
struct Trace {
    int constructed = 0;
    int destroyed = 0;
    int final_released = 0;
    // These two hold the counts that `AddRef` and `Release` returned inside `FinalConstruct`.
    ULONG add_ref_in_final_construct = 0;
    ULONG release_in_final_construct = 0;
};
Trace trace;

class Square : public ComObject<Square, ISquare, IColour, ISupportErrorInfo> {
public:
    // `CreateInstance` forwards its trailing arguments to this constructor. The thrower is only
    // stored here and runs in `FinalConstruct`, so its exception meets a fully constructed object.
    explicit Square(LONG side = 2, HRESULT construct_result = S_OK, void (*thrower)() = nullptr)
        : side_(side), construct_result_(construct_result), thrower_(thrower) {
        ++trace.constructed;
    }
    ~Square() override { ++trace.destroyed; }

    HRESULT FinalConstruct() {
        // Handing out and taking back a reference must not destroy the object.
        trace.add_ref_in_final_construct = AddRef();
        trace.release_in_final_construct = Release();
        // A thrower takes precedence: when it throws, `construct_result_` is never returned.
        if (thrower_) thrower_();
        return construct_result_;
    }
    void FinalRelease() { ++trace.final_released; }

    HRESULT Area(LONG* area) override {
        *area = side_ * side_;
        return S_OK;
    }
    HRESULT Side(LONG* side) override {
        *side = side_;
        return S_OK;
    }
    HRESULT Rgb(DWORD* rgb) override {
        *rgb = 0xFF0000;
        return S_OK;
    }

private:
    LONG side_;
    HRESULT construct_result_;
    // Null means that `FinalConstruct` does not throw.
    void (*thrower_)();
};

// A helper object that does not keep the module loaded.
class Unlocked : public ComObject<Unlocked, IColour> {
public:
    // Live objects of this class leave the module lock count alone, which
    // `ModuleLockCountsObjectsAndLockServer` checks at its end.
    static constexpr bool locks_module = false;
    HRESULT Rgb(DWORD* rgb) override {
        *rgb = 0;
        return S_OK;
    }
};

// A made single-instance object keeps the module loaded for good, so the
// tests compare the count with where it started.
class ObjectTest : public ::testing::Test {
protected:
    void SetUp() override {
        trace = {};
        baseline_ = ModuleLockCount();
    }
    void TearDown() override {
        // The smart pointers local to the test body are gone by now, so a count above the baseline
        // is a reference or lock that nobody gave back.
        if (!made_singleton_) {
            EXPECT_EQ(ModuleLockCount(), baseline_) << "an object or lock leaked";
        }
    }
    // Switches off the leak check in `TearDown`; a test calls it when it makes an instance that
    // outlives the test.
    void expect_singleton_made() { made_singleton_ = true; }
    // Locks taken since `SetUp`, whatever earlier tests left behind.
    LONG locks() const { return ModuleLockCount() - baseline_; }

private:
    LONG baseline_ = 0;
    bool made_singleton_ = false;
};

TEST_F(ObjectTest, QueryInterfaceRules) {
    CComPtr<Square> square;
    ASSERT_EQ(Square::CreateInstance(&square, 3), S_OK);
    // A borrowed pointer without a reference of its own; `square` keeps the object alive.
    ISquare* as_square = square;

    EXPECT_EQ(as_square->QueryInterface(IShape::iid, nullptr), E_POINTER);

    // Starting from a non-null dummy shows that a refused query sets the pointer to null instead
    // of leaving it untouched.
    void* out = reinterpret_cast<void*>(1);
    EXPECT_EQ(as_square->QueryInterface(INotThere::iid, &out), E_NOINTERFACE);
    EXPECT_EQ(out, nullptr);

    // Every interface, including a base one, is answered and counts.
    CComPtr<IShape> shape;
    ASSERT_EQ(as_square->QueryInterface(&shape), S_OK);
    LONG area = 0;
    shape->Area(&area);
    // The object was made with side 3, so 3 * 3 = 9.
    EXPECT_EQ(area, 9);
    CComPtr<IColour> colour;
    // Asked through `shape` rather than `square`: any interface of the object must lead to all its
    // others.
    ASSERT_EQ(shape->QueryInterface(&colour), S_OK);
    CComPtr<ISupportErrorInfo> support;
    ASSERT_EQ(colour->QueryInterface(&support), S_OK);

    // One identity whichever interface is asked.
    CComPtr<IUnknown> u1, u2, u3;
    // COM defines identity by the pointer returned for `IUnknown`, so it must be the same from
    // every interface even though the interface pointers themselves may differ.
    ASSERT_EQ(shape->QueryInterface(&u1), S_OK);
    ASSERT_EQ(colour->QueryInterface(&u2), S_OK);
    ASSERT_EQ(support->QueryInterface(&u3), S_OK);
    EXPECT_EQ(u1.p, u2.p);
    EXPECT_EQ(u1.p, u3.p);
    EXPECT_EQ(u1.p, square->GetUnknown());
    EXPECT_TRUE(CComPtr<IShape>(shape).IsEqualObject(colour));
}

TEST_F(ObjectTest, SupportErrorInfoAnswersTheListedInterfaces) {
    CComPtr<ISupportErrorInfo> support;
    ASSERT_EQ(Square::CreateInstance(support), S_OK);
    EXPECT_EQ(support->InterfaceSupportsErrorInfo(ISquare::iid), S_OK);
    EXPECT_EQ(support->InterfaceSupportsErrorInfo(IColour::iid), S_OK);
    EXPECT_EQ(support->InterfaceSupportsErrorInfo(INotThere::iid), S_FALSE);
    // The object implements `ISupportErrorInfo` too, yet does not list it as a source of error
    // information.
    EXPECT_EQ(support->InterfaceSupportsErrorInfo(ISupportErrorInfo::iid), S_FALSE);
}

TEST_F(ObjectTest, CountsAndDestruction) {
    Square* raw = nullptr;
    ASSERT_EQ(Square::CreateInstance(&raw), S_OK);
    // Creation already holds one reference while `FinalConstruct` runs, so `AddRef` gives 2 and
    // `Release` goes back to 1. Starting from 0, that `Release` would have destroyed the object
    // halfway through its creation.
    EXPECT_EQ(trace.add_ref_in_final_construct, 2u);
    EXPECT_EQ(trace.release_in_final_construct, 1u);
    EXPECT_EQ(locks(), 1);

    EXPECT_EQ(raw->AddRef(), 2u);
    EXPECT_EQ(raw->Release(), 1u);
    EXPECT_EQ(trace.destroyed, 0);
    // The last reference is gone and `raw` dangles from here on; only `trace` may be read.
    EXPECT_EQ(raw->Release(), 0u);
    EXPECT_EQ(trace.final_released, 1);
    EXPECT_EQ(trace.destroyed, 1);
}

TEST_F(ObjectTest, FailedCreationDestroysTheObject) {
    struct Case {
        const char* name;
        HRESULT construct_result;
        const IID* asked;
        HRESULT expected;
        void (*thrower)() = nullptr;
    };
    // The refused interface is the one case where `FinalConstruct` succeeds, and the object must
    // still go. The three throwers show that no exception leaves `CreateInstance`: a COM error
    // keeps its code, `bad_alloc` becomes E_OUTOFMEMORY and anything else E_UNEXPECTED.
    const Case cases[] = {
        {"FinalConstruct fails", E_ACCESSDENIED, &IShape::iid, E_ACCESSDENIED},
        {"interface not implemented", S_OK, &INotThere::iid, E_NOINTERFACE},
        {"FinalConstruct throws a COM error", S_OK, &IShape::iid, E_ACCESSDENIED,
         [] { throw _com_error(E_ACCESSDENIED); }},
        {"FinalConstruct runs out of memory", S_OK, &IShape::iid, E_OUTOFMEMORY, [] { throw std::bad_alloc(); }},
        {"FinalConstruct throws something else", S_OK, &IShape::iid, E_UNEXPECTED, [] { throw 42; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        trace = {};
        void* out = reinterpret_cast<void*>(1);
        EXPECT_EQ(Square::CreateInstance(*c.asked, &out, 2, c.construct_result, c.thrower), c.expected);
        EXPECT_EQ(out, nullptr);
        EXPECT_EQ(trace.constructed, 1);
        // `FinalRelease` runs even when `FinalConstruct` failed or threw, so a class must be able
        // to clean up a half-finished construction there.
        EXPECT_EQ(trace.final_released, 1);
        EXPECT_EQ(trace.destroyed, 1);
    }

    // The typed overload follows the same rules as the one that takes an IID.
    Square* raw = reinterpret_cast<Square*>(1);
    EXPECT_EQ(Square::CreateInstance(&raw, 2, E_FAIL), E_FAIL);
    EXPECT_EQ(raw, nullptr);
    // The failed creation above already counted a destruction, so the trace starts again before
    // the next one is checked.
    trace = {};
    EXPECT_EQ(Square::CreateInstance(&raw, 2, S_OK, [] { throw std::bad_alloc(); }), E_OUTOFMEMORY);
    EXPECT_EQ(raw, nullptr);
    EXPECT_EQ(trace.destroyed, 1);
    // A bare `nullptr` has no type to choose the overload by, hence the cast.
    EXPECT_EQ(Square::CreateInstance(static_cast<Square**>(nullptr)), E_POINTER);
}

TEST_F(ObjectTest, ModuleLockCountsObjectsAndLockServer) {
    CComPtr<IClassFactory> factory;
    ASSERT_EQ(GetClassObject<Square>(IClassFactory::iid, reinterpret_cast<void**>(&factory)), S_OK);
    EXPECT_EQ(locks(), 0) << "a class object alone keeps nothing loaded";

    CComPtr<IShape> shape;
    ASSERT_EQ(factory->CreateInstance(nullptr, IShape::iid, reinterpret_cast<void**>(&shape)), S_OK);
    EXPECT_EQ(locks(), 1);
    shape.Release();
    EXPECT_EQ(locks(), 0);

    ASSERT_EQ(factory->LockServer(TRUE), S_OK);
    EXPECT_EQ(locks(), 1);
    ASSERT_EQ(factory->LockServer(FALSE), S_OK);
    EXPECT_EQ(locks(), 0);
    // `ModuleCanUnloadNow` depends on the whole count, not on the difference from the baseline. A
    // single instance left by `ClassFactories` can keep it above zero when that test ran first.
    if (ModuleLockCount() == 0) {
        EXPECT_EQ(ModuleCanUnloadNow(), S_OK);
    }

    CComPtr<Unlocked> unlocked;
    ASSERT_EQ(Unlocked::CreateInstance(&unlocked), S_OK);
    EXPECT_EQ(locks(), 0);
}

// Names no `class_factory` and so gets the default one. Its colour 1 against the 2 of `Sun` tells
// which class was activated.
struct Lamp : ComObject<Lamp, IColour> {
    static constexpr CLSID clsid = "{6A1E0C55-31B4-4C7E-9A1D-2F0C6B7A2001}"_guid;
    HRESULT Rgb(DWORD* rgb) override {
        *rgb = 1;
        return S_OK;
    }
};
struct Sun : ComObject<Sun, IColour> {
    static constexpr CLSID clsid = "{6A1E0C55-31B4-4C7E-9A1D-2F0C6B7A2002}"_guid;
    using class_factory = SingletonClassFactory<Sun>;
    HRESULT Rgb(DWORD* rgb) override {
        *rgb = 2;
        return S_OK;
    }
};

TEST_F(ObjectTest, ClassFactories) {
    auto factory_of = [](REFCLSID clsid) {
        CComPtr<IClassFactory> factory;
        // The extra parentheses keep the comma in the template arguments from splitting the
        // macro's arguments.
        EXPECT_EQ((GetClassObjectOf<Lamp, Sun>(clsid, IClassFactory::iid, reinterpret_cast<void**>(&factory))), S_OK);
        return factory;
    };
    auto make = [](IClassFactory* factory) {
        CComPtr<IColour> colour;
        EXPECT_EQ(factory->CreateInstance(nullptr, IColour::iid, reinterpret_cast<void**>(&colour)), S_OK);
        return colour;
    };

    CComPtr<IClassFactory> lamps = factory_of(Lamp::clsid);
    // Both temporaries live until the end of the full expression, so the second object cannot
    // reuse the memory of the first and the addresses are sure to differ.
    EXPECT_NE(make(lamps).p, make(lamps).p);
    {
        // Must be called before the test ends, since the single instance still holds its module
        // lock when `TearDown` runs.
        expect_singleton_made();
        CComPtr<IClassFactory> suns = factory_of(Sun::clsid);
        CComPtr<IColour> first = make(suns);
        EXPECT_EQ(first.p, make(suns).p);
        DWORD rgb = 0;
        first->Rgb(&rgb);
        EXPECT_EQ(rgb, 2u);
        first.Release();
        EXPECT_EQ(ModuleCanUnloadNow(), S_FALSE) << "the factory keeps the single instance";
    }

    void* out = reinterpret_cast<void*>(1);
    // A non-null first argument asks for aggregation, which the factory refuses; any `IUnknown`
    // will do, here the factory itself.
    EXPECT_EQ(lamps->CreateInstance(lamps, IColour::iid, &out), CLASS_E_NOAGGREGATION);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(lamps->CreateInstance(nullptr, IColour::iid, nullptr), E_POINTER);
    EXPECT_EQ(lamps->CreateInstance(nullptr, INotThere::iid, &out), E_NOINTERFACE);

    const CLSID unknown = "{6A1E0C55-31B4-4C7E-9A1D-2F0C6B7A20FF}"_guid;
    out = reinterpret_cast<void*>(1);
    EXPECT_EQ((GetClassObjectOf<Lamp, Sun>(unknown, IClassFactory::iid, &out)), CLASS_E_CLASSNOTAVAILABLE);
    EXPECT_EQ(out, nullptr);
}

// A class object over an instance built before it: the start-up result
// answers every activation when it failed, and the instance goes with the
// class object.
TEST_F(ObjectTest, StartedClassFactoryAnswersWithTheStartUpResult) {
    struct Case {
        HRESULT started;
        HRESULT activation;
    };
    // The literal 0xC0049002 is unsigned and does not fit the signed HRESULT, so braces would
    // reject it as narrowing without the cast.
    for (const Case c : {Case{S_OK, S_OK}, Case{static_cast<HRESULT>(0xC0049002), static_cast<HRESULT>(0xC0049002)},
                         Case{E_FAIL, E_FAIL}}) {
        SCOPED_TRACE(c.started);
        // The creator's reference passes to the class object, and the callback below gives it
        // back. The test must not release `lamp` itself.
        Lamp* lamp = nullptr;
        ASSERT_EQ(Lamp::CreateInstance(&lamp), S_OK);
        CComPtr<IErrorInfo> start_up_error;
        if (FAILED(c.started)) {
            CComPtr<ICreateErrorInfo> creating;
            ASSERT_EQ(CreateErrorInfo(&creating), S_OK);
            creating->SetDescription(const_cast<LPOLESTR>(u"No registry key"));
            creating.QueryInterface(&start_up_error);
            // The error is not an argument of `ForInstance`, so the class object can find it only
            // in the thread's error slot. It has to be posted before the factory is made.
            SetErrorInfo(0, start_up_error);
        }
        CComPtr<IClassFactory> factory;
        int dismantled = 0;
        ASSERT_EQ(StartedClassFactory::ForInstance(c.started, lamp->GetUnknown(), &factory,
                                                   [&dismantled](IUnknown* instance) {
                                                       ++dismantled;
                                                       instance->Release();
                                                   }),
                  S_OK);
        // `GetErrorInfo` empties the slot, so the second round shows that the factory keeps the
        // error and posts it again on each refusal. After a successful start both pointers are
        // null.
        for (int round = 0; round < 2; ++round) {
            CComPtr<IColour> colour;
            EXPECT_EQ(factory->CreateInstance(nullptr, IColour::iid, reinterpret_cast<void**>(&colour)),
                      c.activation);
            // The pointer must be that of the instance built above, in both rounds; a new `Lamp`
            // would fail here.
            EXPECT_EQ(colour.p, SUCCEEDED(c.activation) ? static_cast<IColour*>(lamp) : nullptr);
            CComPtr<IErrorInfo> posted;
            GetErrorInfo(0, &posted);
            EXPECT_EQ(posted.p, start_up_error.p) << "each refusal posts the start-up's error";
        }
        void* out = reinterpret_cast<void*>(1);
        EXPECT_EQ(factory->CreateInstance(factory, IColour::iid, &out), CLASS_E_NOAGGREGATION);
        EXPECT_EQ(out, nullptr);
        EXPECT_EQ(factory->CreateInstance(nullptr, IColour::iid, nullptr), E_POINTER);
        // Neither activations nor refusals dismantle the instance. That happens once, when the
        // last reference to the class object goes.
        EXPECT_EQ(dismantled, 0);
        factory.Release();
        EXPECT_EQ(dismantled, 1);
        EXPECT_EQ(locks(), 0) << "the instance goes with its class object";
    }
}

TEST(ObjectThreads, ConcurrentAddRefAndRelease) {
    // This test does not use the fixture, so it has to clear the trace itself.
    trace = {};
    Square* raw = nullptr;
    ASSERT_EQ(Square::CreateInstance(&raw), S_OK);
    constexpr int kThreads = 4;
    constexpr int kRounds = 20000;
    std::vector<std::thread> threads;
    // The reference is taken before the thread starts. Taken inside the thread, it could come
    // after the creator's release had already destroyed the object.
    for (int t = 0; t < kThreads; ++t) {
        // Each thread owns one reference and drops it when done; the last one
        // to finish destroys the object.
        raw->AddRef();
        threads.emplace_back([raw] {
            for (int i = 0; i < kRounds; ++i) {
                raw->AddRef();
                raw->Release();
            }
            raw->Release();
        });
    }
    raw->Release();  // the creator's reference; whichever thread ends last destroys
    // The destructor may run on any of the threads; joining them first makes its write to `trace`
    // visible to the check below.
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(trace.destroyed, 1);
}

TEST(ComPtr, ReferencesFollowTheSmartPointers) {
    trace = {};
    Square* raw = nullptr;
    ASSERT_EQ(Square::CreateInstance(&raw), S_OK);
    // Reads the count without changing it: `Release` returns the value that held before the
    // `AddRef`. The object must be alive.
    auto count = [raw] {
        raw->AddRef();
        return raw->Release();
    };
    {
        CComPtr<ISquare> a(raw);
        // One reference is the creator's in `raw`, the other is held by `a`.
        EXPECT_EQ(count(), 2u);
        CComPtr<ISquare> b = a;
        CComPtr<ISquare> c = std::move(b);
        EXPECT_EQ(b.p, nullptr);
        // Copying into `b` made it 3; moving on to `c` transfers that reference and adds none.
        EXPECT_EQ(count(), 3u);
        CComPtr<IShape> up = a;  // converts without asking
        EXPECT_EQ(count(), 4u);

        CComQIPtr<IColour> asked(up.p);  // asks the object
        ASSERT_NE(asked.p, nullptr);
        EXPECT_EQ(count(), 5u);
        CComQIPtr<INotThere> missing(up.p);
        EXPECT_EQ(missing.p, nullptr);

        // &p drops what it held before the slot is written.
        EXPECT_EQ(a->QueryInterface(IColour::iid, reinterpret_cast<void**>(&asked)), S_OK);
        // Still 5: the old reference of `asked` was dropped and the query added a new one.
        EXPECT_EQ(count(), 5u);

        // `Detach` gives up the pointer without a release and `Attach` takes it over without an
        // `AddRef`, so the count stays at 5 throughout.
        IShape* detached = up.Detach();
        EXPECT_EQ(count(), 5u);
        up.Attach(detached);
        EXPECT_EQ(count(), 5u);
        // `CopyTo` adds a reference that the receiver owns, hence the explicit release below.
        IShape* copied = nullptr;
        EXPECT_EQ(up.CopyTo(&copied), S_OK);
        EXPECT_EQ(count(), 6u);
        copied->Release();
        c = nullptr;
        // From 6, the release of `copied` and the clearing of `c` leave `raw`, `a`, `up` and
        // `asked`.
        EXPECT_EQ(count(), 4u);

        // An `IUnknown` pointer cannot be converted to `IColour` statically, so the constructor
        // asks the object, which costs one reference.
        com_ptr<IColour> typed = static_cast<IUnknown*>(a.p);
        EXPECT_EQ(typed.GetInterfacePtr(), asked.p);
        EXPECT_EQ(count(), 5u);
    }
    EXPECT_EQ(count(), 1u);
    raw->Release();
    EXPECT_EQ(trace.destroyed, 1);
}

TEST(ComPtr, CreatesThroughActivation) {
    // ProgIDs are looked up in the registry of a machine root of our own.
    char root[] = "/tmp/quor-object-test-XXXXXX";
    // `mkdtemp` writes the generated name over the X characters, so `root` has to be a writable
    // array.
    ASSERT_NE(mkdtemp(root), nullptr);
    setenv("QUOR_ROOT", root, 1);
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
    CComPtr<IClassFactory> factory;
    ASSERT_EQ(GetClassObject<Lamp>(IClassFactory::iid, reinterpret_cast<void**>(&factory)), S_OK);
    DWORD cookie = 0;
    // With the class object registered in the process, activation by CLSID succeeds although the
    // new root has no entry for the class. REGCLS_MULTIPLEUSE lets the one registration serve both
    // activations below.
    ASSERT_EQ(CoRegisterClassObject(Lamp::clsid, factory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie), S_OK);

    CComPtr<IColour> colour;
    ASSERT_EQ(colour.CoCreateInstance(Lamp::clsid), S_OK);
    DWORD rgb = 0;
    colour->Rgb(&rgb);
    EXPECT_EQ(rgb, 1u);
    com_ptr<IColour> typed;
    EXPECT_EQ(typed.CreateInstance(u"{6A1E0C55-31B4-4C7E-9A1D-2F0C6B7A2001}"), S_OK);
    EXPECT_NE(typed.GetInterfacePtr(), nullptr);
    // The pointer still holds the object made just before; a failed creation must leave it null,
    // not with the old object.
    EXPECT_EQ(typed.CreateInstance("No.Such.ProgID"), CO_E_CLASSSTRING);
    EXPECT_EQ(typed.GetInterfacePtr(), nullptr);

    EXPECT_EQ(CoRevokeClassObject(cookie), S_OK);
    CoUninitialize();
    std::filesystem::remove_all(root);
}

TEST(OleRunTest, ChecksThePointer) {
    EXPECT_EQ(OleRun(nullptr), E_INVALIDARG);
    CComPtr<Lamp> lamp;
    ASSERT_EQ(Lamp::CreateInstance(&lamp), S_OK);
    // `Lamp` has no `IRunnableObject`; `OleRun` counts such an object as running already.
    EXPECT_EQ(OleRun(lamp->GetUnknown()), S_OK);
}

}  // namespace
