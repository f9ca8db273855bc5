// A responder for the relay's tests: as `quor-relay respond`, reporting
// at the time its first word names.
//   relay_test_responder inside|later|never|die [QUERY=ANSWER ...]
#include <cstring>
#include <string>
#include <vector>

#include "outside/relay_partners/relay_partner.h"

int main(int argc, char** argv) {
    using relay_partner::Timing;
    if (argc < 2) return 2;
    constexpr const char* kNames[] = {"inside", "later", "never", "die"};
    constexpr Timing kTimings[] = {Timing::inside, Timing::later, Timing::never, Timing::die};
    relay_partner::Answers answers;
    bool known = false;
    for (std::size_t i = 0; i < std::size(kNames); ++i)
        if (std::strcmp(argv[1], kNames[i]) == 0) answers.timing = kTimings[i], known = true;
    if (!known || !relay_partner::parse_answers({argv + 2, argv + argc}, answers)) return 2;
    return relay_partner::respond(answers);
}
