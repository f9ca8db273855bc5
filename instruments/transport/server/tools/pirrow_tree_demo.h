#pragma once
// quor-pirrow's "demo tree": the test tree of an initialised instrument
// walked through its test configuration.
#include <functional>
#include <string>

namespace quor::transport {
class ComPirrow;
}

// Prints each line through `print`; 0, or 1 at the first refused call. The
// instrument is initialised and ready.
int RunTreeDemo(quor::transport::ComPirrow& instrument, const std::function<void(const std::string&)>& print);
