// The program Uvarin with its partners in processes of their own:
// registration, an exchange through quor-relay, clients sharing the one
// object, a responder dying, and the end after the idle time.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <stdio.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/com/activation.h"
#include "platform/com/guid_text.h"
#include "platform/com/registry_text.h"
#include "platform/win/machine_root.h"
#include "platform/win/process.h"
#include "platform/win/registry.h"
#include "platform/win/text.h"
#include "platform/win/tests/temp_root.h"
#include "tools/automation_relay/uvarin_interfaces.h"

namespace {

using namespace UVARINLib;
namespace reg = quor::com::reg;
using quor::win::testing::wait_until;

// The braced text that to_string gives for the class identifier completes the key, so the expected
// path follows the constant in uvarin_interfaces.h.
const std::string kClassKey = "CLSID\\" + quor::com::to_string(CLSID_UvarinObject);
const std::string kAppIdKey = "AppID\\{16E73524-C1DE-463F-95AA-272C2F95944A}";
constexpr const char* kIdle = "300";  // the programs' idle time here, in milliseconds

// Text a program printed, read back from the file its output went to.
std::string read_file(const std::filesystem::path& path) {
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// Runs a shell command line to its end and gives what it printed.
// What `command` prints; its exit status in `status` when asked for.
std::string output_of(const std::string& command, int* status = nullptr) {
    // When the shell cannot be started the result is empty and `status` keeps the caller's value,
    // so a test that cares sets it to something telling first.
    std::string printed;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return printed;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe)) printed += buffer;
    const int ended = ::pclose(pipe);
    // pclose gives a wait status, not an exit code. An exit with 1 comes out as 1; an end by a
    // signal has no exit code and comes out as -1.
    if (status) *status = WIFEXITED(ended) ? WEXITSTATUS(ended) : -1;
    return printed;
}

// Gives each test a machine root with the program registered in it and COM joined. The idle time
// goes into the environment before the first program starts, because child processes inherit the
// environment as it stands at their start. Registration has to succeed before CoCreateInstance can
// find the class.
class UvarinProgramTest : public quor::win::testing::TempRootTest {
protected:
    void SetUp() override {
        TempRootTest::SetUp();
        ::setenv("QUOR_UVARIN_IDLE_MS", kIdle, 1);
        ASSERT_EQ(quor::win::testing::run_to_end(QUOR_UVARIN, {"-RegServer"}), 0u);
        ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
    }
    void TearDown() override {
        // pclose closes the responder's input and then waits for its end, so a responder that
        // ignored the end of its input would hold the test here.
        if (responder_) ::pclose(responder_);
        // The proxy must go while COM is still joined; left to the member's destructor, the
        // release would come after CoUninitialize.
        relay_.Release();
        CoUninitialize();
        ::unsetenv("QUOR_UVARIN_IDLE_MS");
        TempRootTest::TearDown();
    }

    // Starts a responder whose input this test holds, and waits until it is connected.
    void start_responder(const std::string& program, const std::string& words) {
        // Every start gets a file of its own. The shell empties its output file only once it runs,
        // so with a reused name the wait below could find the "connected" of the responder before.
        const std::filesystem::path printed = root_ / ("responder" + std::to_string(++responders_) + ".out");
        responder_ = ::popen((std::string(program) + " " + words + " >" + printed.string()).c_str(), "w");
        ASSERT_NE(responder_, nullptr);
        ASSERT_TRUE(wait_until([&] { return read_file(printed).find("connected") != std::string::npos; }));
    }
    void create_relay() {
        ASSERT_EQ(CoCreateInstance(CLSID_UvarinObject, nullptr, CLSCTX_LOCAL_SERVER, IUvarinObject::iid,
                                   reinterpret_cast<void**>(&relay_)),
                  S_OK);
    }
    // Polls the status until it leaves STATUS_INPROGRESS. If wait_until gives up first,
    // STATUS_INPROGRESS itself is returned, so a comparison with an expected final status fails. A
    // failing GetStatus call counts as no report yet.
    EKvStatus wait_for_report() {
        EKvStatus status = STATUS_INPROGRESS;
        wait_until([&] { return SUCCEEDED(relay_->GetStatus(&status)) && status != STATUS_INPROGRESS; });
        return status;
    }
    HRESULT send(const char* text) {
        CComBSTR command;
        // Attach hands the new string to the CComBSTR, which frees it on return; the call itself
        // only lends it to the relay.
        command.Attach(quor::com::bstr_from_utf8(text));
        return relay_->ExecuteAsyncCommand(command);
    }

    // The write end of the responder's input, or null when none runs. Whoever closes it early must
    // set it to null, since TearDown closes what it finds here and a stream may be closed only
    // once.
    FILE* responder_ = nullptr;
    int responders_ = 0;
    CComPtr<IUvarinObject> relay_;
};

