#pragma once
// Reading the error information that a COM method of the server leaves.
#include <string>

#include "platform/com/errorinfo.h"

namespace quor::transport::com_testing {

struct Reported {
    bool present = false;
    GUID guid = GUID_NULL;
    std::u16string source;
    std::u16string description;
};

// The fields of `info` (which it releases); the server never sets a help
// file or context, which it checks.
Reported read(IErrorInfo* info);
// The thread's error information, which reading consumes.
Reported thread_error();

}  // namespace quor::transport::com_testing
