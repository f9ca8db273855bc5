/*
 * Tests activation from the ground up: how threads enter and leave apartments, how ProgIDs lead to
 * classes, whether a registered class object or the registry serves a request, and how a real
 * server library is registered, loaded and unloaded. The class tests register a small in-process
 * class by hand and vary the context or the registry around it. The sample server tests run
 * separate programs and judge them by their exit codes. Class objects and the out-of-process
 * activator are state of the whole process, so the cases that set them also undo it.
 */
#include "platform/com/activation.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>

#include "platform/com/class_factory.h"
#include "platform/com/coclass.h"
#include "platform/com/global_interface_table.h"
#include "platform/com/guid_text.h"
#include "platform/com/registrar.h"
#include "platform/com/task_memory.h"
#include "platform/com/tests/registry_root.h"
#include "platform/com/tests/sample_server/sample_interfaces.h"
#include "platform/win/process.h"

using namespace quor::com;
using quor::com::testing::RegistryRootTest;

namespace {

// ---- apartments ----------------------------------------------------------------

// Runs `body` on a thread of its own and waits for it.
template <class F>
void on_new_thread(F body) {
    // A new thread starts without an apartment of its own, and the join keeps the caller from
    // going on before the body's checks are done.
    std::thread(body).join();
}

// Activates a system class for which these tests register nothing, so that the apartment decides
// the result. The pointer is released on return, while the caller is still in its apartment.
HRESULT try_activation() {
    CComPtr<IGlobalInterfaceTable> git;
    return CoCreateInstance(CLSID_StdGlobalInterfaceTable, nullptr, CLSCTX_INPROC_SERVER, IID_IGlobalInterfaceTable,
                            reinterpret_cast<void**>(&git));
}

TEST(Apartments, CountedPerThreadWithOneModelEach) {
    on_new_thread([] {
        EXPECT_FALSE(thread_initialised());
        EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
        // S_FALSE still counts: two calls now have to be matched, while the refused one below adds
        // none.
        EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_FALSE);
        EXPECT_EQ(CoInitialize(nullptr), RPC_E_CHANGED_MODE) << "not counted";
        // COINIT_MULTITHREADED is 0, so a start value of 0 would pass even if the model were not
        // written.
        DWORD model = 99;
        EXPECT_TRUE(thread_initialised(&model));
        EXPECT_EQ(model, COINIT_MULTITHREADED);
        CoUninitialize();
        EXPECT_TRUE(thread_initialised()) << "one call still to match";
        CoUninitialize();
        EXPECT_FALSE(thread_initialised());
        CoUninitialize();  // one too many does nothing
        // The flag beside the model must not show in what thread_initialised reports, which is
        // compared with the bare model below.
        EXPECT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE), S_OK);
        EXPECT_TRUE(thread_initialised(&model));
        EXPECT_EQ(model, COINIT_APARTMENTTHREADED);
        EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), RPC_E_CHANGED_MODE);
        CoUninitialize();
        int reserved = 0;
        // The thread has left its apartment by now, so the refusal is about the reserved pointer,
        // which must be null, and not about a change of model.
        EXPECT_EQ(CoInitializeEx(&reserved, COINIT_MULTITHREADED), E_INVALIDARG);
    });
}

// A thread in the multithreaded apartment until told to leave.
class MultithreadedMember {
public:
    explicit MultithreadedMember(bool uninitialise_on_leaving = true)
        : thread_([this, uninitialise_on_leaving] {
              CoInitializeEx(nullptr, COINIT_MULTITHREADED);
              std::unique_lock lock(mutex_);
              joined_ = true;
              changed_.notify_all();
              // Waiting gives up the mutex, which lets the constructor see joined_. The predicate
              // keeps a spurious wake-up from ending the stay early.
              changed_.wait(lock, [this] { return leave_; });
              if (uninitialise_on_leaving) CoUninitialize();
          }) {
        // The constructor returns only after the thread's CoInitializeEx, so a test can count on
        // the apartment from the next line on.
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return joined_; });
    }
    ~MultithreadedMember() {
        {
            // leave_ changes under the mutex, so the thread cannot check it, miss the change and
            // then sleep through the notification.
            std::lock_guard lock(mutex_);
            leave_ = true;
        }
        changed_.notify_all();
        // Once this returns the thread has ended, so the tests can check straight away what
        // leaving did. The members it uses must also outlive it.
        thread_.join();
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool joined_ = false, leave_ = false;
    // Declared last because members are built in order: the thread starts at once and uses the
    // mutex, the condition and both flags.
    std::thread thread_;
};