// SetUp has already run -RegServer, so the test starts by reading what that wrote. It then removes
// the registration with the other introducer and registers again in lower case, which takes
// ParseCommandLine through "-", "/" and its comparison without regard to case.
TEST_F(UvarinProgramTest, RegistrationWritesTheKeysAndRemovesThemAgain) {
    EXPECT_EQ(reg::read_text(HKEY_CLASSES_ROOT, "QUOR.Uvarin.UvarinObject.1", ""), "QUOR UvarinObject Class");
    EXPECT_EQ(reg::read_text(HKEY_CLASSES_ROOT, "QUOR.Uvarin.UvarinObject\\CurVer", ""), "QUOR.Uvarin.UvarinObject.1");
    EXPECT_EQ(reg::read_text(HKEY_CLASSES_ROOT, kClassKey + "\\LocalServer32", ""), std::string(QUOR_UVARIN));
    EXPECT_EQ(reg::read_text(HKEY_CLASSES_ROOT, kClassKey + "\\TypeLib", ""),
              "{6F6F3D2C-83A1-45C4-8B04-8F13E9EE1254}");
    EXPECT_TRUE(reg::key_exists(HKEY_CLASSES_ROOT, kClassKey + "\\Programmable"));
    EXPECT_EQ(reg::read_text(HKEY_CLASSES_ROOT, kClassKey, "AppID"), "{16E73524-C1DE-463F-95AA-272C2F95944A}");
    EXPECT_EQ(reg::read_text(HKEY_CLASSES_ROOT, "AppID\\Uvarin.EXE", "AppID"),
              "{16E73524-C1DE-463F-95AA-272C2F95944A}");
    EXPECT_TRUE(reg::key_exists(HKEY_CLASSES_ROOT, "TypeLib\\{6F6F3D2C-83A1-45C4-8B04-8F13E9EE1254}"));

    EXPECT_EQ(quor::win::testing::run_to_end(QUOR_UVARIN, {"/UnregServer"}), 0u);
    for (const std::string& key : {kClassKey, kAppIdKey, std::string("AppID\\Uvarin.EXE"),
                                   std::string("QUOR.Uvarin.UvarinObject.1"), std::string("QUOR.Uvarin.UvarinObject")})
        EXPECT_FALSE(reg::key_exists(HKEY_CLASSES_ROOT, key)) << key;
    // Removal takes away the program's own keys only; the parent keys are shared with every other
    // registered class and must stay.
    EXPECT_TRUE(reg::key_exists(HKEY_CLASSES_ROOT, "CLSID"));
    EXPECT_TRUE(reg::key_exists(HKEY_CLASSES_ROOT, "AppID"));
    // Any letter case, either introducer.
    EXPECT_EQ(quor::win::testing::run_to_end(QUOR_UVARIN, {"-regserver"}), 0u);
    EXPECT_TRUE(reg::key_exists(HKEY_CLASSES_ROOT, kClassKey));
}

// Reached as IDispatch from another process, the object tells which
// interface its type information describes: its library's entry, with the
// interface view beside it.
TEST_F(UvarinProgramTest, TheObjectReachedAsIDispatchAnswersItsTypeInformation) {
    CComPtr<IDispatch> relay;
    ASSERT_EQ(CoCreateInstance(CLSID_UvarinObject, nullptr, CLSCTX_LOCAL_SERVER, IDispatch::iid,
                               reinterpret_cast<void**>(&relay)),
              S_OK);
    UINT count = 0;
    ASSERT_EQ(relay->GetTypeInfoCount(&count), S_OK);
    EXPECT_EQ(count, 1u);
    CComPtr<ITypeInfo> info;
    ASSERT_EQ(relay->GetTypeInfo(0, LOCALE_USER_DEFAULT, &info), S_OK);
    BSTR name = nullptr;
    ASSERT_EQ(info->GetDocumentation(MEMBERID_NIL, &name, nullptr, nullptr, nullptr), S_OK);
    EXPECT_EQ(quor::com::bstr_view(name), u"IUvarinObject");
    SysFreeString(name);
    HREFTYPE ref = 0;
    CComPtr<ITypeInfo> interface_view;
    // Index -1 asks a dual interface's dispatch description for its other half, the view as a
    // plain interface; hence TKIND_INTERFACE is expected below.
    ASSERT_EQ(info->GetRefTypeOfImplType(static_cast<UINT>(-1), &ref), S_OK);
    ASSERT_EQ(info->GetRefTypeInfo(ref, &interface_view), S_OK);
    TYPEATTR* attr = nullptr;
    ASSERT_EQ(interface_view->GetTypeAttr(&attr), S_OK);
    EXPECT_EQ(attr->typekind, TKIND_INTERFACE);
    // The TYPEATTR belongs to the type information that gave it, so it goes back through the same
    // pointer while that is still held.
    interface_view->ReleaseTypeAttr(attr);
}

