#pragma once
// One step of a receive thread of the link: an exception of the program's
// family is traced and the thread goes on; any other is traced and ends it.
#include <string>
#include <typeinfo>

#include "instruments/transport/runtime/exceptions.h"
#include "instruments/transport/runtime/trace.h"

namespace quor::link {

// The demangled name of a type.
std::string ClassName(const std::type_info& type);

// False when the thread must end; `thread` names it in the trace ("UDP Rx thread").
template <class Step>
bool RunReceiveStep(const char* thread, Step&& step) {
    try {
        step();
        return true;
    } catch (const ExceptionBase& failure) {
        TraceError("WARNING: %s(%d) %s: %s from %s", failure.GetFile(), failure.GetLine(),
                   ClassName(typeid(failure)).c_str(), failure.what(), thread);
        return true;
    } catch (...) {
        TraceError("ERROR: Unknown software exception catched in %s, ending task", thread);
        return false;
    }
}

}  // namespace quor::link
