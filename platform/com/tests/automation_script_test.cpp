// quor-automation in a process of its own over the sample server, registered
// in the test's machine root: what a script's statements answer, and how a
// failure is reported and ends the run.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>

#include "platform/com/guid_text.h"
#include "platform/com/registry_text.h"
#include "platform/com/tests/local_server/probe_interfaces.h"
#include "platform/com/tests/registry_root.h"
#include "platform/win/tests/root_helpers.h"

namespace {

// An empty status equals no expected exit code, so a run without one fails the status checks of
// its test.
struct ScriptRun {
    std::optional<int> status;
    std::string out, err;
};

// A file that cannot be opened reads as empty text, not as an error.
std::string file_text(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class AutomationScriptTest : public quor::com::testing::RegistryRootTest {
protected:
    // The base goes first because RunProgram writes its files below root_. Registration is a
    // process of its own, so the sample server's entries reach the scripts through the registry
    // and not through this process's memory.
    void SetUp() override {
        RegistryRootTest::SetUp();
        ASSERT_EQ(RunProgram(QUOR_REGSVR, {QUOR_SAMPLE_SERVER}).status, 0);
    }

    // The program with `arguments`, its standard input the script `input`.
    ScriptRun RunProgram(const std::string& program, std::vector<std::string> arguments,
                         const std::string& input = {}) {
        // The three names are the same for each run in a test, and a later run overwrites them.
        // That is why the output is copied into the ScriptRun before returning.
        const std::string in = root_ / "script.in", out = root_ / "script.out", err = root_ / "script.err";
        // The temporary stream closes at the end of this statement, so the whole script is on disk
        // before the child opens it.
        std::ofstream(in) << input;
        arguments.insert(arguments.begin(), program);
        // Made before the fork: the child of a threaded process only opens and execs.
        std::vector<char*> argv;
        // These pointers lead into the strings of arguments, which must not be changed or resized
        // until the child has started.
        for (std::string& word : arguments) argv.push_back(word.data());
        argv.push_back(nullptr);
        const char* files[] = {in.c_str(), out.c_str(), err.c_str()};
        // Exit code 126 means that a standard stream could not be redirected, and 127 that the
        // program could not be started, since execv returns only when it fails. Neither is a code
        // the tests expect from the program itself.
        const pid_t child = quor::test::fork_child([&] {
            // The order of files matches the descriptors: 0 is the script, opened for reading,
            // while 1 and 2 are emptied or created for writing.
            for (int fd = 0; fd < 3; ++fd) {
                const int opened = ::open(files[fd], fd == 0 ? O_RDONLY : O_WRONLY | O_CREAT | O_TRUNC, 0600);
                if (opened < 0 || ::dup2(opened, fd) < 0) return 126;
            }
            ::execv(argv[0], argv.data());
            return 127;
        });
        // The output files are read only after this wait of at most 60 seconds, when the child has
        // had its time to write them.
        ScriptRun run{quor::test::wait_child(child, std::chrono::seconds(60)), {}, {}};
        run.out = file_text(out);
        run.err = file_text(err);
        return run;
    }
    // The script travels on standard input, and options become the program's arguments. A path
    // among the options makes the program read that file instead.
    ScriptRun RunScript(const std::string& script, std::vector<std::string> options = {}) {
        return RunProgram(QUOR_AUTOMATION, std::move(options), script);
    }
};

// Twelve statements give twelve lines, while the comment and the blank line give none. The counter
// goes 5, 5+3=8, 8+16=24, then 24+24=48 and 48-48=0. The moniker's counter is a separate object
// that starts at 0, and binding the same name again reaches it, as the final 7 shows.
TEST_F(AutomationScriptTest, EachStatementAnswersALineThroughIDispatch) {
    const ScriptRun run = RunScript(
        "# the sample counter, created and bound\n"
        "c = progid:Quor.SampleCounter\n"
        "c.Value = 5\n"
        "wait c.Value == 5 within 1\n"
        "\n"
        "c.Add(3)\n"
        "total = c.Add(0x10)\n"
        "total\n"
        "c.Add(total)\n"
        "c.Add(-48)\n"
        "shared = moniker:Quor.SampleMoniker:one\n"
        "shared.Add(7)\n"
        "again = moniker:Quor.SampleMoniker:one\n"
        "again.Value\n");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "object\nok\n5\n8\n24\n24\n48\n0\nobject\n7\nobject\n7\n");
    EXPECT_EQ(run.err, "");
}

TEST_F(AutomationScriptTest, AFailureGivesItsLineHresultAndTextAndEndsTheRun) {
    struct Case {
        const char* statement;
        const char* said;
    };
    // Each statement runs with the counter at 1. Adding 2147483647 would make 2147483648, one past
    // the largest LONG. 4294967297 and 0x100000001 are the same number, whose low 32 bits are 1,
    // so a cut value would wrongly succeed. 0x8000000000000000 is one past the largest signed
    // 64-bit integer and fails while the number is read, before any call. In "c.Value 5" the stray
    // 5 is the ninth character, hence column 9.
    const Case cases[] = {
        {"c.Add(2147483647)", "failed 0x8002000A: c.Add: The counter would overflow"},
        // Past 32 bits a hexadecimal is as wide as a decimal, never cut to its low bits.
        {"c.Add(4294967297)", "failed 0x8002000A: c.Add: Out of present range."},
        {"c.Add(0x100000001)", "failed 0x8002000A: c.Add: Out of present range."},
        {"c.Add(0x10000000000000000)", "failed 0x80070057: out of range: 0x10000000000000000 (past a signed 64-bit integer)"},
        {"c.Add(0x8000000000000000)", "failed 0x80070057: out of range: 0x8000000000000000 (past a signed 64-bit integer)"},
        {"c.Add(0x12g)", "failed 0x80070057: not a number: 0x12g"},
        {"c.Nope", "failed 0x80020006: c.Nope: the object has no member Nope"},
        {"c.Add(\"three\")", "failed 0x80020005: c.Add: Type mismatch. (argument 1)"},
        {"c.Add(1, 2)", "failed 0x8002000E: c.Add: Invalid number of parameters."},
        {"d.Value", "failed 0x80020006: d names nothing kept"},
        {"c.Value = ", "failed 0x80070057: a value is missing at the end of the line"},
        {"c.Value 5", "failed 0x80070057: unexpected text at column 9: 5"},
        {"x = progid:Quor.NoSuchThing", "failed 0x800401F3: progid:Quor.NoSuchThing is not registered"},
        {"wait c.Value == 2 within 0.05", "failed 0x800705B4: still 1 after 0.05 s, not 2"},
        {"wait c.Value == 1 within 7200", "failed 0x80070057: within takes a number of seconds from 0 to 3600"},
        {"members c.Value", "failed 0x80020005: c.Value is not an object"},
        {"library NoSuchLib", "failed 0x8002801D: no library NoSuchLib is registered"},
        {"library {9B1F3E6A-52C4}", "failed 0x80070057: not a LIBID: {9B1F3E6A-52C4}"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.statement);
        const ScriptRun run =
            RunScript("c = progid:Quor.SampleCounter\nc.Value = 1\n" + std::string(c.statement) + "\nc.Value\n");
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.out, "object\nok\n") << "nothing after the failed line runs";
        // Searching backwards from position 0 can match only at the start, so this tests a prefix
        // and allows more text after it.
        EXPECT_EQ(run.err.rfind("quor-automation: line 3: " + std::string(c.said), 0), 0u) << run.err;
    }
}

