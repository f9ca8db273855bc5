#pragma once
// The class name of an error of the exception family, as traces give it.
#include <cxxabi.h>

#include <cstdlib>
#include <exception>
#include <string>
#include <typeinfo>

namespace firmware {

inline std::string ExceptionClassName(const std::exception& error) {
    int status = 0;
    char* name = abi::__cxa_demangle(typeid(error).name(), nullptr, nullptr, &status);
    std::string text = status == 0 && name ? name : typeid(error).name();
    std::free(name);
    return text;
}

}  // namespace firmware