TEST_F(UvarinProgramTest, AClientAndAResponderMeetThroughTheProgram) {
    start_responder(std::string(QUOR_RELAY) + " respond", "'*IDN?=Quor Relay Responder'");
    int status = -1;
    // The second and third lines show that reading an answer uses it up: ReadCommandAnswer puts
    // "NO ANSWER" back after the first command, and neither QueryError nor OperationComplete
    // touches the text.
    EXPECT_EQ(output_of(std::string(QUOR_RELAY) + " send '*IDN?' 'SYST:ERR?' '*RST'", &status),
              "SUCCESS Quor Relay Responder\nERROR_QUERY NO ANSWER\nSUCCESS NO ANSWER\n");
    EXPECT_EQ(status, 1) << "a command that ended in error fails the send";
    EXPECT_EQ(output_of(std::string(QUOR_RELAY) + " send '*IDN?'", &status), "SUCCESS Quor Relay Responder\n");
    EXPECT_EQ(status, 0);
}

TEST_F(UvarinProgramTest, ClientsInTwoProcessesShareOneStatus) {
    start_responder(std::string(QUOR_RESPONDER) + " never", "");
    create_relay();
    ASSERT_EQ(send("*IDN?"), S_OK);
    // The first command is still unreported, and this second process reaches the same object, so
    // its command is refused with E_FAIL, which is 0x80004005.
    EXPECT_EQ(output_of(std::string(QUOR_RELAY) + " send '*RST'"), "REFUSED 0x80004005\n");
    // A report that comes after CommandReceive returned is the one taken.
    ::pclose(responder_);
    responder_ = nullptr;
    // The only sink is gone, so the open command ends in error through connection_ended.
    EXPECT_EQ(wait_for_report(), STATUS_ERROR);
    start_responder(std::string(QUOR_RESPONDER) + " later", "'A?=late answer'");
    ASSERT_EQ(send("A?"), S_OK);
    EXPECT_EQ(wait_for_report(), STATUS_SUCCESS);
    CComBSTR answer;
    ASSERT_EQ(relay_->ReadCommandAnswer(&answer), S_OK);
    EXPECT_EQ(std::u16string(quor::win::wide_view(answer.m_str)), u"late answer");
}

// ExecuteAsyncCommand answers S_OK once it has accepted and fired a command, whatever becomes of
// the sink; the failure shows only in the status. The same holds for the second command, where
// fire reaches no sink and send sets STATUS_ERROR at once.
TEST_F(UvarinProgramTest, AResponderDyingInsideTheCommandEndsItInError) {
    start_responder(std::string(QUOR_RESPONDER) + " die", "");
    create_relay();
    ASSERT_EQ(send("*IDN?"), S_OK);
    EXPECT_EQ(wait_for_report(), STATUS_ERROR);
    EXPECT_EQ(send("*RST"), S_OK);
    EXPECT_EQ(wait_for_report(), STATUS_ERROR);  // nobody is connected now
    // A null out-pointer never leaves this process.
    EXPECT_EQ(relay_->GetStatus(nullptr), E_POINTER);
}

TEST_F(UvarinProgramTest, TheProgramEndsAfterItsIdleAndGraceTimes) {
    DWORD process_id = 0;
    const HANDLE program = quor::win::start_process(QUOR_UVARIN, {"-Embedding"}, {}, &process_id);
    ASSERT_NE(program, nullptr);
    const std::filesystem::path published =
        quor::win::run_folder() / "com" / "classes" / quor::com::to_string(CLSID_UvarinObject);
    // The class must be published before the activation below; otherwise CoCreateInstance could
    // start another program and the one watched here would not be the one held.
    ASSERT_TRUE(wait_until([&] { return std::filesystem::exists(published); }));
    create_relay();
    // Taken before the release, so that the measured span includes the release call itself.
    const auto released = std::chrono::steady_clock::now();
    relay_.Release();
    ASSERT_EQ(WaitForSingleObject(program, 10000), WAIT_OBJECT_0);
    const auto lasted = std::chrono::steady_clock::now() - released;
    // The idle time of 300 ms and the grace time that idle_times makes of it, 300 / 5 = 60 ms.
    EXPECT_GE(lasted, std::chrono::milliseconds(300 + 60));
    // A value the program does not return, so a failed query cannot pass for the exit code 0.
    DWORD code = 999;
    EXPECT_TRUE(GetExitCodeProcess(program, &code));
    EXPECT_EQ(code, 0u);
    CloseHandle(program);
}

}  // namespace
