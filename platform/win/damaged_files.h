#pragma once
// Stored state found damaged (the registry file, a settings file): each
// finding goes once (per file, fault and place kept) to the trace and, in a
// program that asked for it, to its standard error, saying which file, what
// is wrong with it and where the damaged copy is kept:
//
//   quor-surrogate: <file> is damaged (checksum does not match); the damaged
//   copy is kept at <kept>; <what follows>
//
// A file that is whole but holds something that cannot be used (a settings
// value that is no number, a path that names a directory) is told the same
// way, once per text:
//
//   quor-platform: <file>: <problem>
//
// Every function is safe to call from any thread.
#include <filesystem>
#include <string>

namespace quor::win {

// `consequence` says what the system does meanwhile (may be empty).
void report_damaged_file(const std::filesystem::path& file, const std::string& fault,
                         const std::filesystem::path& kept, const std::string& consequence);

// True when this call told it.
bool report_unusable_file(const std::filesystem::path& file, const std::string& problem);

// From now on the findings of this process also go to standard error, each
// line beginning with "<program>: ".
void report_damage_on_standard_error(const char* program);

}  // namespace quor::win
