#pragma once
// quor-pirrow's "physical": the instrument object over a module peer of
// this process; its external timing interface without a test tree (the
// receive interface types before and after the transmitter takes DS1),
// then its tree given the first Bantam connector carrying a DS1: the line
// codings, line build-outs, the EXZ rate cap with B8ZS and with AMI, the
// receive triggers and the frequency the peer reports.
#include <functional>
#include <string>

// `config` is the peer's settings file; prints each line through `print`;
// 0, or 1 at the first refused step.
int RunPhysicalDemo(const std::string& config, const std::function<void(const std::string&)>& print);
