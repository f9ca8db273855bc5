/*
 * Prints usage and help texts and settles the exit status: help goes to standard output and ends
 * the process with 0, while a wrong call goes to standard error and hands 2 back to the caller.
 */
#include "platform/win/program_help.h"

#include <strings.h>

#include <cstdio>
#include <cstdlib>

namespace quor::win {

namespace {

// Writes by length, since a view need not end in a zero, and adds a line end only where the text
// lacks one.
void print_text(std::FILE* stream, std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stream);
    if (!text.empty() && text.back() != '\n') std::fputc('\n', stream);
}

}  // namespace

void answer_help(int argc, char** argv, const ProgramHelp& help) {
    if (argc != 2) return;
    const std::string_view argument = argv[1];
    if (argument != "--help" && argument != "-h") return;
    print_text(stdout, help.usage);
    std::fputc('\n', stdout);
    print_text(stdout, help.description);
    std::fflush(stdout);
    std::exit(0);
}

int usage_error(const ProgramHelp& help) {
    print_text(stderr, help.usage);
    std::fprintf(stderr, "(--help tells more)\n");
    return 2;
}

int usage_error(const ProgramHelp& help, std::string_view why) {
    print_text(stderr, why);
    return usage_error(help);
}

bool is_option(std::string_view argument) { return argument.size() > 1 && argument.front() == '-'; }

bool is_known_server_option(std::string_view argument, std::initializer_list<std::string_view> words) {
    // A lone "-" or "/" passes as an ordinary word. "/ABC" matches "abc", but "--abc" leaves
    // "-abc" and does not.
    if (argument.size() < 2 || (argument.front() != '-' && argument.front() != '/')) return true;
    const std::string_view word = argument.substr(1);
    for (std::string_view known : words)
        if (word.size() == known.size() && ::strncasecmp(word.data(), known.data(), word.size()) == 0) return true;
    return false;
}

}  // namespace quor::win
