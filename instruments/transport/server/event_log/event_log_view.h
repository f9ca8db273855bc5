#pragma once
// A test's log as the viewer shows it: the file replayed read-only through
// the server's own parser and correlator, the records as a table, a
// summary per alarm and a plot of each alarm's cumulative alarmed seconds.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "instruments/transport/test_case/log_event_container.h"

namespace event_log_view {

struct Replay {
    bool exists = false;
    bool damaged = false;
    std::vector<LogEventContainer> records;  // as the logger holds them
};
// Nothing is written; a damaged file gives its whole records.
Replay ReplayFile(const std::filesystem::path& file);

// The main log of the test at `test_path` in `folder` (a host path): the
// server's name for it, whatever the module's place in its suffix.
std::filesystem::path FindLog(const std::filesystem::path& folder, const std::string& test_path);

struct AlarmSummary {
    std::string source;
    std::string event;
    std::uint32_t raised = 0;
    std::uint64_t seconds = 0;
    bool present = false;  // still open at the end
};
std::vector<AlarmSummary> Summarise(const std::vector<LogEventContainer>& records);

std::string Table(const std::vector<LogEventContainer>& records);
std::string SummaryText(const std::vector<AlarmSummary>& alarms);
// Axes, one step line per alarm of its cumulative alarmed seconds, a legend.
std::string Plot(const std::vector<LogEventContainer>& records);

}  // namespace event_log_view
