// A module that carries its own copy of the error library, for the test
// that loads and unloads it.
#include "ErrorHandling/Common/exceptions.h"

extern "C" int handler_module_code() { return static_cast<int>(QuorError::CSEH_Exception(0xC0000005).GetCode()); }
