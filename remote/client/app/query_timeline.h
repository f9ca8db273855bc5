#pragma once
// The timeline of a session's queries that quor-monitor writes: one labelled
// row a query (its text and response time) with a bar from when its unit
// came to when its response went, under a time axis from the first query to
// the last answer, so that a burst of quick queries late in a long session
// is still spread over the width.
#include <string>
#include <vector>

namespace quor::remote::client {

struct TimedQuery {
    double sent_ms = 0;         // since the viewer started
    double answered_ms = -1;    // below zero: no response came
    std::string text;
};

// The SVG document of `queries`, in the order they came.
std::string QueryTimelineSvg(const std::vector<TimedQuery>& queries);

}  // namespace quor::remote::client