// A name asked of an object whose server no longer serves it is a failed
// call, said with its cause, not a member the object lacks.
TEST_F(AutomationScriptTest, ANameThatCannotBeAskedInTransportIsNotAMissingMember) {
    using quor::probe::kProbeClass;
    // SetUp registers only the sample server. The probe needs its ProgID mapped to the class and
    // the class to its server program before the script can create it.
    quor::com::reg::Batch batch;
    const std::string clsid = quor::com::to_string(kProbeClass);
    batch.text(HKEY_CLASSES_ROOT, std::string(quor::probe::kProbeProgId) + "\\CLSID", "", clsid);
    batch.text(HKEY_CLASSES_ROOT, "CLSID\\" + clsid + "\\LocalServer32", "", QUOR_PROBE_SERVER);
    ASSERT_EQ(batch.result, S_OK);
    const ScriptRun run = RunScript("p = progid:Quor.Probe\np.Number = 3\np.Disconnect()\np.Number\n");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err.rfind("quor-automation: line 4: failed 0x80010108: p.Number: the object could not be asked for "
                            "Number: The object invoked has disconnected from its clients.",
                            0),
              0u)
        << run.err;
}

// Read as a scripting host reads it: IDispatch::GetTypeInfo, the FUNCDESCs,
// GetNames and GetDocumentation.
TEST_F(AutomationScriptTest, MembersListsEachMembersKindParametersAndHelp) {
    // The c.Add(1) at the end answers 1, which shows that listing the members neither changed the
    // counter nor made the object unusable.
    const ScriptRun run = RunScript("c = progid:Quor.SampleCounter\nmembers c\nc.Add(1)\n");
    EXPECT_EQ(run.status, 0) << run.err;
    // What a member returns stands after the arrow under its parameter's name. The put line shows
    // the type long instead, as GetNames gives no name for the value of a property put.
    EXPECT_EQ(run.out,
              "object\n"
              "ISampleCounter - A counter that keeps its history.\n"
              "  get Value -> value - The value counted so far.\n"
              "  put Value(long) - The value counted so far.\n"
              "  method Add(amount) -> total - Adds an amount and answers the new value.\n"
              "  get _NewEnum -> values - Every value taken, oldest first.\n"
              "1\n");
}

