#pragma once
// The relay's two partners, outside the system: a responder that answers
// the commands reaching its sink, and a client that sends commands and
// reads what comes back.
#include <chrono>
#include <map>
#include <string>
#include <vector>

#include "tools/automation_relay/uvarin_interfaces.h"

namespace relay_partner {

// When the responder reports a command: from inside CommandReceive, from
// another thread after CommandReceive has returned, never, or not at all
// because its process ends inside CommandReceive.
enum class Timing { inside, later, never, die };

// Listed queries get their answer; another text ending in "?" a query
// error; the rest completion.
struct Answers {
    std::map<std::string, std::string> queries;
    Timing timing = Timing::inside;
    std::chrono::milliseconds delay{200};  // for Timing::later
};

// Parses "QUERY=ANSWER" words; false for a word without "=".
bool parse_answers(const std::vector<std::string>& words, Answers& answers);

// Connects a responder to the relay, prints "connected", and answers until
// standard input closes; the exit code.
int respond(const Answers& answers);

// Sends each text, waits for its report within `bound` and prints the
// status's name and the answer, one line each; the exit code (0 when every
// command was sent and reported).
int send(const std::vector<std::string>& texts, std::chrono::milliseconds bound);

// "SUCCESS", "ERROR", "INPROGRESS", "ERROR_QUERY".
const char* status_name(UVARINLib::EKvStatus status);

}  // namespace relay_partner
