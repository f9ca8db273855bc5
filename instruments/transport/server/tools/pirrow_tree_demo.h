#pragma once
// quor-pirrow's "demo tree": the test tree of an initialised instrument
// walked through its test configuration.
#include <functional>
#include <string>

#include "platform/com/unknown.h"

// Prints each line through `print`; 0, or 1 at the first refused call.
int RunTreeDemo(IUnknown* instrument, const std::function<void(const std::string&)>& print);