// The registered library, found by its name or its LIBID, printed whole.
TEST_F(AutomationScriptTest, LibraryPrintsARegisteredLibraryByNameOrLibid) {
    // The name is in lower case although the library is QuorSampleLib, so the lookup must ignore
    // case.
    const ScriptRun by_name = RunScript("library quorsamplelib\n");
    const ScriptRun by_libid = RunScript("library {9B1F3E6A-52C4-4D0B-8E7A-3C6D2F1B0A95}\n");
    EXPECT_EQ(by_name.status, 0) << by_name.err;
    EXPECT_EQ(by_name.out, by_libid.out);
    EXPECT_EQ(by_name.out.rfind("library QuorSampleLib {9B1F3E6A-52C4-4D0B-8E7A-3C6D2F1B0A95} 1.0\n"
                                "  help \"QUOR Sample 1.0 Type Library\"\n",
                                0),
              0u)
        << by_name.out;
    // The line breaks at both ends make each entry match a whole printed line, and a change
    // elsewhere in the listing does not disturb it.
    for (const char* line : {"\ninterface ISampleCounter {9B1F3E6A-52C4-4D0B-8E7A-3C6D2F1B0A91} dual oleautomation\n",
                             "\n  method 0x00000002 Add([in] long amount, [out,retval] long* total) : HRESULT\n",
                             "\ncoclass SampleMoniker {9B1F3E6A-52C4-4D0B-8E7A-3C6D2F1B0A94} cancreate\n"})
        EXPECT_NE(by_name.out.find(line), std::string::npos) << line;
}

TEST_F(AutomationScriptTest, TheHelpNamesEveryStatement) {
    const ScriptRun run = RunProgram(QUOR_AUTOMATION, {"--help"});
    EXPECT_EQ(run.status, 0);
    // Fragments of the help are enough here, so its wording and layout may change while each
    // statement stays mentioned.
    for (const char* statement : {"= progid:", "= moniker:", "OBJ.Member = VALUE", "as INTERFACE", "wait OBJ.Member",
                                  "members OBJ", "library NAME", "--keep-going"})
        EXPECT_NE(run.out.find(statement), std::string::npos) << statement;
}

TEST_F(AutomationScriptTest, KeepGoingRunsEveryLineAndStillFails) {
    const ScriptRun run = RunScript("c = progid:Quor.SampleCounter\nc.Nope\nc.Add(2)\n", {"--keep-going"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "object\n2\n");
    EXPECT_NE(run.err.find("line 2: failed 0x80020006"), std::string::npos) << run.err;
}

TEST_F(AutomationScriptTest, AScriptFileIsReadAndAMissingOneRefused) {
    std::ofstream(root_ / "counter.txt") << "c = progid:Quor.SampleCounter\nc.Add(4)\n";
    // Standard input is empty in this run, so the output can only come from the file.
    const ScriptRun run = RunScript("", {(root_ / "counter.txt").string()});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "object\n4\n");
    const ScriptRun missing = RunScript("", {(root_ / "missing.txt").string()});
    // A script that cannot be read exits with 2, apart from the 1 of a statement that failed.
    EXPECT_EQ(missing.status, 2);
    EXPECT_NE(missing.err.find("cannot read the script"), std::string::npos) << missing.err;
}

}  // namespace
