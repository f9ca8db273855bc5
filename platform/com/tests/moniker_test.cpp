/*
 * Tests the running object table, the shared moniker behaviour, bind contexts and the parsing of
 * display names with small monikers and a counting object. A display name goes through
 * MkParseDisplayName to NameParser, which makes a NameMoniker; binding that looks in the running
 * object table and creates and registers a Counter if nothing is found. The table is shared by the
 * whole process, so entries must be revoked before a test ends. Cookies from binding are collected
 * in a global list that the fixture's teardown revokes. The fixtures build on one another: setup
 * runs from the base outward and teardown in reverse.
 */
#include "platform/com/moniker.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "platform/com/class_factory.h"
#include "platform/com/registrar.h"
#include "platform/com/task_memory.h"
#include "platform/com/tests/registry_root.h"

using namespace quor::com;
using quor::com::testing::RegistryRootTest;

namespace {

// The interface id is a static member, so code that has only the type can find it, as the typed
// QueryInterface calls below do. The protected destructor prevents deleting through an interface
// pointer; objects go away by Release.
struct ICounter : IUnknown {
    static constexpr IID iid = "{6C2D8E11-0F3A-4B7C-9D2E-1A2B3C4D5E70}"_guid;
    virtual LONG Next() = 0;

protected:
    ~ICounter() = default;
};

class Counter : public ComObject<Counter, ICounter> {
public:
    // Returns the value after counting, so a new object answers 1. The tests use this to recognize
    // an object: an answer of 2 means that an earlier call reached the same one. The counter is
    // atomic, so calls may come from several threads.
    LONG Next() override { return ++value_; }

private:
    std::atomic<LONG> value_{0};
};

// Copies the text with its terminating zero into task memory, as callers of GetDisplayName expect.
// Ownership passes to the caller, who frees it with CoTaskMemFree.
LPOLESTR task_copy(const std::u16string& text) {
    auto* copy = static_cast<LPOLESTR>(CoTaskMemAlloc((text.size() + 1) * sizeof(OLECHAR)));
    std::memcpy(copy, text.c_str(), (text.size() + 1) * sizeof(OLECHAR));
    return copy;
}

// What NameMoniker binds registers; the tests revoke it when they end.
std::vector<DWORD> g_bound_entries;

// Both moniker classes report this id. It is not the id of the parser class that the display name
// tests register.
constexpr CLSID kNameMonikerClass = "{5A1C7E2B-3D4F-4A6B-8C9D-0E1F2A3B4C5D}"_guid;

// A moniker named by its text. Binding finds the object running under its
// name, or makes a Counter and registers it there.
class NameMoniker : public ComObject<NameMoniker, MonikerBase> {
public:
    explicit NameMoniker(std::u16string name) : name_(std::move(name)) {}

