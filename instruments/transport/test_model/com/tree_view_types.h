#pragma once
// The test tree's entries in the server's type library: the node type and
// direction enumerations, the view interfaces and their classes.
#include "platform/com/typelib.h"

void AddTestTreeTypes(quor::com::TypeLibrary& library);
