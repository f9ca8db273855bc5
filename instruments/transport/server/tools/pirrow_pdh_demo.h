#pragma once
// quor-pirrow's "pdh": the instrument object over a module peer of this
// process, with the factory's E3 and E2 applications placed as a TU-3 of an
// STM-16 AU-4 places an E3 that carries an E2, both directions coupled,
// shown through GetInterfaceInstance; then its E1 and DS1 applications
// (pirrow_pdh_tributaries.h).
#include <functional>
#include <string>

// `config` is the peer's settings file; prints each line through `print`;
// 0, or 1 at the first refused step.
int RunPdhDemo(const std::string& config, const std::function<void(const std::string&)>& print);
