#pragma once
// How the database tasks report a failure of one item and go on.
#include <exception>

class ExceptionBase;

// "WARNING: <file>(<line>) <class>: <message> from <task>".
void TraceTaskFailure(const ExceptionBase& failure, const char* task);
// "ERROR: Unknown software exception catched in <task>".
void TraceUnknownTaskFailure(const char* task);