TEST(Apartments, ActivationNeedsAnApartment) {
    // The whole case rests on the test's own thread having no apartment; were it in one, the
    // failures expected below would not come.
    ASSERT_FALSE(thread_initialised());
    EXPECT_EQ(try_activation(), CO_E_NOTINITIALIZED);
    on_new_thread([] {
        ASSERT_EQ(CoInitialize(nullptr), S_OK);
        EXPECT_EQ(try_activation(), S_OK);
        CoUninitialize();
    });
    EXPECT_EQ(try_activation(), CO_E_NOTINITIALIZED) << "a single-threaded apartment serves its own thread only";
    {
        // While any thread is in the multithreaded apartment, the others use it.
        MultithreadedMember member;
        // This thread still has not initialised anything; it succeeds only because `member` is in
        // the multithreaded apartment.
        EXPECT_EQ(try_activation(), S_OK);
    }
    EXPECT_EQ(try_activation(), CO_E_NOTINITIALIZED);
    {
        // A thread that ends without CoUninitialize leaves the apartment too.
        MultithreadedMember member(false);
    }
    EXPECT_EQ(try_activation(), CO_E_NOTINITIALIZED);
    // Looking up a ProgID needs no apartment.
    CLSID clsid{};
    // The text is a class id in braces, which CLSIDFromProgID takes as well as a name, so no
    // registry entry has to be set up for it.
    EXPECT_EQ(CLSIDFromProgID(u"{00000323-0000-0000-C000-000000000046}", &clsid), S_OK);
}

// Has to be the first to set security in its process: it expects nothing recorded at the start,
// and what is recorded stays for the rest of the run.
TEST(Apartments, SecurityIsRecordedOnce) {
    EXPECT_FALSE(security_settings().initialised);
    EXPECT_EQ(CoInitializeSecurity(nullptr, -1, nullptr, nullptr, RPC_C_AUTHN_LEVEL_PKT,
                                   RPC_C_IMP_LEVEL_IMPERSONATE, nullptr, EOAC_NONE, nullptr),
              S_OK);
    const SecuritySettings settings = security_settings();
    EXPECT_TRUE(settings.initialised);
    EXPECT_EQ(settings.authentication_level, RPC_C_AUTHN_LEVEL_PKT);
    EXPECT_EQ(settings.impersonation_level, RPC_C_IMP_LEVEL_IMPERSONATE);
    // Both levels differ from those of the first call, so the check below would show if this one
    // had replaced them.
    EXPECT_EQ(CoInitializeSecurity(nullptr, -1, nullptr, nullptr, RPC_C_AUTHN_LEVEL_NONE, RPC_C_IMP_LEVEL_IDENTIFY,
                                   nullptr, EOAC_NONE, nullptr),
              RPC_E_TOO_LATE);
    EXPECT_EQ(security_settings().authentication_level, RPC_C_AUTHN_LEVEL_PKT);
}

// ---- ProgIDs ------------------------------------------------------------------------

constexpr CLSID kClass = "{2D6E8A41-7B3C-4F19-A5D2-6C8E0B4F1A37}"_guid;

class ProgIds : public RegistryRootTest {
protected:
    void SetUp() override {
        // The base class goes first, since the keys below are meant for the registry root it
        // prepares.
        RegistryRootTest::SetUp();
        const ClassRegistration classes[] = {{.clsid = kClass,
                                              .description = "Thing",
                                              .prog_id = "Quor.Thing.2",
                                              .version_independent_prog_id = "Quor.Thing"}};
        // The library does not exist, which does no harm here, as these tests look up names and
        // load nothing.
        ASSERT_EQ(register_classes(classes, "/nonexistent/thing.so"), S_OK);
        // A version-independent name with only its current version to go by.
        ASSERT_EQ(reg::write_text(HKEY_CLASSES_ROOT, "Quor.Other\\CurVer", "", "Quor.Thing.2"), S_OK);
        // Names that lead nowhere or in a circle.
        ASSERT_EQ(reg::write_text(HKEY_CLASSES_ROOT, "Quor.Loop\\CurVer", "", "Quor.Loop"), S_OK);
        ASSERT_EQ(reg::write_text(HKEY_CLASSES_ROOT, "Quor.Garbled\\CLSID", "", "not a class id"), S_OK);
    }
};

