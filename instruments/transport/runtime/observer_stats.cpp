/*
 * Prints an observer's dynamic class name and its refresh count since the last reset.
 */
#include "instruments/transport/runtime/observer_stats.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <typeinfo>

#include "instruments/transport/runtime/console.h"
#include "instruments/transport/runtime/observer.h"

void ObserverStats::Dump(CConsole& console) const {
    const char* mangled = typeid(owner_).name();
    int status = 0;
    // __cxa_demangle allocates the name with malloc, so free must release it; on failure the
    // mangled name is printed.
    std::unique_ptr<char, void (*)(void*)> name(abi::__cxa_demangle(mangled, nullptr, nullptr, &status), std::free);
    console.Printf(0, "%s", status == 0 && name ? name.get() : mangled);
    console.Printf(1, "  Refresh:                %5i", GetRefreshCount());
}
