// Prints a test's event log, read-only, as the server would replay it, with
// a summary per alarm, and writes a plot of each alarm's alarmed seconds.
//
//   quor-eventlog [--folder F] [--test PATH] [--svg FILE]
//
// F is the Windows path of the log folder (the configuration folder's
// "Pirrow" by default); PATH the test's mount path ("/Pirrow/Test[@id='1']/").
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "instruments/transport/runtime/file_utilities.h"
#include "instruments/transport/server/event_log/event_log_view.h"
#include "platform/win/machine_root.h"
#include "platform/win/program_help.h"

namespace {

const quor::win::ProgramHelp kHelp{
    "usage: quor-eventlog [--folder F] [--test PATH] [--svg FILE]",
    "Prints a test's event log as the transport server would replay it, read-only, with a summary\n"
    "per alarm.\n"
    "  --folder F   the Windows path of the log folder (default: the configuration folder's Pirrow)\n"
    "  --test PATH  the test's mount path (default: /Pirrow/Test[@id='1']/)\n"
    "  --svg FILE   also writes a plot of each alarm's alarmed seconds to FILE\n"
    "Example: quor-eventlog --svg alarms.svg\n"};

}  // namespace

int main(int argc, char** argv) {
    quor::win::answer_help(argc, argv, kHelp);
    std::string folder;
    std::string test = "/Pirrow/Test[@id='1']/";
    std::string svg;
    for (int i = 1; i < argc; i += 2) {
        if (i + 1 == argc) return quor::win::usage_error(kHelp);  // an option without its value
        if (!std::strcmp(argv[i], "--folder")) folder = argv[i + 1];
        else if (!std::strcmp(argv[i], "--test")) test = argv[i + 1];
        else if (!std::strcmp(argv[i], "--svg")) svg = argv[i + 1];
        else return quor::win::usage_error(kHelp);
    }
    if (folder.empty()) folder = GetConfigPath("Pirrow");
    const auto host = quor::win::map_path(folder);
    if (!host) {
        std::fprintf(stderr, "quor-eventlog: %s is not a folder of this machine\n", folder.c_str());
        return 1;
    }
    const std::filesystem::path file = event_log_view::FindLog(*host, test);
    const event_log_view::Replay replay = event_log_view::ReplayFile(file);
    if (!replay.exists) {
        std::fprintf(stderr, "quor-eventlog: no log of %s in %s\n", test.c_str(), folder.c_str());
        return 1;
    }
    if (replay.damaged)
        std::fprintf(stderr, "quor-eventlog: warning: %s holds damaged or torn lines; its whole records are shown\n",
                     file.string().c_str());
    std::fputs(event_log_view::Table(replay.records).c_str(), stdout);
    std::fputs("\n", stdout);
    std::fputs(event_log_view::SummaryText(event_log_view::Summarise(replay.records)).c_str(), stdout);
    if (!svg.empty()) {
        std::ofstream out(svg, std::ios::binary);
        out << event_log_view::Plot(replay.records);
        if (!out) {
            std::fprintf(stderr, "quor-eventlog: cannot write %s\n", svg.c_str());
            return 1;
        }
    }
    return 0;
}
