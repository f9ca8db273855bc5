/*
 * Tests the path of a log record from LogException through the module's CLogWindowClient to a
 * viewer window, which gets each line as one WM_COPYDATA message. Most tests use a viewer inside
 * the test process that stores what arrives, and a client whose program shows no window. That
 * message is sent and not posted, so a line has been stored when the send returns and the tests
 * can look at once. The viewer must exist before the client connects and must outlive it, since
 * the client's end sends a goodbye. The last test runs the installed viewer and reads its log
 * file.
 */
#include "ErrorHandling/Common/log_window.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <latch>
#include <fstream>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "ErrorHandling/Common/com_support.h"
#include "ErrorHandling/Common/contract.h"
#include "ErrorHandling/Common/handlers.h"
#include "ErrorHandling/Common/log_adaptors.h"
#include "ErrorHandling/Common/message_text.h"
#include "platform/com/object.h"
#include "platform/win/process.h"
#include "platform/win/tests/temp_root.h"
#include "platform/win/window.h"

using namespace QuorError;

namespace {

struct Received {
    // Tells a log line from the hello and the goodbye of a client.
    ULONG_PTR kind;
    // The size as sent, terminating zero included: "abc" comes with 4, an empty line with 1 and a
    // goodbye with 0.
    DWORD bytes;
    std::string text;  // without the terminating zero
};

// A viewer window of this process, on a thread of its own, that keeps what
// it receives.
class Viewer {
public:
    // The thread starts in the body and not in an initialiser, because Run uses members that are
    // declared after thread_ and have to be built first. The wait makes sure that the window
    // exists, or has failed to, when the constructor returns.
    Viewer() {
        thread_ = std::thread([this] { Run(); });
        std::unique_lock hold(lock_);
        ready_.wait(hold, [this] { return started_; });
    }
    ~Viewer() {
        // A window can be destroyed only by the thread that made it, so the close is posted. It
        // leads to WM_DESTROY, the quit message and the end of the loop in Run, which lets the
        // join return. Without a window Run has already ended.
        if (window_) PostMessage(window_, WM_CLOSE, 0, 0);
        thread_.join();
    }
    bool Exists() const { return window_ != nullptr; }
    std::vector<Received> Take() {
        std::lock_guard hold(lock_);
        // Empties the store in the same step, so each call gives only what arrived since the last
        // one.
        return std::exchange(received_, {});
    }
    std::vector<std::string> Lines() {
        std::vector<std::string> lines;
        for (const auto& r : Take())
            if (r.kind == kLogWindowLine) lines.push_back(r.text);
        return lines;
    }

private:
    // Runs on the viewer's thread, while the tests read received_ from theirs; hence the lock
    // around the store.
    static LRESULT Procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
        if (message == WM_COPYDATA && current) {
            const auto& data = *reinterpret_cast<const COPYDATASTRUCT*>(lparam);
            // A message may come without data, as the goodbye does; it is kept as an empty text.
            std::string text(static_cast<const char*>(data.lpData ? data.lpData : ""), data.lpData ? data.cbData : 0);
            // Removes the one terminating zero only; cbData is stored unchanged beside the text,
            // so tests can still check it.
            if (!text.empty() && text.back() == '\0') text.pop_back();
            std::lock_guard hold(current->lock_);
            current->received_.push_back({data.dwData, data.cbData, text});
            return TRUE;
        }
        if (message == WM_DESTROY) PostQuitMessage(0);
        return DefWindowProc(window, message, wparam, lparam);
    }
    void Run() {
        WNDCLASSA window_class{};
        window_class.lpfnWndProc = &Procedure;
        window_class.lpszClassName = kLogWindowClass;
        RegisterClassA(&window_class);  // a second viewer finds the class registered
        // Set before the window is made, since the procedure is called from then on and needs the
        // object.
        current = this;
        window_ = CreateWindowExA(0, kLogWindowClass, kLogWindowTitle, 0, 0, 0, 0, 0, nullptr, nullptr, nullptr,
                                  nullptr);
        {
            // window_ was written before this lock is taken, so the constructor, which sees
            // started_ under the same lock, also sees the window.
            std::lock_guard hold(lock_);
            started_ = true;
        }
        ready_.notify_all();
        // GetMessage gives 0 for the quit message and a negative value for an error; both end the
        // loop.
        MSG message;
        while (window_ && GetMessage(&message, nullptr, 0, 0) > 0) DispatchMessage(&message);
        current = nullptr;
    }

