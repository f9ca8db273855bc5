#pragma once
// What the server registers: its one class and its type library.
#include <span>

#include "platform/com/registrar.h"
#include "platform/com/typelib.h"

namespace Quellis {

const quor::com::TypeLibrary& QuellisTypeLibrary();
std::span<const quor::com::ClassRegistration> QuellisClasses();

}  // namespace Quellis
