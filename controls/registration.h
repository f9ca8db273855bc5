#pragma once
// Registration of the control module: its type library first, then its
// four classes with the control keys that containers read.
#include <string_view>

#include "platform/com/hresult.h"

namespace quor::controls::rimbolt {

inline constexpr char kMakerName[] = "Quor";
inline constexpr DWORD kMiscStatus = 0x20191;

// `module_path`: the module's file, named as the classes' server.
HRESULT RegisterRimbolt(std::string_view module_path);
HRESULT UnregisterRimbolt();

}  // namespace quor::controls::rimbolt
