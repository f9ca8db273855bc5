// The relay's partners from the command line:
//   quor-relay respond [QUERY=ANSWER ...]
//   quor-relay send TEXT ...
#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "outside/relay_partners/relay_partner.h"
#include "platform/win/program_help.h"

namespace {

// The 40 s and the exit codes are written out by hand here, so a change to kSendBound or to what
// respond and send return must be repeated in this text.
constexpr quor::win::ProgramHelp kHelp{
    "usage: quor-relay respond [QUERY=ANSWER ...] | quor-relay send TEXT ...",
    "The automation relay's partners (the relay Uvarin is started by activation).\n"
    "  respond   connects a responder: a listed query gets its answer, another text\n"
    "            ending in \"?\" a query error, the rest completion; it prints\n"
    "            \"connected\" and answers until its input closes\n"
    "  send      sends each text, waits up to 40 s for its report and prints the\n"
    "            status and the answer; exits 1 when one did not end in SUCCESS\n"
    "            (none does when the relay cannot be created)\n"
    "Exits 2 for a wrong call, or when a responder cannot connect.\n"
    "\n"
    "Example (a responder for 5 s, then a query once it is connected):\n"
    "  sleep 5 | quor-relay respond '*IDN?=Quor Relay Responder' & sleep 1; quor-relay send '*IDN?'"};

// Longer than the relay's own bound for a report.
constexpr std::chrono::seconds kSendBound{40};

}  // namespace

int main(int argc, char** argv) {
    quor::win::answer_help(argc, argv, kHelp);
    // Also guards the next line: with no argument, argv + 2 would lie beyond argv + argc.
    if (argc < 2) return quor::win::usage_error(kHelp);
    const std::vector<std::string> words(argv + 2, argv + argc);
    if (std::strcmp(argv[1], "respond") == 0) {
        relay_partner::Answers answers;
        // One word without an equals sign rejects the whole call before the relay is touched. No
        // words at all is valid: nothing is listed, and timing keeps its default, inside.
        if (!relay_partner::parse_answers(words, answers)) return quor::win::usage_error(kHelp);
        return relay_partner::respond(answers);
    }
    // Each word is a command of its own, so send A B sends two. Without a text, send falls through
    // to the usage error, as an unknown first word does.
    if (std::strcmp(argv[1], "send") == 0 && !words.empty()) return relay_partner::send(words, kSendBound);
    return quor::win::usage_error(kHelp);
}
