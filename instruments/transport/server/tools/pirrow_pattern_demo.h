#pragma once
// quor-pirrow's "pattern": the instrument object over a module peer of this
// process with its error performance module, its tree given an STM-16 on
// the optical connector with a bulk-filled payload on an AU-4, and the
// pattern applications, the user patterns and the pattern receiver's G.821
// seen through their COM objects.
#include <functional>
#include <string>

// `config` is the peer's settings file; prints each line through `print`;
// 0, or 1 at the first refused step.
int RunPatternDemo(const std::string& config, const std::function<void(const std::string&)>& print);
