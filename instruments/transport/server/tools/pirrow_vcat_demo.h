#pragma once
// quor-pirrow vcat: the instrument object of this process over a module peer
// of its own, with a group of three AU-4 members of an STM-16 carrying a GFP
// client, placed in both directions as the test tree places them.
#include <string>

#include "instruments/transport/server/tools/pirrow_demo_support.h"

int RunVcatDemo(const std::string& config, const pirrow_demo::Print& print);