    // The window procedure is a plain function without an object, so it finds its viewer here.
    // This allows one Viewer at a time.
    static inline Viewer* current = nullptr;
    std::thread thread_;
    HWND window_ = nullptr;
    std::mutex lock_;
    std::condition_variable ready_;
    bool started_ = false;
    std::vector<Received> received_;
};

// A client that starts a program which shows no window, so that only the
// test's own viewer is there.
CLogWindowClient::Options NoViewerProgram() {
    CLogWindowClient::Options options;
    options.program = "/bin/true";
    // Limits how long a client looks for a window when none appears, so that a test without a
    // viewer does not wait long.
    options.wait = std::chrono::milliseconds(200);
    return options;
}

class LogWindow : public quor::win::testing::TempRootTest {
protected:
    void SetUp() override {
        TempRootTest::SetUp();
        // Before the client, which greets the window it finds when it connects.
        viewer_ = std::make_unique<Viewer>();
        ASSERT_TRUE(viewer_->Exists());
        client_ = std::make_unique<CLogWindowClient>(NoViewerProgram());
        ASSERT_TRUE(client_->Greeted());  // connects now; the greeting is not what the tests look at
        viewer_->Take();
    }
    void TearDown() override {
        // The client goes first, because its goodbye needs a window to go to. Both are gone before
        // the base class takes down the root they ran in.
        client_.reset();
        viewer_.reset();
        TempRootTest::TearDown();
    }

    // Builds the text one record should have. The heading has to bring its own line feed; a null
    // foreign or message leaves that line out altogether. The thread number is that of the caller,
    // so this must run on the thread that logged.
    std::string Record(const std::string& heading, DWORD code, const std::string* foreign, const char* message,
                       const std::string& comment, const std::string& file, int line) {
        std::string code_line;
        FormatString(code_line, "\tError Code = 0x%X\n", static_cast<unsigned>(code));
        std::string expected = "\n===================================================\n" + heading +
                               "===================================================\n" + code_line;
        if (foreign) expected += *foreign;
        if (message) expected += std::string("\tError Message = '") + message + "'\n";
        expected += "\tDevelopper's comment = '" + comment + "'\n";
        std::string tail;
        FormatString(tail, "\tFile = '%s', Line = '%d'\n\tComputer = '%s', Process = '0x%X', Thread = '0x%X'\n",
                     file.c_str(), line, GetTheComputerName().c_str(), GetTheProcessId(), GetTheThreadId());
        return expected + tail + "===================================================\n\n";
    }

    // The lines a text reaches the viewer as.
    static std::vector<std::string> LinesOf(const std::string& text) {
        std::vector<std::string> lines;
        std::size_t start = 0;
        for (std::size_t end = text.find('\n'); end != std::string::npos; end = text.find('\n', start)) {
            lines.push_back(text.substr(start, end - start));
            start = end + 1;
        }
        // Takes a last line without a line feed. A text that ends in one gives no extra empty
        // line, so a record's two closing line feeds yield the rule and a single empty line.
        if (start < text.size()) lines.push_back(text.substr(start));
        return lines;
    }

    std::unique_ptr<Viewer> viewer_;
    std::unique_ptr<CLogWindowClient> client_;
};

}  // namespace

TEST_F(LogWindow, BaseRecordArrivesAsElevenLines) {
    const ECOMError error(E_POINTER);
    LogException(&error, "pNode != NULL", "Lindrel\\Src\\LindrelObject", 41, 0x80004003);
    const auto received = viewer_->Take();
    // The record begins with a line feed, which makes the first line empty. Then come rule,
    // heading, rule, code, message, comment, file, computer, rule and the closing empty line, 11
    // in all.
    ASSERT_EQ(received.size(), 11u);
    for (const auto& r : received) EXPECT_EQ(r.kind, kLogWindowLine);
    EXPECT_EQ(received[0].text, "");
    EXPECT_EQ(received[2].text, " EXCEPTION LOG (CBaseException-derived):");
    EXPECT_EQ(received[4].text, "\tError Code = 0x80004003");
    EXPECT_EQ(received[5].text, "\tError Message = 'Invalid pointer'");
    EXPECT_EQ(received[6].text, "\tDevelopper's comment = 'pNode != NULL'");
    EXPECT_EQ(received[7].text, "\tFile = 'Lindrel\\Src\\LindrelObject', Line = '41'");
    EXPECT_EQ(received.back().text, "");
    // An empty line is still sent, as its terminating zero alone.
    EXPECT_EQ(received.back().bytes, 1u);
    const std::vector<std::string> expected = LinesOf(Record(" EXCEPTION LOG (CBaseException-derived):\n",
                                                             0x80004003, nullptr, "Invalid pointer", "pNode != NULL",
                                                             "Lindrel\\Src\\LindrelObject", 41));
    std::vector<std::string> lines;
    for (const auto& r : received) lines.push_back(r.text);
    EXPECT_EQ(lines, expected);
}

