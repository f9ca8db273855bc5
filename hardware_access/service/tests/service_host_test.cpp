// The command line of Ostran: a keyword counts only as the whole rest of
// the line after a '-' or '/', without regard to case; the first match wins.
#include "hardware_access/service/service_host.h"

#include <gtest/gtest.h>

namespace {

using Command = CServiceHost::Command;

TEST(ServiceHostCommandLine, AKeywordMustEndTheLine) {
    const struct {
        const char* line;
        Command command;
    } cases[] = {
        {"-regserver", Command::reg_server},
        {"/RegServer", Command::reg_server},
        {"-Service", Command::service},
        {"/UnregServer", Command::unreg_server},
        {"-RegServer extra", Command::run},
        {"-Embedding", Command::run},
        {"", Command::run},
        {"words -x /SERVICE", Command::service},
        {"--Service", Command::service},  // the second '-' starts the keyword
        {"-Service/RegServer", Command::reg_server},
        {"-Servic", Command::run},
        {"-Services", Command::run},
    };
    for (const auto& c : cases) EXPECT_EQ(CServiceHost::ParseCommandLine(c.line), c.command) << c.line;
}

}  // namespace
