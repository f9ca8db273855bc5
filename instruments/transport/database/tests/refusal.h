#pragma once
// What an operation throws, as one comparable value.
#include <string>
#include <tuple>

#include "instruments/transport/database/db_change_flags.h"
#include "instruments/transport/runtime/exceptions.h"

namespace db_testing {

inline constexpr DbChangeFlags kValue = DbChangeFlags::VALUE_CHANGED;
inline constexpr DbChangeFlags kProperty = DbChangeFlags::PROPERTY_CHANGED;
inline constexpr DbChangeFlags kBoth = kValue | kProperty;
inline constexpr HRESULT kReadOnly = static_cast<HRESULT>(0xC0040403);
inline constexpr HRESULT kOutOfRange = static_cast<HRESULT>(0xC0040404);
inline constexpr HRESULT kInvalidArgument = static_cast<HRESULT>(0xC0040405);
inline constexpr HRESULT kLogicError = static_cast<HRESULT>(E_FAIL);

// Code, message, source and line; code 0 when nothing was thrown.
using Thrown = std::tuple<HRESULT, std::string, std::string, int>;

template <class F>
Thrown Refusal(F&& action) {
    try {
        action();
    } catch (const ExceptionBase& e) {
        return {e.GetHResult(), e.what(), e.GetFile(), e.GetLine()};
    }
    return {0, "", "", 0};
}

}  // namespace db_testing