TEST_F(LogWindow, RecordFamilies) {
    LogException(&UnknownException(), "catch all", "f", 1, 0);
    auto lines = viewer_->Lines();
    ASSERT_EQ(lines.size(), 10u);  // no message line
    EXPECT_EQ(lines[2], " EXCEPTION LOG (...):");
    EXPECT_EQ(lines[4], "\tError Code = 0x0");
    EXPECT_EQ(lines[5], "\tDevelopper's comment = 'catch all'");

    const std::runtime_error foreign("runtime broke");
    LogException(&foreign, "foreign", "f", 2, 0x1234);
    lines = viewer_->Lines();
    // One line more than a base record, for the ExceptionClassCode.
    ASSERT_EQ(lines.size(), 12u);
    EXPECT_EQ(lines[2], " EXCEPTION LOG (Foreign to framework):");
    EXPECT_EQ(lines[4], "\tError Code = 0x0");  // the foreign exception's code, not the given one
    EXPECT_EQ(lines[5], "\tExceptionClassCode = 0x0");
    EXPECT_EQ(lines[6], "\tError Message = 'runtime broke'");

    const CPreConditionFailure precondition("No platform object.");
    LogException(&precondition, "m_pPlatform != NULL", "f", 3, 0x5);
    lines = viewer_->Lines();
    ASSERT_EQ(lines.size(), 11u);
    EXPECT_EQ(lines[2], " EXCEPTION LOG (CDBCException-derived):");
    // Here the code handed to LogException is printed, unlike for the foreign exception above.
    EXPECT_EQ(lines[4], "\tError Code = 0x5");
    EXPECT_EQ(lines[5], "\tError Message = 'No platform object.'");
}

TEST_F(LogWindow, TextsArePrintedAsTheyAre) {
    ECOMError error(E_FAIL, "first\nsecond");
    // Holds a per cent sign on purpose: were the comment used as a format, "% s" would be read as
    // a conversion and fetch an argument that is not there.
    LogException(&error, "100% sure", "f", 1, 0);
    const auto lines = viewer_->Lines();
    // The line feed inside the message splits it in two, so the usual 11 lines become 12.
    ASSERT_EQ(lines.size(), 12u);
    EXPECT_EQ(lines[5], "\tError Message = 'first");
    EXPECT_EQ(lines[6], "second'");
    EXPECT_EQ(lines[7], "\tDevelopper's comment = '100% sure'");
}

TEST_F(LogWindow, PiecesAreCutAtLineFeeds) {
    LogWindowSend("abc");
    auto received = viewer_->Take();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].bytes, 4u);

    LogWindowSend("");
    EXPECT_TRUE(viewer_->Take().empty());

    LogWindowSend("\n\nx\r\n");
    received = viewer_->Take();
    // The text is cut after each line feed, which gives two empty lines and "x" with its carriage
    // return. The line feed at the end adds no fourth piece.
    ASSERT_EQ(received.size(), 3u);
    EXPECT_EQ(received[0].bytes, 1u);
    EXPECT_EQ(received[1].bytes, 1u);
    EXPECT_EQ(received[2].text, "x\r");  // a carriage return stays in its line

    LogWindowSend("\xC2\xB5\xC2\xB5");  // two characters of two bytes each
    received = viewer_->Take();
    ASSERT_EQ(received.size(), 1u);
    // Four bytes of text and the zero; the size counts bytes, not characters.
    EXPECT_EQ(received[0].bytes, 5u);
}

TEST_F(LogWindow, LongPiecesAreCut) {
    const std::string long_text(3000, 'z');
    LogWindowPrint("%s", long_text.c_str());
    const auto lines = viewer_->Lines();
    // The part beyond the limit is dropped, not sent as a second piece. The last byte of the piece
    // is kept for the terminating zero.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].size(), kLogWindowPieceBytes - 1);
}