TEST_F(ProgIds, FromProgIdToClassAndBack) {
    struct Case {
        const char16_t* text;
        HRESULT expected;
    };
    // Quor.Other has no CLSID key, so it resolves through CurVer to Quor.Thing.2 and from there to
    // kClass. The CurVer of Quor.Loop names itself, so following it has to end in an error. The
    // text with backslashes would reach an existing key if it were used as a path, and is expected
    // to fail as a name.
    const Case cases[] = {
        {u"Quor.Thing.2", S_OK},
        {u"Quor.Thing", S_OK},
        {u"quor.thing", S_OK},  // registry names ignore case
        {u"Quor.Other", S_OK},
        {u"{2D6E8A41-7B3C-4F19-A5D2-6C8E0B4F1A37}", S_OK},
        {u"{2d6e8a41-7b3c-4f19-a5d2-6c8e0b4f1a37}", S_OK},
        {u"{2D6E8A41-7B3C-4F19-A5D2}", CO_E_CLASSSTRING},
        {u"Quor.Nothing", CO_E_CLASSSTRING},
        {u"Quor.Loop", CO_E_CLASSSTRING},
        {u"Quor.Garbled", CO_E_CLASSSTRING},
        {u"", CO_E_CLASSSTRING},
        {u"CLSID\\{2D6E8A41-7B3C-4F19-A5D2-6C8E0B4F1A37}\\ProgID", CO_E_CLASSSTRING},
        {u"Quor.Thing\x01", CO_E_CLASSSTRING},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(to_utf8(c.text));
        // Starts as the right answer, so a lookup that fails passes only if it sets the id to
        // CLSID_NULL.
        CLSID clsid = kClass;
        EXPECT_EQ(CLSIDFromProgID(c.text, &clsid), c.expected);
        EXPECT_EQ(clsid, c.expected == S_OK ? kClass : CLSID_NULL);
    }
    EXPECT_EQ(CLSIDFromProgID(nullptr, nullptr), E_INVALIDARG);
    // Longer than the 255 characters a registry key name may have.
    const std::u16string long_name(300, u'x');
    CLSID clsid{};
    EXPECT_EQ(CLSIDFromProgID(long_name.c_str(), &clsid), CO_E_CLASSSTRING);

    LPOLESTR prog_id = nullptr;
    ASSERT_EQ(ProgIDFromCLSID(kClass, &prog_id), S_OK);
    // The class leads back to the name with the version, not to the version-independent one.
    EXPECT_EQ(std::u16string(prog_id), u"Quor.Thing.2");
    // The string came from task memory and is the caller's to free.
    CoTaskMemFree(prog_id);
    // prog_id still holds the freed address here, so the null check after it shows that the
    // failing call clears its output.
    EXPECT_EQ(ProgIDFromCLSID(CLSID_StdGlobalInterfaceTable, &prog_id), REGDB_E_CLASSNOTREG);
    EXPECT_EQ(prog_id, nullptr);
    EXPECT_EQ(ProgIDFromCLSID(kClass, nullptr), E_INVALIDARG);
}

// ---- class objects and the registry ------------------------------------------------

struct IThing : IUnknown {
    static constexpr IID iid = "{2D6E8A41-7B3C-4F19-A5D2-6C8E0B4F1A38}"_guid;
    virtual LONG Serial() = 0;

protected:
    // Protected and not virtual, so nobody can delete an object through the interface; its life
    // ends through Release.
    ~IThing() = default;
};

// Grows over the whole run and is not reset between tests, so they compare serials with each other
// and not with fixed numbers.
std::atomic<LONG> g_made{0};

