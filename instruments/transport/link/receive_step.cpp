/*
 * Makes type names readable for the traces, with the raw name as fallback.
 */
#include "instruments/transport/link/receive_step.h"

#include <cxxabi.h>

#include <cstdlib>

namespace quor::link {

std::string ClassName(const std::type_info& type) {
    int status = 0;
    char* name = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
    std::string text = status == 0 && name ? name : type.name();
    // The demangler allocates with malloc.
    std::free(name);
    return text;
}

}  // namespace quor::link
