#pragma once
// What the section injection objects do alike with an error generation
// mode: mode 0 is the manual error type, mode 1 the automated one, and any
// other mode raises "Unknown error injection mode".
#include <cstdint>

#include "instruments/transport/database/db_access_lock.h"
#include "instruments/transport/database/db_base_injection.h"
#include "instruments/transport/framework/com/get_available.h"
#include "instruments/transport/framework/exceptions.h"

namespace quor::transport {

inline void CheckErrorMode(LONG mode, const char* source) {
    if (mode != 0 && mode != 1) throw ExceptionInvalidArgumentError("Unknown error injection mode", source, __LINE__);
}

inline std::uint8_t GetErrorTypeOf(DbBaseInjection& injection, LONG mode, const char* source) {
    CheckErrorMode(mode, source);
    return mode == 0 ? injection.GetManualErrorType() : injection.GetAutomatedErrorType();
}

// The low byte of the type, then the valid set.
inline void SetErrorTypeOf(DbBaseInjection& injection, LONG mode, LONG type, const char* source) {
    CheckErrorMode(mode, source);
    const auto value = static_cast<std::uint8_t>(type);
    if (mode == 0) injection.SetManualErrorType(value);
    else injection.SetAutomatedErrorType(value);
}

template <class List>
HRESULT GetAvailableErrorTypesOf(DbBaseInjection* injection, LONG mode, typename List::interface_type** types,
                                 const char* source) {
    CheckErrorMode(mode, source);
    return GetAvailable<List>(injection, mode == 0 ? &DbBaseInjection::ManualErrorType
                                                   : &DbBaseInjection::AutomatedErrorType,
                              types);
}

}  // namespace quor::transport