class Thing : public ComObject<Thing, IThing> {
public:
    static constexpr CLSID clsid = kClass;
    Thing() : serial_(++g_made) {}
    LONG Serial() override { return serial_; }

private:
    LONG serial_;
};

// Gets the class object straight from the template, without activation, so that the tests can
// register it by hand under the context they choose.
CComPtr<IUnknown> thing_factory() {
    CComPtr<IUnknown> factory;
    EXPECT_EQ(GetClassObject<Thing>(IID_IUnknown, reinterpret_cast<void**>(&factory)), S_OK);
    return factory;
}

HRESULT create(DWORD context, CComPtr<IThing>& out) {
    // Lets go of the object from an earlier call first. The activation writes through the
    // pointer's address, and what it held would be lost without a release.
    out = nullptr;
    return CoCreateInstance(kClass, nullptr, context, IThing::iid, reinterpret_cast<void**>(&out));
}

class ClassObjects : public RegistryRootTest {
protected:
    void register_server_path(const std::string& path) {
        // Only the default value of InprocServer32 is written, so a case can call this again to
        // put another path in its place.
        ASSERT_EQ(reg::write_text(HKEY_CLASSES_ROOT, "CLSID\\" + to_string(kClass) + "\\InprocServer32", "", path),
                  S_OK);
    }
};

TEST_F(ClassObjects, RegisteredClassObjectsComeBeforeTheRegistry) {
    register_server_path("/nonexistent/thing.so");
    CComPtr<IThing> thing;
    // This error comes from the path in the registry. Seeing it again after the revoke shows that
    // the registry is back in use.
    EXPECT_EQ(create(CLSCTX_INPROC_SERVER, thing), HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND));
    DWORD cookie = 0;
    ASSERT_EQ(CoRegisterClassObject(kClass, thing_factory(), CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie), S_OK);
    EXPECT_NE(cookie, 0u);
    // No library is there to load, so the object can only come from the class object registered
    // above.
    ASSERT_EQ(create(CLSCTX_ALL, thing), S_OK);
    // Each Thing takes the next number, so first + 1 below means that exactly one more object was
    // made.
    const LONG first = thing->Serial();
    ASSERT_EQ(create(CLSCTX_INPROC_SERVER, thing), S_OK);
    EXPECT_EQ(thing->Serial(), first + 1) << "multiple use serves again";
    EXPECT_EQ(create(CLSCTX_LOCAL_SERVER, thing), REGDB_E_CLASSNOTREG) << "registered for in-process use only";
    EXPECT_EQ(CoRevokeClassObject(cookie), S_OK);
    EXPECT_EQ(CoRevokeClassObject(cookie), E_INVALIDARG);
    EXPECT_EQ(create(CLSCTX_INPROC_SERVER, thing), HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND));
}

TEST_F(ClassObjects, SingleUseAndLocalServerRegistrations) {
    DWORD single = 0, local = 0;
    ASSERT_EQ(CoRegisterClassObject(kClass, thing_factory(), CLSCTX_INPROC_SERVER, REGCLS_SINGLEUSE, &single), S_OK);
    CComPtr<IThing> thing;
    EXPECT_EQ(create(CLSCTX_INPROC_SERVER, thing), S_OK);
    EXPECT_EQ(create(CLSCTX_INPROC_SERVER, thing), REGDB_E_CLASSNOTREG) << "a single use is spent";
    // The cookie remains valid after the single use is spent, so it still has to be revoked.
    EXPECT_EQ(CoRevokeClassObject(single), S_OK);

    // A multiple-use local server's class object also serves its own process.
    ASSERT_EQ(CoRegisterClassObject(kClass, thing_factory(), CLSCTX_LOCAL_SERVER, REGCLS_MULTIPLEUSE, &local), S_OK);
    EXPECT_EQ(create(CLSCTX_LOCAL_SERVER, thing), S_OK);
    EXPECT_EQ(create(CLSCTX_INPROC_SERVER, thing), S_OK);
    EXPECT_EQ(CoRevokeClassObject(local), S_OK);

    // Not 0 at the start, so the check at the end shows that a refused registration clears the
    // cookie.
    DWORD cookie = 5;
    EXPECT_EQ(CoRegisterClassObject(kClass, nullptr, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie), E_INVALIDARG);
    EXPECT_EQ(CoRegisterClassObject(kClass, thing_factory(), 0, REGCLS_MULTIPLEUSE, &cookie), E_INVALIDARG);
    EXPECT_EQ(cookie, 0u);
}

