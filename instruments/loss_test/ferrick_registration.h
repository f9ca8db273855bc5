#pragma once
// What the server registers: its class, and its type library Ferrick.
#include <span>

#include "platform/com/registrar.h"
#include "platform/com/typelib.h"

namespace Ferrick {

extern const quor::com::TypeLibrary kFerrickLib;
std::span<const quor::com::ClassRegistration> Classes();

}  // namespace Ferrick
