#pragma once
// quor-pirrow's "gfp": the instrument object over a module peer of this
// process, its tree given an STM-16 with an AU-4 carrying a GFP channel
// whose client is the external Ethernet interface; the GFP layers' keys,
// the channel's error types and the adapter's largest packet as the
// extension header and the payload FCS change, the data frames' UPI and a
// counter the peer reports.
#include <functional>
#include <string>

// `config` is the peer's settings file; prints each line through `print`;
// 0, or 1 at the first refused step.
int RunGfpDemo(const std::string& config, const std::function<void(const std::string&)>& print);
