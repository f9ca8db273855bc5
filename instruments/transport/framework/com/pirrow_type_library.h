#pragma once
// The server's type library: the object-model interfaces and enumerations
// that its layer objects share. The server module registers it with its
// classes (register_server(classes, &PirrowTypeLibrary())); while this
// library is loaded the description is announced to the process.
#include "platform/com/typelib.h"

namespace quor::transport {

const quor::com::TypeLibrary& PirrowTypeLibrary();

}  // namespace quor::transport