    HRESULT GetClassID(CLSID* clsid) override {
        *clsid = kNameMonikerClass;
        return S_OK;
    }
    // Streaming is left out, and the class id is the same for all these monikers. The display name
    // is therefore the one answer that tells two of them apart, and equality, hashing and table
    // lookups must rest on it.
    HRESULT Load(IStream*) override { return E_NOTIMPL; }
    HRESULT Save(IStream*, BOOL) override { return E_NOTIMPL; }
    HRESULT GetSizeMax(ULARGE_INTEGER*) override { return E_NOTIMPL; }
    // The prefix is the version-independent ProgID that DisplayNames registers, so a name given
    // out here can be parsed back into an equal moniker.
    HRESULT GetDisplayName(IBindCtx*, IMoniker*, LPOLESTR* name) override {
        *name = task_copy(u"Test.Names:" + name_);
        return S_OK;
    }
    HRESULT ParseDisplayName(IBindCtx*, IMoniker*, LPOLESTR, ULONG*, IMoniker** out) override {
        *out = nullptr;
        return E_NOTIMPL;
    }
    HRESULT BindToObject(IBindCtx* context, IMoniker*, REFIID riid, void** object) override {
        *object = nullptr;
        CComPtr<IRunningObjectTable> table;
        if (HRESULT got = context->GetRunningObjectTable(&table); FAILED(got)) return got;
        CComPtr<IUnknown> running;
        // An object already running under an equal name is used instead of a new one. The local
        // pointer drops its reference on return, and the caller keeps the one added by
        // QueryInterface.
        if (table->GetObject(this, &running) == S_OK) return running->QueryInterface(riid, object);
        CComPtr<Counter> made;
        if (HRESULT created = Counter::CreateInstance(&made); FAILED(created)) return created;
        DWORD cookie = 0;
        // The moniker registers itself as the name, so a later bind through an equal moniker finds
        // this Counter.
        table->Register(ROTFLAGS_REGISTRATIONKEEPSALIVE, made->GetUnknown(), this, &cookie);
        // The caller of a bind never sees this cookie, so it is stored for the fixture to revoke;
        // otherwise the entry would stay into later tests.
        g_bound_entries.push_back(cookie);
        // The context also keeps a reference, until its bound objects are released.
        context->RegisterObjectBound(made->GetUnknown());
        return made->QueryInterface(riid, object);
    }

private:
    std::u16string name_;
};

// A moniker that offers comparison data: its key alone, whatever its name.
class KeyedMoniker : public ComObject<KeyedMoniker, MonikerBase, IROTData> {
public:
    // Key and name are given separately so that a test can make them disagree and see which one
    // the table goes by.
    KeyedMoniker(BYTE key, std::u16string name) : key_(key), name_(std::move(name)) {}