TEST_F(ClassObjects, CookiesAreDistinct) {
    std::set<DWORD> cookies;
    CComPtr<IUnknown> factory = thing_factory();
    for (int i = 0; i < 20; ++i) {
        DWORD cookie = 0;
        ASSERT_EQ(CoRegisterClassObject(kClass, factory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie), S_OK);
        // insert reports false for a value already in the set, so any cookie given twice fails
        // here. All twenty registrations are alive at once, for the same class and factory.
        EXPECT_TRUE(cookies.insert(cookie).second);
    }
    for (DWORD cookie : cookies) EXPECT_EQ(CoRevokeClassObject(cookie), S_OK);
}

TEST_F(ClassObjects, WhatTheRegistryNamesIsChecked) {
    struct Case {
        std::string value;
        HRESULT expected;
    };
    // Three kinds of failure: a value that gives no usable path (empty, empty within quotes, a
    // network share), a path with no file behind it, and a library that exists but lacks the entry
    // points. The last is tried with and without quotes, which must make no difference.
    const Case cases[] = {
        {"", CO_E_DLLNOTFOUND},
        {"\"\"", CO_E_DLLNOTFOUND},
        {"\\\\server\\share\\thing.so", CO_E_DLLNOTFOUND},
        {"/nonexistent/thing.so", HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND)},
        {"C:\\thing.so", HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND)},
        {QUOR_LIBRARY_WITHOUT_ENTRY_POINTS, CO_E_ERRORINDLL},
        {"\"" + std::string(QUOR_LIBRARY_WITHOUT_ENTRY_POINTS) + "\"", CO_E_ERRORINDLL},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        register_server_path(c.value);
        CComPtr<IThing> thing;
        EXPECT_EQ(create(CLSCTX_INPROC_SERVER, thing), c.expected);
        EXPECT_EQ(thing, nullptr);
    }
    // A library that was found but turned down must not remain among the loaded servers.
    EXPECT_EQ(loaded_server_count(), 0u);
    CComPtr<IThing> thing;
    // A context of 0 names no kind of server at all, so it is an invalid argument and not a
    // missing class.
    EXPECT_EQ(create(0, thing), E_INVALIDARG);
    EXPECT_EQ(CoCreateInstance(kClass, nullptr, CLSCTX_ALL, IThing::iid, nullptr), E_POINTER);
    EXPECT_EQ(CoGetClassObject(kClass, CLSCTX_ALL, nullptr, IID_IClassFactory, nullptr), E_INVALIDARG);
    EXPECT_EQ(CoCreateInstance("{7E7FFFCE-EC36-446D-8B0E-D1E80C2CC9D7}"_guid, nullptr, CLSCTX_ALL, IThing::iid,
                               reinterpret_cast<void**>(&thing)),
              REGDB_E_CLASSNOTREG);
}

std::atomic<DWORD> g_outside_context{0};

// Fails with a code that no other case here expects, so seeing it shows that the request came this
// way.
HRESULT outside_activator(REFCLSID, DWORD context, REFIID, void** object) {
    g_outside_context = context;
    *object = nullptr;
    return CO_E_SERVER_EXEC_FAILURE;
}

TEST_F(ClassObjects, LocalAndRemoteServersGoToTheOutOfProcessActivator) {
    CComPtr<IThing> thing;
    // With no activator set, a local server request for an unregistered class fails as not
    // registered. This is the result to compare the next calls with.
    EXPECT_EQ(create(CLSCTX_LOCAL_SERVER, thing), REGDB_E_CLASSNOTREG);
    set_out_of_process_activator(&outside_activator);
    EXPECT_EQ(create(CLSCTX_ALL, thing), CO_E_SERVER_EXEC_FAILURE);
    // CLSCTX_ALL has in-process bits too; the activator is handed only the two that concern it.
    EXPECT_EQ(g_outside_context.load(), CLSCTX_LOCAL_SERVER | CLSCTX_REMOTE_SERVER);
    // Cleared so that a call made for the in-process context would leave a trace.
    g_outside_context = 0;
    EXPECT_EQ(create(CLSCTX_INPROC_SERVER, thing), REGDB_E_CLASSNOTREG);
    EXPECT_EQ(g_outside_context.load(), 0u) << "not asked for in-process contexts";
    set_out_of_process_activator(nullptr);
    EXPECT_EQ(create(CLSCTX_ALL, thing), REGDB_E_CLASSNOTREG);
}

