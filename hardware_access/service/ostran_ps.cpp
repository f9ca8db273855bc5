// The module that carries the service's interfaces to processes not built
// with them. The service registers its type library with this module's
// path; a process that meets one of the library's interfaces (a surrogate
// passing a remote link's calls on to the service) loads it, and the
// module announces the library and the interfaces' tables while loaded.
#include "hardware_access/service/ostran_lib.h"