    HRESULT GetClassID(CLSID* clsid) override {
        *clsid = kNameMonikerClass;
        return S_OK;
    }
    HRESULT Load(IStream*) override { return E_NOTIMPL; }
    HRESULT Save(IStream*, BOOL) override { return E_NOTIMPL; }
    HRESULT GetSizeMax(ULARGE_INTEGER*) override { return E_NOTIMPL; }
    HRESULT GetDisplayName(IBindCtx*, IMoniker*, LPOLESTR* name) override {
        *name = task_copy(name_);
        return S_OK;
    }
    HRESULT ParseDisplayName(IBindCtx*, IMoniker*, LPOLESTR, ULONG*, IMoniker** out) override {
        *out = nullptr;
        return E_NOTIMPL;
    }
    HRESULT BindToObject(IBindCtx*, IMoniker*, REFIID, void** object) override {
        *object = nullptr;
        // This moniker is only compared, never bound.
        return MK_E_NOOBJECT;
    }
    HRESULT GetComparisonData(BYTE* data, ULONG size, ULONG* used) override {
        // The data is a single byte, so only an empty buffer is too small. In that case nothing is
        // written, not even the count.
        if (size < 1) return E_OUTOFMEMORY;
        data[0] = key_;
        *used = 1;
        return S_OK;
    }

private:
    BYTE key_;
    std::u16string name_;
};

// Creates a moniker of class M, passing the arguments on to its constructor, and returns the
// owning pointer. The check is EXPECT because the fatal ASSERT form cannot be used in a function
// that returns a value; after a failure the caller gets whatever the pointer holds, normally null.
template <class M, class... Args>
CComPtr<IMoniker> make_moniker(Args&&... args) {
    CComPtr<IMoniker> moniker;
    EXPECT_EQ(M::CreateInstance(IMoniker::iid, reinterpret_cast<void**>(&moniker), std::forward<Args>(args)...),
              S_OK);
    return moniker;
}

// ---- the running object table --------------------------------------------------

class RunningObjects : public RegistryRootTest {
protected:
    // The base fixture goes first, so its registry root is in place before the table and the test
    // object are obtained.
    void SetUp() override {
        RegistryRootTest::SetUp();
        ASSERT_EQ(GetRunningObjectTable(0, &table_), S_OK);
        ASSERT_EQ(Counter::CreateInstance(&object_), S_OK);
    }
    void TearDown() override {
        // Revoking needs the table, so it comes before table_ is released. Clearing the list
        // afterwards matters as well: it is global, and a later test counts its entries.
        for (DWORD cookie : g_bound_entries) EXPECT_EQ(table_->Revoke(cookie), S_OK);
        g_bound_entries.clear();
        table_ = nullptr;
        object_ = nullptr;
        RegistryRootTest::TearDown();
    }
    CComPtr<IRunningObjectTable> table_;
    CComPtr<Counter> object_;
};

TEST_F(RunningObjects, RegisterFindEnumerateRevoke) {
    CComPtr<IMoniker> name = make_moniker<NameMoniker>(u"first");
    CComPtr<IMoniker> same_name = make_moniker<NameMoniker>(u"first");
    CComPtr<IMoniker> other = make_moniker<NameMoniker>(u"second");
    EXPECT_EQ(table_->IsRunning(name), S_FALSE);

    DWORD cookie = 0;
    ASSERT_EQ(table_->Register(ROTFLAGS_REGISTRATIONKEEPSALIVE, object_->GetUnknown(), name, &cookie), S_OK);
    EXPECT_NE(cookie, 0u);
    EXPECT_EQ(table_->IsRunning(same_name), S_OK) << "found by an equal moniker, not only the same one";
    EXPECT_EQ(table_->IsRunning(other), S_FALSE);
    // Asks the moniker instead of the table. Without a bind context it must still reach the same
    // process-wide table.
    EXPECT_EQ(same_name->IsRunning(nullptr, nullptr, nullptr), S_OK);
    CComPtr<IUnknown> found;
    ASSERT_EQ(table_->GetObject(same_name, &found), S_OK);
    // Compared through IUnknown, the pointer that stands for a COM object's identity.
    EXPECT_EQ(found.p, object_->GetUnknown());
    found = nullptr;
    EXPECT_EQ(table_->GetObject(other, &found), MK_E_UNAVAILABLE);
    EXPECT_EQ(found, nullptr);

    // A second entry under an equal name is made, and said to be a duplicate.
    DWORD duplicate = 0;
    // This is a success code: the entry exists and has a cookie of its own, which must be revoked
    // separately.
    EXPECT_EQ(table_->Register(0, object_->GetUnknown(), same_name, &duplicate), MK_S_MONIKERALREADYREGISTERED);
    EXPECT_NE(duplicate, cookie);

    CComPtr<IEnumMoniker> running;
    ASSERT_EQ(table_->EnumRunning(&running), S_OK);
    IMoniker* listed[3] = {};
    ULONG fetched = 0;
    // Three are asked for and two exist, so the result is S_FALSE with a count of 2. The array
    // holds plain pointers, so the references are released by hand below.
    EXPECT_EQ(running->Next(3, listed, &fetched), S_FALSE);
    ASSERT_EQ(fetched, 2u);
    EXPECT_EQ(display_name(listed[0]), u"Test.Names:first");
    for (ULONG i = 0; i < fetched; ++i) listed[i]->Release();

    EXPECT_EQ(table_->Revoke(cookie), S_OK);
    // A cookie works once; revoking it again is an error and does not touch the other entry of the
    // same name.
    EXPECT_EQ(table_->Revoke(cookie), E_INVALIDARG);
    EXPECT_EQ(table_->IsRunning(name), S_OK) << "the duplicate is still there";
    EXPECT_EQ(table_->Revoke(duplicate), S_OK);
    EXPECT_EQ(table_->IsRunning(name), S_FALSE);
    // Zero is never a valid cookie, which lets callers use it for "not registered".
    EXPECT_EQ(table_->Revoke(0), E_INVALIDARG);
}

TEST_F(RunningObjects, HoldsItsObjectUntilRevoked) {
    CComPtr<IMoniker> name = make_moniker<NameMoniker>(u"held");
    DWORD cookie = 0;
    // Registered with flags 0, without ROTFLAGS_REGISTRATIONKEEPSALIVE, and the table is still
    // expected to hold a reference.
    ASSERT_EQ(table_->Register(0, object_->GetUnknown(), name, &cookie), S_OK);
    object_->Next();
    object_ = nullptr;  // the table's reference keeps the object alive
    CComPtr<ICounter> found;
    CComPtr<IUnknown> unknown;
    ASSERT_EQ(table_->GetObject(name, &unknown), S_OK);
    ASSERT_EQ(unknown->QueryInterface(&found), S_OK);
    // One call was made before the test let go of its pointer, so 2 shows that this is the same
    // object with its count intact.
    EXPECT_EQ(found->Next(), 2);
    EXPECT_EQ(table_->Revoke(cookie), S_OK);
}

// The pairs are crossed on purpose: the same key with a different name must match, and the same
// name with a different key must not. A table that compared display names would fail both checks.
TEST_F(RunningObjects, ComparesByComparisonDataWhenTheMonikerOffersIt) {
    CComPtr<IMoniker> first = make_moniker<KeyedMoniker>(BYTE{1}, u"one name");
    CComPtr<IMoniker> same_key = make_moniker<KeyedMoniker>(BYTE{1}, u"another name");
    CComPtr<IMoniker> other_key = make_moniker<KeyedMoniker>(BYTE{2}, u"one name");
    DWORD cookie = 0;
    ASSERT_EQ(table_->Register(0, object_->GetUnknown(), first, &cookie), S_OK);
    EXPECT_EQ(table_->IsRunning(same_key), S_OK);
    EXPECT_EQ(table_->IsRunning(other_key), S_FALSE);
    EXPECT_EQ(table_->Revoke(cookie), S_OK);
}

TEST_F(RunningObjects, TimesOfChange) {
    CComPtr<IMoniker> name = make_moniker<NameMoniker>(u"timed");
    FILETIME time{};
    EXPECT_EQ(table_->GetTimeOfLastChange(name, &time), MK_E_UNAVAILABLE);
    DWORD cookie = 0;
    ASSERT_EQ(table_->Register(0, object_->GetUnknown(), name, &cookie), S_OK);
    ASSERT_EQ(table_->GetTimeOfLastChange(name, &time), S_OK);
    EXPECT_NE(time.dwHighDateTime, 0u) << "stamped at registration";
    // The fields are the low and then the high half. The value is fixed, so it cannot be mistaken
    // for the time stamped at registration.
    FILETIME noted{0x12345678, 0x01D00000};
    ASSERT_EQ(table_->NoteChangeTime(cookie, &noted), S_OK);
    // Read back through the moniker without a context, which must lead to the time noted in the
    // table.
    ASSERT_EQ(name->GetTimeOfLastChange(nullptr, nullptr, &time), S_OK);
    EXPECT_EQ(time.dwLowDateTime, noted.dwLowDateTime);
    EXPECT_EQ(time.dwHighDateTime, noted.dwHighDateTime);
    EXPECT_EQ(table_->NoteChangeTime(cookie + 1000, &noted), E_INVALIDARG);
    EXPECT_EQ(table_->Revoke(cookie), S_OK);
}

TEST_F(RunningObjects, RefusesBadArguments) {
    CComPtr<IMoniker> name = make_moniker<NameMoniker>(u"x");
    // Starts nonzero so that the first refusal can be seen to reset it.
    DWORD cookie = 9;
    EXPECT_EQ(table_->Register(0, nullptr, name, &cookie), E_INVALIDARG);
    EXPECT_EQ(cookie, 0u);
    EXPECT_EQ(table_->Register(0, object_->GetUnknown(), nullptr, &cookie), E_INVALIDARG);
    EXPECT_EQ(table_->Register(0x100, object_->GetUnknown(), name, &cookie), E_INVALIDARG);
    EXPECT_EQ(table_->Register(0, object_->GetUnknown(), name, nullptr), E_INVALIDARG);
    EXPECT_EQ(table_->GetObject(name, nullptr), E_INVALIDARG);
    EXPECT_EQ(table_->IsRunning(nullptr), E_INVALIDARG);
}

// Four threads register, look up and revoke 50 times each, 200 entries in all. Each thread uses
// its own name, "thread0" to "thread3", so its lookup can be answered only by its own entry, and
// no registration is reported as a duplicate.
TEST_F(RunningObjects, ConcurrentRegistrationsAndLookups) {
    constexpr int kThreads = 4, kRounds = 50;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            CComPtr<IMoniker> name = make_moniker<NameMoniker>(u"thread" + std::u16string(1, char16_t(u'0' + t)));
            for (int i = 0; i < kRounds; ++i) {
                DWORD cookie = 0;
                ASSERT_EQ(table_->Register(0, object_->GetUnknown(), name, &cookie), S_OK);
                EXPECT_EQ(table_->IsRunning(name), S_OK);
                ASSERT_EQ(table_->Revoke(cookie), S_OK);
            }
        });
    for (auto& t : threads) t.join();
    CComPtr<IEnumMoniker> running;
    ASSERT_EQ(table_->EnumRunning(&running), S_OK);
    IMoniker* left = nullptr;
    // Asking for one and getting S_FALSE means that the table is empty: no entry was left behind
    // by the threads.
    EXPECT_EQ(running->Next(1, &left, nullptr), S_FALSE);
}

