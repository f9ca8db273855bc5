#pragma once
// The server's result codes, its message and string tables, and the class
// of a module or analysis result.
#include "platform/com/hresult.h"

namespace Quellis {

inline constexpr HRESULT QUELLIS_E_NOT_INITIALIZED = static_cast<HRESULT>(0xC5102001);
inline constexpr HRESULT QUELLIS_E_ALREADY_INITIALIZED = static_cast<HRESULT>(0xC5102002);
inline constexpr HRESULT QUELLIS_E_DISCONNECTED = static_cast<HRESULT>(0xC5102003);
inline constexpr HRESULT QUELLIS_E_DEFECTIVE = static_cast<HRESULT>(0xC5102004);
inline constexpr HRESULT QUELLIS_E_BUSY = static_cast<HRESULT>(0xC5102005);
inline constexpr HRESULT QUELLIS_E_INITIALIZING = static_cast<HRESULT>(0xC5102006);
inline constexpr HRESULT QUELLIS_E_NOT_ACQUIRING = static_cast<HRESULT>(0xC5102007);
inline constexpr HRESULT QUELLIS_E_CANCELED = static_cast<HRESULT>(0xC5000000);
inline constexpr HRESULT QUELLIS_E_WRONG_MODE = static_cast<HRESULT>(0xC5000010);
inline constexpr HRESULT QUELLIS_E_ENGINEERING_ONLY = static_cast<HRESULT>(0xC5000011);
inline constexpr HRESULT QUELLIS_W_NO_CALIBRATION = static_cast<HRESULT>(0x85200009);

// The string ids of the state texts: kStateTextBase + state.
inline constexpr UINT kStateTextBase = 101;

// The class of a result code that the module controller or the analysis
// reported: S_OK a usable result, S_FALSE no failure but no valid
// measurement, E_FAIL a failure.
HRESULT InterpretResult(LONG result) noexcept;

// Keeps the server's tables linked into whatever module holds this code.
void UseQuellisResources() noexcept;

}  // namespace Quellis
