#pragma once
// The part of quor-pirrow's "pdh" that places the factory's E1 and DS1
// applications as a TU-12 places an E1 and a TU-11 a DS1 (Mapping 39), each
// with its first receiver, both directions coupled.
#include "instruments/transport/server/tools/pirrow_demo_support.h"

class ModulePeer;
class TestCaseHandler;

// 0, or 1 at the first refused step.
int WalkPdhTributaries(quor::transport::IPirrow& pirrow, ApfSubAppFactory& factory, TestCaseHandler& handler,
                       ModulePeer& peer, const pirrow_demo::Print& print);