TEST_F(LogWindow, ConnectsOnFirstUseNotWhenBuilt) {
    // A module's client is built while its library loads; it must not start
    // or greet anything then.
    client_.reset();
    // Throws away the goodbye of the client just destroyed, so that the next look shows only what
    // the new one does.
    viewer_->Take();
    client_ = std::make_unique<CLogWindowClient>(NoViewerProgram());
    EXPECT_TRUE(viewer_->Take().empty());
    client_->Send("first");
    auto received = viewer_->Take();
    // The first Send connects, so the greeting arrives before the line itself.
    ASSERT_EQ(received.size(), 2u);
    EXPECT_EQ(received[0].kind, kLogWindowHello);
}

TEST_F(LogWindow, GreetingAndGoodbye) {
    // The fixture's client greeted the viewer it found.
    EXPECT_TRUE(client_->Greeted());
    client_.reset();
    auto received = viewer_->Take();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].kind, kLogWindowGoodbye);
    // A goodbye carries no data at all, not even the zero an empty line has.
    EXPECT_EQ(received[0].bytes, 0u);

    client_ = std::make_unique<CLogWindowClient>(NoViewerProgram());
    EXPECT_TRUE(client_->Greeted());
    received = viewer_->Take();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].kind, kLogWindowHello);
}

TEST_F(LogWindow, NothingWithoutAClient) {
    client_.reset();
    viewer_->Take();
    const ECOMError error(E_POINTER);
    LogException(&error, "pVal != NULL", "f", 1, 0x80004003);
    // With no client the line is dropped without an error, so code that logs does not have to ask
    // whether one exists.
    LogWindowSend("dropped");
    EXPECT_TRUE(viewer_->Take().empty());
}

// The module's records stay with its first client: a second one, built and
// gone meanwhile, takes nothing away.
TEST_F(LogWindow, ASecondClientLeavesTheModulesRecordsWithTheFirst) {
    auto second = std::make_unique<CLogWindowClient>(NoViewerProgram());
    second.reset();
    viewer_->Take();
    LogWindowSend("still delivered");
    EXPECT_EQ(viewer_->Lines(), std::vector<std::string>{"still delivered"});
}

// While one thread starts the viewer and looks for its window, another
// thread's record does not wait for it.
TEST_F(LogWindow, ConnectingHoldsNoOtherThreadsRecord) {
    client_.reset();
    viewer_.reset();  // no window: the connecting thread looks for the whole wait
    CLogWindowClient::Options options = NoViewerProgram();
    options.wait = std::chrono::milliseconds(3000);
    CLogWindowClient client(options);
    // Lets both threads start their Send together, so that neither finds the connection already
    // made.
    std::latch start(2);
    std::chrono::milliseconds took[2];
    auto send = [&](int i) {
        start.arrive_and_wait();
        const auto began = std::chrono::steady_clock::now();
        client.Send("a record");
        // Each thread writes its own element and the test reads both after the joins, so no lock
        // is needed.
        took[i] = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - began);
    };
    std::thread first(send, 0);
    std::thread second(send, 1);
    first.join();
    second.join();
    // Which thread connects is left to chance, so the test compares the longer and the shorter
    // time. The longer must be at least 3000 milliseconds, the shorter under 1000.
    EXPECT_GE(std::max(took[0], took[1]), options.wait) << "one thread connected";
    EXPECT_LT(std::min(took[0], took[1]), options.wait / 3) << "the other did not wait for it";
}

// Threads that log while the client goes: the client waits for them, and
// after it nothing is sent.
TEST_F(LogWindow, ClientGoesWhileThreadsLog) {
    std::atomic<bool> stop{false};
    std::atomic<int> sent{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i) {
        threads.emplace_back([&] {
            while (!stop) {
                LogWindowSend("line");
                // Counts calls, not deliveries, so it goes on rising when no client is there and
                // shows that the threads are still running.
                ++sent;
            }
        });
    }
    for (int round = 0; round < 20; ++round) {
        // The first round uses the fixture's client, the later ones a new client each.
        if (!client_) client_ = std::make_unique<CLogWindowClient>(NoViewerProgram());
        const int before = sent.load();
        // Waits for more than 20 further calls, so that the threads are busy logging when the
        // client is destroyed in the next step.
        ASSERT_TRUE(quor::win::testing::wait_until([&] { return sent.load() > before + 20; }));
        client_.reset();
    }
    // Clears what the clients delivered. The threads then make more than 30 further calls, and not
    // one line of these may arrive.
    viewer_->Take();
    const int after = sent.load();
    ASSERT_TRUE(quor::win::testing::wait_until([&] { return sent.load() > after + 30; }));
    stop = true;
    for (auto& t : threads) t.join();
    EXPECT_TRUE(viewer_->Lines().empty());
}

