#pragma once
// A failure inside one of the utility's procedures: its number (an HRESULT,
// or the run-time number of a use of an empty member) and its description.
// A procedure with failure handling catches it and records it; one without
// lets it reach its caller.
#include <string>

#include "platform/win/wintypes.h"

namespace quor::config_utility {

struct Failure {
    LONG number;
    std::string description;  // UTF-8
};

// The number and text of a call through a member that holds no object.
inline constexpr LONG kObjectNotSet = 91;
inline constexpr char kObjectNotSetText[] = "Object variable or With block variable not set";

// What Apply tells when the window holds no settings object.
inline constexpr char kNoExecutiveBound[] =
    "no executive is bound. Start the executive (./run.sh --serve, or the platform), then start the configuration "
    "utility again.";

// Throws the failure of `result` (with the thread's error information, else
// the system's text of the code); returns when it succeeded.
void Check(HRESULT result);

// Throws kObjectNotSet unless `member` holds an object.
template <class P>
auto& Use(P& member) {
    if (!member) throw Failure{kObjectNotSet, kObjectNotSetText};
    return member;
}

}  // namespace quor::config_utility
