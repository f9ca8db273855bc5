// The served executive's controllers, each a client program of this build
// in a process of its own: two at once, one ended in the middle of its
// queries, one that gives up on a long message. Whatever the one before did,
// the next controller is served whole and at once.
#include "remote/client/tests/platform_process.h"

#include <signal.h>

#include <cstring>
#include <string>
#include <vector>

namespace quor::remote::testing {

namespace {

constexpr char kIdentityLine[] = "Quor Engineering,YVS-81P,DEMO-0001,1.0";

std::string IdentityQueries(int count) {
    std::string lines;
    for (int i = 0; i < count; ++i) lines += "*IDN?\n";
    return lines;
}

// Every line a client printed, its errors among them, until it ended.
std::vector<std::string> LinesUntilEnd(Child& client) {
    std::vector<std::string> lines;
    while (auto line = client.Line()) lines.push_back(*line);
    return lines;
}

class Controllers : public PlatformProcessTest {
protected:
    // A controller that comes afterwards: every one of its 50 queries is
    // answered, and nothing fails.
    static void ExpectServedWhole(Child& next) {
        next.Send(IdentityQueries(50));
        next.CloseInput();
        EXPECT_EQ(LinesUntilEnd(next), std::vector<std::string>(50, kIdentityLine));
        EXPECT_EQ(next.Wait(), 0);
    }
    static void ExpectNextControllerServedWhole() {
        Child next({QUOR_SCPI_PROGRAM}, true);
        ExpectServedWhole(next);
    }
};

// Both ask at once while the first is in charge: the second is refused at
// its first message, naming the first, and the first loses nothing. A third
// that started meanwhile but waited for its turn is served whole after them.
TEST_F(Controllers, TheLaterOfTwoAtOnceIsRefusedAndTheFirstServedWhole) {
    Child first({QUOR_SCPI_PROGRAM}, true);
    Child second({QUOR_SCPI_PROGRAM}, true);
    Child third({QUOR_SCPI_PROGRAM}, true);
    first.Send(IdentityQueries(25));
    std::vector<std::string> first_lines;
    for (int i = 0; i < 25; ++i) first_lines.push_back(first.Line().value_or("(none)"));
    second.Send(IdentityQueries(50));
    second.CloseInput();
    first.Send(IdentityQueries(25));
    first.CloseInput();
    const std::vector<std::string> second_lines = LinesUntilEnd(second);
    for (const std::string& line : LinesUntilEnd(first)) first_lines.push_back(line);
    EXPECT_EQ(first_lines, std::vector<std::string>(50, kIdentityLine));
    EXPECT_EQ(first.Wait(), 0);
    EXPECT_EQ(second_lines, std::vector<std::string>{"quor-scpi: the executive is controlled by process " +
                                                     std::to_string(first.Pid()) +
                                                     " (quor-scpi); one controller at a time"});
    EXPECT_EQ(second.Wait(), 1);
    ExpectServedWhole(third);
}

// However a controller ends in the middle of its queries, what it left (a
// response unread, a message running, its charge) goes with it: the next
// one needs neither a restart nor a device clear.
TEST_F(Controllers, AControllerEndedMidQueryLeavesNothingBehind) {
    for (const int signal : {SIGKILL, SIGINT, SIGTERM}) {
        SCOPED_TRACE(::strsignal(signal));
        Child ended({QUOR_SCPI_PROGRAM}, true);
        ended.Send(IdentityQueries(500));
        for (int i = 0; i < 3; ++i) ASSERT_EQ(ended.Line(), kIdentityLine);
        ended.EndBy(signal);
        ExpectNextControllerServedWhole();
    }
}

// A client that gives up on a compound message of 1,000 units (here by its
// end) clears the device: the executive abandons the message between two of
// its units, and the next controller is answered within a second rather
// than after the ten the rest would take.
TEST_F(Controllers, AMessageGivenUpOnIsAbandonedBetweenItsUnits) {
    Child viewer({QUOR_MONITOR_PROGRAM}, true);
    ASSERT_EQ(viewer.Line(), "quor-monitor: viewing; the end of input or Ctrl-C stops");
    Child next({QUOR_SCPI_PROGRAM}, true);
    Child giving_up({QUOR_SCPI_PROGRAM}, true);
    std::string message;
    for (int i = 0; i < 1000; ++i) message += "*ESE 4;";
    giving_up.Send(message + "*ESE?\n");
    // Under way once the viewer sees its first unit received.
    std::optional<std::string> seen;
    while ((seen = viewer.Line()) && !seen->ends_with(">  *ESE 4;")) {
    }
    ASSERT_TRUE(seen) << "the message never reached the executive";
    giving_up.Kill();
    const Clock::time_point asked = Clock::now();
    next.Send("*IDN?\n");
    EXPECT_EQ(next.Line(), kIdentityLine);
    EXPECT_LT(Clock::now() - asked, std::chrono::seconds(1));
    next.CloseInput();
    EXPECT_EQ(next.Wait(), 0);
}

}  // namespace

}  // namespace quor::remote::testing