TEST_F(LogWindow, NoGreetingWhenTheViewerCannotStart) {
    CLogWindowClient::Options options;
    options.program = (root_ / "missing" / "Felmark").string();
    CLogWindowClient client(options);
    // The fixture's viewer window is open all the while, yet the client does not greet it: a
    // program that cannot start is enough to leave it unconnected.
    EXPECT_FALSE(client.Greeted());
    for (const auto& r : viewer_->Take()) EXPECT_NE(r.kind, kLogWindowHello);
}

TEST_F(LogWindow, UnexpectedHandlerRecords) {
    try {
        try {
            throw std::logic_error("logic broke");
        } catch (...) {
            QuorErrorManager::UnexpectedHandler();
        }
    } catch (const CForeignException&) {
    }
    auto lines = viewer_->Lines();
    // 12 lines for the foreign record and 11 for the base one, so the second record starts at
    // index 12.
    ASSERT_EQ(lines.size(), 23u);  // a foreign record, then a base one
    EXPECT_EQ(lines[7], "\tDevelopper's comment = 'Exception Translated in the unexpected handler'");
    // Compares the 27 characters up to the comma and leaves the line number out, so that moving
    // code in the handler does not break the test.
    EXPECT_EQ(lines[8].substr(0, 27), "\tFile = 'QuorErrorManager',");
    EXPECT_EQ(lines[12 + 2], " EXCEPTION LOG (CBaseException-derived):");
    EXPECT_EQ(lines[12 + 5], "\tError Message = 'logic broke'");
    EXPECT_EQ(lines[12 + 6], "\tDevelopper's comment = 'Foreign exception'");

    try {
        try {
            throw ECOMError(E_POINTER);
        } catch (...) {
            QuorErrorManager::UnexpectedHandler();
        }
    } catch (const CBaseException&) {
    }
    lines = viewer_->Lines();
    // A library exception needs no translation into a foreign one, so it leaves a single record.
    ASSERT_EQ(lines.size(), 11u);
    EXPECT_EQ(lines[6], "\tDevelopper's comment = 'Base exception'");
}

// ---- One COM method, end to end, with the installed viewer program ---------

namespace {

struct IKvThing : IDispatch {
    static constexpr IID iid = "{0B6F4E0A-7A38-4D7C-9C4B-2B1B0C9E6D11}"_guid;
    using base = IDispatch;
    virtual HRESULT get_Value(LONG* pVal) = 0;

protected:
    // Protected, so that nobody can delete an object through the interface; its life ends with its
    // last Release.
    ~IKvThing() = default;
};

}  // namespace

// Has to stand before CKvThing, because a specialisation must be declared before the first use
// that would instantiate the general template.
template <>
inline const quor::com::DispatchTable& quor::com::dispatch_table<IKvThing>() {
    static const DispatchTable table{prop_get(1, "Value", &IKvThing::get_Value)};
    return table;
}