// ---- the sample server -----------------------------------------------------------

// Runs a program of the build with the test's machine root; its exit code.
DWORD run(const std::string& program, const std::vector<std::string>& arguments) {
    HANDLE process = quor::win::start_process(program, arguments);
    EXPECT_NE(process, nullptr) << program;
    // EXPECT_NE does not end the function, so this return keeps the wait below from getting a null
    // handle. No test expects 0xFFFFFFFF, so it counts as a failure wherever run is checked.
    if (!process) return 0xFFFFFFFF;
    // The limit of 60 seconds turns a program that hangs into a failed check instead of a test run
    // that does not end.
    EXPECT_EQ(WaitForSingleObject(process, 60'000), WAIT_OBJECT_0) << program << " did not end in time";
    DWORD code = 0xFFFFFFFF;
    GetExitCodeProcess(process, &code);
    CloseHandle(process);
    return code;
}

class SampleServer : public RegistryRootTest {
protected:
    void SetUp() override {
        RegistryRootTest::SetUp();
        // Registers through the tool in a process of its own, so each case starts from what the
        // tool wrote and not from state in this process.
        ASSERT_EQ(run(QUOR_REGSVR, {QUOR_SAMPLE_SERVER}), 0u);
    }
    void TearDown() override {
        // By now the case's own pointers are gone, so a server it loaded can be unloaded before
        // the base class cleans up.
        CoFreeUnusedLibraries();
        RegistryRootTest::TearDown();
    }
};

TEST_F(SampleServer, TheToolRegistersAndUnregisters) {
    const std::string key = "CLSID\\" + to_string(quor::sample::kCounterClass);
    EXPECT_EQ(classes_text(key + "\\InprocServer32"), QUOR_SAMPLE_SERVER);
    EXPECT_EQ(classes_text(key + "\\InprocServer32", "ThreadingModel"), "Both");
    EXPECT_EQ(classes_text("Quor.SampleCounter\\CurVer"), "Quor.SampleCounter.1");
    EXPECT_TRUE(classes_key("TypeLib\\" + to_string(quor::sample::kLibrary) + "\\1.0"));
    EXPECT_TRUE(classes_key("Interface\\" + to_string(ISampleCounter::iid)));

    ASSERT_EQ(run(QUOR_REGSVR, {"/u", QUOR_SAMPLE_SERVER}), 0u);
    EXPECT_FALSE(classes_key(key));
    EXPECT_FALSE(classes_key("Quor.SampleCounter"));
    // Asks for the library's key without the version, so an empty parent left behind would be
    // noticed.
    EXPECT_FALSE(classes_key("TypeLib\\" + to_string(quor::sample::kLibrary)));
    EXPECT_FALSE(classes_key("Interface\\" + to_string(ISampleCounter::iid)));
    // The parent is shared by all classes and has to survive the removal of one.
    EXPECT_TRUE(classes_key("CLSID"));

    EXPECT_EQ(run(QUOR_REGSVR, {}), 2u) << "a wrong call";
    EXPECT_EQ(run(QUOR_REGSVR, {"/x", QUOR_SAMPLE_SERVER}), 2u);
    // The tool tells its failures apart: 2 for wrong arguments, 3 for a file that is not there, 4
    // for a library without the entry points.
    EXPECT_EQ(run(QUOR_REGSVR, {(root_ / "missing.so").string()}), 3u);
    EXPECT_EQ(run(QUOR_REGSVR, {QUOR_LIBRARY_WITHOUT_ENTRY_POINTS}), 4u);
}

TEST_F(SampleServer, AnotherProcessActivatesCallsAndUnloads) {
    // The client shares no memory with this process, so it can find the server only through what
    // the tool registered.
    EXPECT_EQ(run(QUOR_SAMPLE_CLIENT, {"activate"}), 0u);
}

TEST_F(SampleServer, AnotherProcessBindsTheSampleMonikerTwice) {
    EXPECT_EQ(run(QUOR_SAMPLE_CLIENT, {"bind"}), 0u);
}

TEST_F(SampleServer, AnUnregisteredServerIsNotFound) {
    ASSERT_EQ(run(QUOR_REGSVR, {"/u", QUOR_SAMPLE_SERVER}), 0u);
    // 1 is the client's own report of failure; a client that did not start would give 0xFFFFFFFF
    // from run.
    EXPECT_EQ(run(QUOR_SAMPLE_CLIENT, {"activate"}), 1u);
}

TEST_F(SampleServer, LoadedOnceAndKeptWhileUsed) {
    CLSID clsid{};
    ASSERT_EQ(CLSIDFromProgID(quor::sample::kCounterProgId, &clsid), S_OK);
    CComPtr<ISampleCounter> first, second;
    ASSERT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_ALL, ISampleCounter::iid, reinterpret_cast<void**>(&first)),
              S_OK);
    ASSERT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_ALL, ISampleCounter::iid, reinterpret_cast<void**>(&second)),
              S_OK);
    // Two separate objects but one loaded library: the count is of servers and not of objects.
    EXPECT_FALSE(first.IsEqualObject(second));
    EXPECT_EQ(loaded_server_count(), 1u);
    first = nullptr;
    CoFreeUnusedLibraries();
    EXPECT_EQ(loaded_server_count(), 1u) << "an object is still alive";
    LONG value = 0;
    // Calls into the library after the attempt to unload it, which shows that its code is still
    // there and not just counted.
    EXPECT_EQ(second->Add(4, &value), S_OK);
    second = nullptr;
    CoFreeUnusedLibraries();
    EXPECT_EQ(loaded_server_count(), 0u);
    // And loads again when asked.
    ASSERT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_ALL, ISampleCounter::iid, reinterpret_cast<void**>(&first)),
              S_OK);
    EXPECT_EQ(loaded_server_count(), 1u);
}

