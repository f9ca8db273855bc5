#include "platform/win/damaged_files.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <set>
#include <tuple>

#include "platform/win/debug_output.h"

namespace quor::win {

namespace {

struct Reports {
    std::mutex lock;
    std::string program;  // empty: standard error is not asked for
    std::set<std::tuple<std::string, std::string, std::string>> told;
};

Reports& reports() {
    static Reports* const the_reports = new Reports;  // findings may come while the process ends
    return *the_reports;
}

// Tells `text` once for `finding`; true when this call told it.
bool tell(std::tuple<std::string, std::string, std::string> finding, const std::string& text) {
    Reports& r = reports();
    std::string program;
    {
        std::lock_guard hold(r.lock);
        if (!r.told.emplace(std::move(finding)).second) return false;
        program = r.program;
    }
    // When tracing goes to standard error too, the trace line is the one
    // the program shows: each finding appears there once, with its prefix.
    const std::string line = program.empty() ? text : program + ": " + text;
    OutputDebugStringA(line.c_str());
    if (!program.empty() && std::getenv("QUOR_TRACE") == nullptr) std::fprintf(stderr, "%s\n", line.c_str());
    return true;
}

}  // namespace

void report_damaged_file(const std::filesystem::path& file, const std::string& fault,
                         const std::filesystem::path& kept, const std::string& consequence) {
    std::string text = file.string() + " is damaged (" + fault + "); the damaged copy is kept at " + kept.string();
    if (!consequence.empty()) text += "; " + consequence;
    tell({file.string(), fault, kept.string()}, text);
}

bool report_unusable_file(const std::filesystem::path& file, const std::string& problem) {
    // No damaged report keeps a copy at an empty path: the two kinds never meet.
    return tell({file.string(), problem, std::string()}, file.string() + ": " + problem);
}

void report_damage_on_standard_error(const char* program) {
    Reports& r = reports();
    std::lock_guard hold(r.lock);
    r.program = program ? program : "";
}

}  // namespace quor::win
