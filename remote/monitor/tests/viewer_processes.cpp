// Viewers of the served executive's monitor, each in a process of its own,
// beside a controller (the client program, which waits for the monitor's
// word that each of its messages ended).
#include <signal.h>

#include <chrono>
#include <string>

#include "remote/client/tests/platform_process.h"

namespace quor::remote::testing {

namespace {

constexpr int kViewerQueries = 50;
const std::string kIdentityAnswer = "Quor Engineering,YVS-81P,DEMO-0001,1.0";

// How many of the queries were answered rightly by `deadline`, and how long it took.
struct TimedQueries {
    int answered = 0;
    Clock::duration taken{};
};
TimedQueries AskIdentityBesideAnswer(Clock::duration bound) {
    Child client({QUOR_SCPI_PROGRAM}, true);
    const auto start = Clock::now();
    std::string input;
    for (int i = 0; i < kViewerQueries; ++i) input += "*IDN?\n";
    client.Send(input);
    client.CloseInput();
    TimedQueries queries;
    while (queries.answered < kViewerQueries && Clock::now() - start < bound) {
        const std::optional<std::string> line = client.Line();
        if (!line || *line != kIdentityAnswer) break;
        ++queries.answered;
    }
    queries.taken = Clock::now() - start;
    return queries;
}

class ViewerProcesses : public PlatformProcessTest {};

// A viewer that is stopped (SIGSTOP, as Ctrl-Z does) is passed over: the
// controller's queries are answered about as fast as with no viewer.
TEST_F(ViewerProcesses, AStoppedViewerDoesNotSlowTheController) {
    const TimedQueries alone = AskIdentityBesideAnswer(std::chrono::seconds(60));
    ASSERT_EQ(alone.answered, kViewerQueries);
    Child viewer({QUOR_MONITOR_PROGRAM}, true);
    ASSERT_EQ(viewer.Line(), "quor-monitor: viewing; the end of input or Ctrl-C stops");
    viewer.Signal(SIGSTOP);
    const TimedQueries beside = AskIdentityBesideAnswer(3 * alone.taken + std::chrono::seconds(5));
    viewer.Signal(SIGCONT);
    EXPECT_EQ(beside.answered, kViewerQueries);
    EXPECT_LT(beside.taken, 3 * alone.taken + std::chrono::seconds(5))
        << std::chrono::duration_cast<std::chrono::milliseconds>(beside.taken).count() << " ms beside the stopped "
        << "viewer, " << std::chrono::duration_cast<std::chrono::milliseconds>(alone.taken).count() << " ms alone";
}

}  // namespace

}  // namespace quor::remote::testing
