#pragma once
// A session of program messages through the SCPI access object: each input
// line is one program message (a trailing carriage return and empty lines
// are dropped); a line with a query header (one that ends with '?') is
// answered with one line of output. The response is read only once the
// executive's status byte says a message is available, so a query that
// fails leaves its own error alone in the error queue and is reported as
// without response. The session learns that a query's program message
// ended from the executive's traffic monitor, which it views while it runs
// (the executive of another machine, whose monitor it cannot view, is
// polled instead: a failed query after errors already queued shows no new
// error bit, so its read waits for the message to end and leaves the
// executive's "unterminated query" error after the query's own). A failing
// message is reported on standard error, prefixed with the program's name,
// and the session goes on; but a session refused because another controller
// is in charge says so, naming it, and ends there. A query without a word
// of its end within 10 s is given up on: the session clears the device, so
// that the executive abandons the message. The session ends once its last
// message has ended.
#include <iosfwd>

#include "remote/client/gorsatt_interfaces.h"

namespace quor::remote::client {

// Where the executive behind the access runs: in this machine root, whose
// running-object table holds its monitor, or on another machine.
enum class ExecutiveAt { kThisMachine, kAnotherMachine };

// The number of messages that failed.
int ServeProgramMessages(GorsattLib::IKvSCPIAccess& access, std::istream& input, std::ostream& output,
                         const char* program, ExecutiveAt at = ExecutiveAt::kThisMachine);

// Reports a failed step on standard error; 1, the program's failure status.
[[gnu::cold]] int ReportFailure(const char* program, const char* what, HRESULT hr);

}  // namespace quor::remote::client
