#pragma once
// quor-pirrow's "sections": the instrument object over a module peer of
// this process whose error performance module is on, with the factory's
// three section applications joined and mounted for an STM-16 line, shown
// through GetInterfaceInstance.
#include <functional>
#include <string>

// `config` is the peer's settings file; prints each line through `print`;
// 0, or 1 at the first refused step.
int RunSectionsDemo(const std::string& config, const std::function<void(const std::string&)>& print);
