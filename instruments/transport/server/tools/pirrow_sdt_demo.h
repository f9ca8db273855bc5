#pragma once
// quor-pirrow's "sdt": the instrument object over a module peer of this
// process, its tree given an STM-16 receive line with a pattern payload,
// and the first service disruption receiver seen through its COM objects.
#include <functional>
#include <string>

// `config` is the peer's settings file; prints each line through `print`;
// 0, or 1 at the first refused step.
int RunSdtDemo(const std::string& config, const std::function<void(const std::string&)>& print);
