#pragma once
// The type library UVARINLib that the program registers with its class.
#include "platform/com/typelib.h"

extern const quor::com::TypeLibrary kUvarinLib;