namespace {

// Filled by the assignment in the initialiser of the method description below. That description is
// static, so this happens once, on the first call of get_Value, and the value is valid only after
// it.
int method_line = 0;

class CKvThing : public quor::com::ComObject<CKvThing, IKvThing, ISupportErrorInfo> {
public:
    HRESULT get_Value(LONG* pVal) override {
        static const ComMethod method{"Error in KvThing::get_Value().", "UNEXPECTED in CKvThing::get_Value().",
                                      IKvThing::iid, u"QUOR.Test.KvThing.1", __FILE__, method_line = __LINE__};
        return RunComMethod(method, [&] {
            // Has to stay directly above the check: the record shows the line of DBC_CHECK, which
            // is this line plus one.
            check_line = __LINE__ + 1;
            DBC_CHECK(pVal != NULL, E_POINTER);
            *pVal = 1;
        });
    }
    static inline int check_line = 0;
};

std::vector<std::string> ReadLines(const std::filesystem::path& file) {
    std::vector<std::string> lines;
    // Binary mode keeps a stray carriage return visible in the comparison. A file that cannot be
    // opened gives no lines, which the test catches before it looks at the first one.
    std::ifstream in(file, std::ios::binary);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

bool ViewerGone() { return !FindWindowA(kLogWindowClass, kLogWindowTitle); }

// Whatever the test did, the viewer it started is closed again.
class ExceptionLogProgram : public quor::win::testing::TempRootTest {
protected:
    void TearDown() override {
        // The viewer is a process of its own, so it can only be asked to close. The wait comes
        // before the base class removes the root, because the viewer's log lies beneath it.
        if (HWND viewer = FindWindowA(kLogWindowClass, kLogWindowTitle)) PostMessage(viewer, WM_CLOSE, 0, 0);
        EXPECT_TRUE(quor::win::testing::wait_until(ViewerGone));
        TempRootTest::TearDown();
    }
};

}  // namespace

// One failed call leaves two records. The first comes from the check and has the condition as its
// comment and 0x80004003 as its code; the second comes from RunComMethod, with the method's own
// sentence and the code 0x0. Both show the message "Invalid pointer", and between them stand the
// empty last line of one and the empty first line of the other.
TEST_F(ExceptionLogProgram, ComMethodFailureReachesTheViewer) {
    const std::filesystem::path log = root_ / "logs" / "Felmark.log";
    {
        CLogWindowClient client;  // starts the installed viewer on first use and greets it
        ASSERT_TRUE(client.Greeted()) << CLogWindowClient::InstalledProgram();

        CComPtr<CKvThing> thing;
        ASSERT_EQ(CKvThing::CreateInstance(&thing), S_OK);
        EXPECT_EQ(thing->get_Value(nullptr), hr(0x80004003));

        IErrorInfo* info = nullptr;
        ASSERT_EQ(GetErrorInfo(0, &info), S_OK);
        EXPECT_EQ(ErrorInfoDescription(info), "Invalid pointer");
        EXPECT_EQ(ErrorInfoSource(info), "QUOR.Test.KvThing.1");
        info->Release();
    }
    // The goodbye is the viewer's last line; it is written once the send returned.
    const std::vector<std::string> lines = ReadLines(log);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), "Felmark: client connected");
    EXPECT_EQ(lines.back(), "Felmark: client disconnected");

    const std::string computer = GetTheComputerName();
    std::string process_line;
    // The call ran on this thread, so its process and thread numbers are the ones to expect in
    // both records.
    FormatString(process_line, "\tComputer = '%s', Process = '0x%X', Thread = '0x%X'", computer.c_str(),
                 GetTheProcessId(), GetTheThreadId());
    const std::string rule(51, '=');
    const std::vector<std::string> expected = {
        "Felmark: client connected",
        "",
        rule,
        " EXCEPTION LOG (CBaseException-derived):",
        rule,
        "\tError Code = 0x80004003",
        "\tError Message = 'Invalid pointer'",
        "\tDevelopper's comment = 'pVal != NULL'",
        "\tFile = '" __FILE__ "', Line = '" + std::to_string(CKvThing::check_line) + "'",
        process_line,
        rule,
        "",
        "",
        rule,
        " EXCEPTION LOG (CBaseException-derived):",
        rule,
        "\tError Code = 0x0",
        "\tError Message = 'Invalid pointer'",
        "\tDevelopper's comment = 'Error in KvThing::get_Value().'",
        "\tFile = '" __FILE__ "', Line = '" + std::to_string(method_line) + "'",
        process_line,
        rule,
        "",
        "Felmark: client disconnected",
    };
    EXPECT_EQ(lines, expected);

    // A second viewer started while one runs ends at once.
    DWORD exit_code = STILL_ACTIVE;
    HANDLE second = quor::win::start_process(CLogWindowClient::InstalledProgram(), {});
    ASSERT_NE(second, nullptr);
    // The exit code means something only after the process has ended; until then it would read
    // STILL_ACTIVE.
    EXPECT_EQ(WaitForSingleObject(second, 10000), WAIT_OBJECT_0);
    GetExitCodeProcess(second, &exit_code);
    EXPECT_EQ(exit_code, 0u);
    CloseHandle(second);
    // The first viewer must have survived the second one's start; TearDown closes it.
    EXPECT_FALSE(ViewerGone());
}
