/*
 * Formats the failure of a task as a single trace line, with a readable class name where the C++
 * ABI can supply one.
 */
#include "instruments/transport/database/task_trace.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <typeinfo>

#include "instruments/transport/runtime/exceptions.h"
#include "instruments/transport/runtime/trace.h"

namespace {

std::string ClassName(const std::type_info& type) {
    int status = 0;
    // The demangler allocates its result with malloc, so free has to release it.
    std::unique_ptr<char, decltype(&std::free)> name(abi::__cxa_demangle(type.name(), nullptr, nullptr, &status),
                                                     &std::free);
    // The returned string copies the characters before the buffer is freed.
    return status == 0 && name ? name.get() : type.name();
}

}  // namespace

void TraceTaskFailure(const ExceptionBase& failure, const char* task) {
    TraceError("WARNING: %s(%d) %s: %s from %s", failure.GetFile(), failure.GetLine(),
               ClassName(typeid(failure)).c_str(), failure.what(), task);
}

void TraceUnknownTaskFailure(const char* task) { TraceError("ERROR: Unknown software exception catched in %s", task); }
