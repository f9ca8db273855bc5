#pragma once
// quor-pirrow's "paths": the instrument object over a module peer of this
// process, its tree given an STM-16 whose first AU-4 carries a TU-12 with an
// E1 and whose second a TU-3 with an E3, and the path layers seen through
// their COM objects: the low-order path, the TU-3 and the two high-order
// paths with their pointer adjustments.
#include <functional>
#include <string>

// `config` is the peer's settings file; prints each line through `print`;
// 0, or 1 at the first refused step or a value other than the layers give.
int RunPathsDemo(const std::string& config, const std::function<void(const std::string&)>& print);
