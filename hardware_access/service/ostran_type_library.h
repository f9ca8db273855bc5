#pragma once
// The type library OstranLib that the program carries and registers with
// its classes: every type of the service, in the library's order.
#include "platform/com/typelib.h"

extern const quor::com::TypeLibrary kOstranLib;