TEST_F(RunningObjects, ASharedTableCanTakeThePlaceOfTheLocalOne) {
    CComPtr<IMoniker> name = make_moniker<NameMoniker>(u"placed");
    DWORD cookie = 0;
    ASSERT_EQ(table_->Register(0, object_->GetUnknown(), name, &cookie), S_OK);
    // Any table will do to stand in: here a second reference to the same one
    // is put in place, then taken away again.
    set_running_object_table(table_);
    CComPtr<IRunningObjectTable> current;
    ASSERT_EQ(GetRunningObjectTable(0, &current), S_OK);
    EXPECT_EQ(current.p, table_.p);
    set_running_object_table(nullptr);
    EXPECT_EQ(GetRunningObjectTable(1, &current), E_INVALIDARG);
    EXPECT_EQ(table_->Revoke(cookie), S_OK);
}

// A worker of an in-process server may let its last object go, and so ask
// for the table, while the process ends: the table in use outlives the
// statics. The child asks on another thread all through its end.
TEST(RunningObjectTableAtExit, AThreadMayAskForTheTableWhileTheProcessEnds) {
    // This style runs the child as a fresh start of the test program instead of continuing from a
    // plain fork, which is unreliable once threads exist.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            static std::atomic<bool> asked{false};
            std::thread([] {
                // Runs until the process is gone. The main thread waits for the first success
                // before it calls exit, so requests are already under way while static objects are
                // destroyed.
                for (;;) {
                    CComPtr<IRunningObjectTable> table;
                    // The exchange returns false once only, so the waiting thread is notified a
                    // single time although the loop goes on.
                    if (SUCCEEDED(GetRunningObjectTable(0, &table)) && !asked.exchange(true)) asked.notify_all();
                }
            }).detach();
            asked.wait(false);
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

// ---- MonikerBase -----------------------------------------------------------------

TEST_F(RunningObjects, MonikerBaseAnswers) {
    CComPtr<IMoniker> name = make_moniker<NameMoniker>(u"base");
    CComPtr<IMoniker> reduced, left;
    // A moniker that cannot be simplified returns itself, with a success code that says so.
    EXPECT_EQ(name->Reduce(nullptr, MKRREDUCE_ALL, &left, &reduced), MK_S_REDUCED_TO_SELF);
    EXPECT_EQ(reduced.p, name.p);
    EXPECT_EQ(name->IsEqual(make_moniker<NameMoniker>(u"base")), S_OK);
    EXPECT_EQ(name->IsEqual(make_moniker<NameMoniker>(u"other")), S_FALSE);
    // Equal monikers must have equal hashes. That "base" and "other" differ is not demanded of
    // hashes in general, but holds for these two names.
    DWORD a = 0, b = 0, c = 0;
    ASSERT_EQ(name->Hash(&a), S_OK);
    ASSERT_EQ(make_moniker<NameMoniker>(u"base")->Hash(&b), S_OK);
    ASSERT_EQ(make_moniker<NameMoniker>(u"other")->Hash(&c), S_OK);
    EXPECT_EQ(a, b);
    EXPECT_NE(a, c);
    // Starts at a value that is not the expected one, so the check proves that it was written.
    DWORD kind = 99;
    EXPECT_EQ(name->IsSystemMoniker(&kind), S_FALSE);
    EXPECT_EQ(kind, MKSYS_NONE);
    EXPECT_EQ(name->IsDirty(), S_FALSE);
    CComPtr<IMoniker> none;
    EXPECT_EQ(name->Inverse(&none), E_NOTIMPL);
    EXPECT_EQ(name->ComposeWith(name, FALSE, &none), E_NOTIMPL);
    EXPECT_EQ(none, nullptr);
    CComQIPtr<IPersist> persist(name);
    ASSERT_TRUE(persist);
    CLSID clsid{};
    EXPECT_EQ(persist->GetClassID(&clsid), S_OK);
    EXPECT_EQ(clsid, kNameMonikerClass);
}

// ---- bind contexts ---------------------------------------------------------------

TEST_F(RunningObjects, BindContextKeepsOptionsParametersAndBoundObjects) {
    CComPtr<IBindCtx> context;
    ASSERT_EQ(CreateBindCtx(0, &context), S_OK);
    EXPECT_EQ(CreateBindCtx(1, &context), E_INVALIDARG);
    // Made anew, so that the rest of the test does not depend on what the refused call left in the
    // pointer.
    ASSERT_EQ(CreateBindCtx(0, &context), S_OK);

    // The caller states the size of the structure in its first field; the context relies on it to
    // know how much it may fill in.
    BIND_OPTS options{sizeof(BIND_OPTS), 0, 0, 0};
    ASSERT_EQ(context->GetBindOptions(&options), S_OK);
    EXPECT_EQ(options.grfMode, STGM_READWRITE);
    options = {sizeof(BIND_OPTS), BIND_MAYBOTHERUSER, STGM_READ, 5000};
    ASSERT_EQ(context->SetBindOptions(&options), S_OK);
    // A second structure, zeroed apart from its size, so that the values checked must come from
    // the context and not from what was passed in.
    BIND_OPTS read{sizeof(BIND_OPTS), 0, 0, 0};
    ASSERT_EQ(context->GetBindOptions(&read), S_OK);
    EXPECT_EQ(read.grfFlags, BIND_MAYBOTHERUSER);
    EXPECT_EQ(read.dwTickCountDeadline, 5000u);
    // Four bytes cover only the size field itself, which is too little for reading as well as for
    // setting.
    BIND_OPTS short_options{4, 0, 0, 0};
    EXPECT_EQ(context->SetBindOptions(&short_options), E_INVALIDARG);
    EXPECT_EQ(context->GetBindOptions(&short_options), E_INVALIDARG);

    // Kept in a mutable string because the parameter calls take a non-const pointer.
    std::u16string key = u"Provider";
    CComPtr<IUnknown> param;
    EXPECT_EQ(context->GetObjectParam(key.data(), &param), E_FAIL);
    ASSERT_EQ(context->RegisterObjectParam(key.data(), object_->GetUnknown()), S_OK);
    ASSERT_EQ(context->GetObjectParam(key.data(), &param), S_OK);
    EXPECT_EQ(param.p, object_->GetUnknown());
    EXPECT_EQ(context->RevokeObjectParam(key.data()), S_OK);
    // Removing a parameter that is absent is a mild S_FALSE, while a bound object that is absent
    // gives the error MK_E_NOTBOUND below.
    EXPECT_EQ(context->RevokeObjectParam(key.data()), S_FALSE);

    ASSERT_EQ(context->RegisterObjectBound(object_->GetUnknown()), S_OK);
    EXPECT_EQ(context->RevokeObjectBound(object_->GetUnknown()), S_OK);
    EXPECT_EQ(context->RevokeObjectBound(object_->GetUnknown()), MK_E_NOTBOUND);
    ASSERT_EQ(context->RegisterObjectBound(object_->GetUnknown()), S_OK);
    EXPECT_EQ(context->ReleaseBoundObjects(), S_OK);
    // Fails because ReleaseBoundObjects has already dropped the registration made just before.
    EXPECT_EQ(context->RevokeObjectBound(object_->GetUnknown()), MK_E_NOTBOUND);

    CComPtr<IRunningObjectTable> table;
    ASSERT_EQ(context->GetRunningObjectTable(&table), S_OK);
    // The context hands out the process-wide table, so what a moniker registers during a bind is
    // visible outside it.
    EXPECT_EQ(table.p, table_.p);
}

// ---- parsing display names --------------------------------------------------------

constexpr CLSID kParserClass = "{0B7E6C5D-4A3B-4C2D-9E1F-A0B1C2D3E4F5}"_guid;

// The class that "Test.Names:" names: it parses up to a '|' (or the end) and
// makes a NameMoniker of what follows the colon.
class NameParser : public ComObject<NameParser, IParseDisplayName> {
public:
    static constexpr CLSID clsid = kParserClass;
    HRESULT ParseDisplayName(IBindCtx*, LPOLESTR name, ULONG* eaten, IMoniker** out) override {
        *out = nullptr;
        const std::u16string text(name);
        const std::size_t colon = text.find(u':');
        // Without a '|' find returns npos, the largest value, and the minimum becomes the text's
        // length. For "Test.Names:part|rest" the colon is at 10 and the end at 15, so 15
        // characters are eaten and the moniker is named "part".
        const std::size_t end = std::min(text.find(u'|'), text.size());
        *eaten = static_cast<ULONG>(end);
        return NameMoniker::CreateInstance(IMoniker::iid, reinterpret_cast<void**>(out),
                                           text.substr(colon + 1, end - colon - 1));
    }
};

class DisplayNames : public RunningObjects {
protected:
    void SetUp() override {
        RunningObjects::SetUp();
        // Links the ProgID to the parser's class id, which is how the text before the colon leads
        // to NameParser.
        const ClassRegistration classes[] = {{.clsid = kParserClass,
                                              .description = "Names",
                                              .prog_id = "Test.Names.1",
                                              .version_independent_prog_id = "Test.Names"}};
        // The server path does not exist, so the class cannot be loaded from a file. Parsing can
        // succeed only through the factory registered below.
        ASSERT_EQ(register_classes(classes, "/nonexistent/names.so"), S_OK);
        CComPtr<IClassFactory> factory;
        ASSERT_EQ(GetClassObject<NameParser>(IClassFactory::iid, reinterpret_cast<void**>(&factory)), S_OK);
        ASSERT_EQ(CoRegisterClassObject(kParserClass, factory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie_),
                  S_OK);
        ASSERT_EQ(CreateBindCtx(0, &context_), S_OK);
    }
    void TearDown() override {
        // Releases the context and whatever it still holds before the class and the table entries
        // are withdrawn.
        context_ = nullptr;
        EXPECT_EQ(CoRevokeClassObject(cookie_), S_OK);
        RunningObjects::TearDown();
    }
    DWORD cookie_ = 0;
    CComPtr<IBindCtx> context_;
};

TEST_F(DisplayNames, ParsesByTheProgIdBeforeTheFirstColon) {
    ULONG eaten = 0;
    CComPtr<IMoniker> moniker;
    // Only the first colon ends the prefix; the second is part of the name. The prefix with its
    // colon is 11 characters and the rest 27, hence the 38 eaten.
    ASSERT_EQ(MkParseDisplayName(context_, u"Test.Names:QUOR.Morvane.KvMain:Monitor", &eaten, &moniker), S_OK);
    EXPECT_EQ(eaten, 38u);
    EXPECT_EQ(display_name(moniker), u"Test.Names:QUOR.Morvane.KvMain:Monitor");
}

TEST_F(DisplayNames, FailuresTellHowFarTheParseCame) {
    // The count tells where parsing stopped: 0 if the prefix led to no parser, and 15 in the last
    // case, where the parser took "Test.Names:part" and left the rest over. A class id in braces
    // is not accepted as a prefix, although that class is registered.
    struct Case {
        const char16_t* name;
        HRESULT expected;
        ULONG eaten;
    };
    const Case cases[] = {
        {u"no colon at all", MK_E_SYNTAX, 0},
        {u":empty prefix", MK_E_SYNTAX, 0},
        {u"Unknown.Prefix:name", MK_E_SYNTAX, 0},
        {u"{0B7E6C5D-4A3B-4C2D-9E1F-A0B1C2D3E4F5}:name", MK_E_SYNTAX, 0},
        {u"Test.Names:part|rest", MK_E_SYNTAX, 15},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(quor::com::to_utf8(c.name));
        // Starts at 99 so that the expected 0 must have been stored by the call.
        ULONG eaten = 99;
        CComPtr<IMoniker> moniker;
        EXPECT_EQ(MkParseDisplayName(context_, c.name, &eaten, &moniker), c.expected);
        EXPECT_EQ(eaten, c.eaten);
        // Even in the last case, where the parser did make a moniker, none may reach the caller
        // when text is left over.
        EXPECT_EQ(moniker, nullptr);
    }
    ULONG eaten = 0;
    CComPtr<IMoniker> moniker;
    EXPECT_EQ(MkParseDisplayName(nullptr, u"Test.Names:x", &eaten, &moniker), E_INVALIDARG);
}

TEST_F(DisplayNames, ASecondBindFindsTheRunningObject) {
    CComPtr<ICounter> first, second;
    // Nothing runs under this name yet, so the bind creates a Counter and registers it.
    ASSERT_EQ(CoGetObject(u"Test.Names:shared", nullptr, ICounter::iid, reinterpret_cast<void**>(&first)), S_OK);
    EXPECT_EQ(first->Next(), 1);
    BIND_OPTS options{sizeof(BIND_OPTS), 0, STGM_READWRITE, 0};
    ASSERT_EQ(CoGetObject(u"Test.Names:shared", &options, ICounter::iid, reinterpret_cast<void**>(&second)), S_OK);
    // The second bind passes options and goes through a newly parsed moniker, yet must arrive at
    // the same object, whose count then goes on to 2.
    EXPECT_EQ(second.p, first.p);
    EXPECT_EQ(second->Next(), 2);

    CComPtr<IMoniker> name = make_moniker<NameMoniker>(u"shared");
    CComPtr<IUnknown> running;
    ASSERT_EQ(table_->GetObject(name, &running), S_OK);
    EXPECT_EQ(g_bound_entries.size(), 1u) << "one entry, made by the first bind";

    CComPtr<ICounter> none;
    EXPECT_EQ(CoGetObject(u"Nobody:x", nullptr, ICounter::iid, reinterpret_cast<void**>(&none)), MK_E_SYNTAX);
    // The name itself could be parsed, so the error is due to the missing place for the result.
    EXPECT_EQ(CoGetObject(u"Test.Names:x", nullptr, ICounter::iid, nullptr), E_POINTER);
}

}  // namespace
