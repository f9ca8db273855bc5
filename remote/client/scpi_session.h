#pragma once
// A session of program messages through the SCPI access object: each input
// line is one program message (a trailing carriage return and empty lines
// are dropped); a line that holds a query ('?') is answered with one line
// of output. A failing message is reported on standard error, prefixed with
// the program's name, and the session goes on.
#include <iosfwd>

#include "remote/client/gorsatt_interfaces.h"

namespace quor::remote::client {

// The number of messages that failed.
int ServeProgramMessages(GorsattLib::IKvSCPIAccess& access, std::istream& input, std::ostream& output,
                         const char* program);

// Reports a failed step on standard error; 1, the program's failure status.
int ReportFailure(const char* program, const char* what, HRESULT hr);

}  // namespace quor::remote::client
