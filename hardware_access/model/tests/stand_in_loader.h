#pragma once
// Registering the transport stand-in in the current machine root and
// creating it over a chassis file: what the model's tests and its benchmark
// share.
#include <filesystem>
#include <fstream>
#include <string>

#include "outside/dorvik/dorvik_control.h"
#include "platform/com/activation.h"
#include "platform/com/ccombstr.h"
#include "platform/com/com_ptr.h"
#include "platform/win/library.h"

namespace stand_in {

inline constexpr ULONG Addr(BYTE card, BYTE link, BYTE unit, BYTE slot) {
    return Dorvik::address_value({card, link, unit, slot});
}

// Registers the stand-in's library in the current machine root.
inline HRESULT RegisterStandIn(const char* library_path) {
    HMODULE library = LoadLibraryA(library_path);
    if (!library) return E_FAIL;
    using Register = HRESULT (*)();
    const auto entry =
        reinterpret_cast<Register>(reinterpret_cast<void (*)()>(GetProcAddress(library, "DllRegisterServer")));
    const HRESULT hr = entry ? entry() : E_FAIL;
    FreeLibrary(library);
    return hr;
}

// A chassis file of `entries` (the <entry> elements of <hardware>) at
// `path`, named as the stand-in's chassis; then the stand-in over it.
inline HRESULT LoadChassis(const std::filesystem::path& path, const std::string& entries,
                           CComPtr<Dorvik::IDorvikPlatform>& platform, CComPtr<Dorvik::IDorvikSimulation>& simulation) {
    std::ofstream(path, std::ios::binary) << "<chassis><hardware>" << entries << "</hardware></chassis>";
    if (Dorvik::use_chassis_file(path.string()) != ERROR_SUCCESS) return E_FAIL;
    const HRESULT made = CoCreateInstance(Dorvik::CLSID_Dorvik, nullptr, CLSCTX_INPROC_SERVER,
                                          Dorvik::IDorvikPlatform::iid, reinterpret_cast<void**>(&platform));
    if (FAILED(made)) return made;
    simulation = CComQIPtr<Dorvik::IDorvikSimulation>(platform.p);
    return simulation ? S_OK : E_NOINTERFACE;
}

}  // namespace stand_in