TEST_F(SampleServer, AFailingMethodReachesTheCallerAsAnException) {
    CComPtr<IDispatch> counter;
    ASSERT_EQ(CoCreateInstance(quor::sample::kCounterClass, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch,
                               reinterpret_cast<void**>(&counter)),
              S_OK);
    VARIANT arg{};
    arg.vt = VT_I4;
    // The largest LONG, 2147483647, fits a fresh counter once; adding it a second time has to
    // overflow.
    arg.lVal = std::numeric_limits<LONG>::max();
    DISPPARAMS params{&arg, nullptr, 1, 0};
    VARIANT result{};
    EXCEPINFO exception{};
    UINT arg_error = 0;
    ASSERT_EQ(counter->Invoke(quor::sample::kAdd, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, &result,
                              &exception, &arg_error),
              S_OK);
    // The same call again. Invoke itself reports only that there was an exception; the method's
    // own error is in scode.
    ASSERT_EQ(counter->Invoke(quor::sample::kAdd, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, &result,
                              &exception, &arg_error),
              DISP_E_EXCEPTION);
    EXPECT_EQ(exception.scode, DISP_E_OVERFLOW);
    EXPECT_EQ(bstr_view(exception.bstrSource), u"Quor.SampleCounter");
    EXPECT_EQ(bstr_view(exception.bstrDescription), u"The counter would overflow");
    // The caller owns the strings in a filled EXCEPINFO. SysFreeString ignores null, so a help
    // file that was not set needs no check.
    SysFreeString(exception.bstrSource);
    SysFreeString(exception.bstrDescription);
    SysFreeString(exception.bstrHelpFile);

    CComQIPtr<IProvideClassInfo2> info(counter);
    ASSERT_TRUE(info);
    GUID source{};
    ASSERT_EQ(info->GetGUID(GUIDKIND_DEFAULT_SOURCE_DISP_IID, &source), S_OK);
    // The default source is the interface the counter fires its events on, which a client needs to
    // know before it can connect a sink.
    EXPECT_EQ(source, _ISampleCounterEvents::iid);
}

}  // namespace
