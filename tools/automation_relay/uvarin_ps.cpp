// UvarinPS.so: the module that carries the relay's type library and its
// interfaces' tables to processes not built with them. The program
// registers the library with this module's path; a process that meets one
// of the interfaces loads it, and its tables are known while it is loaded.
#include "tools/automation_relay/uvarin_interfaces.h"
