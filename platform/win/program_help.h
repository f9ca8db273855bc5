#pragma once
// The command line of the installation's programs: --help answers on
// standard output with what the program does, its options and an example,
// and exits 0; a wrong call prints the usage on standard error and exits 2.
// Every program's main calls these with its own text.
#include <initializer_list>
#include <string_view>

namespace quor::win {

struct ProgramHelp {
    std::string_view usage;        // "usage: NAME ...", one line or more
    std::string_view description;  // what it does, its options, an example
};

// When the only argument is --help or -h: the help on standard output, then
// the process exits with 0.
void answer_help(int argc, char** argv, const ProgramHelp& help);

// The usage on standard error; returns 2, the exit status of a wrong call.
int usage_error(const ProgramHelp& help);
// The same after a line that says what was wrong ("quor-x: 70000 is no port").
int usage_error(const ProgramHelp& help, std::string_view why);

// Whether `argument` is written as an option ("-x", "--name").
bool is_option(std::string_view argument);

// Whether a server's argument is acceptable: a word written as an option
// ("-x", "/x") must be one of `words`, compared without case; other words
// pass, as the command line of such servers has always let them.
bool is_known_server_option(std::string_view argument, std::initializer_list<std::string_view> words);

}  // namespace quor::win
